/*
 * Builds the OK and Cancel pair for a dialog's foot and hands back the buttons and their row
 * layout for the caller to place.
 */
#include "ui/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace velora {

DialogButtons MakeDialogButtons(QDialog *dialog, const QString &okText, const QString &cancelText,
                                const QString &okName, const QString &cancelName)
{
    // Both buttons are children of the dialog; the row has no parent until the caller adds it to a
    // layout.
    DialogButtons b{new QPushButton(okText, dialog), new QPushButton(cancelText, dialog), new QHBoxLayout};
    b.ok->setObjectName(okName);
    b.ok->setDefault(true);
    b.cancel->setObjectName(cancelName);
    // Only Cancel is wired here; OK does nothing until the caller connects it.
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The stretch placed before the buttons pushes them to the right edge.
    b.row->addStretch(1);
    b.row->addWidget(b.ok);
    b.row->addWidget(b.cancel);
    return b;
}

} // namespace velora
