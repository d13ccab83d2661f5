#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace velora {

// The OK and Cancel buttons at the foot of a dialog: OK is the default button
// (the caller decides what it does), Cancel rejects the dialog.
struct DialogButtons {
    QPushButton *ok;
    QPushButton *cancel;
    QHBoxLayout *row;  // right-aligned, for the dialog's layout
};

DialogButtons MakeDialogButtons(QDialog *dialog, const QString &okText, const QString &cancelText,
                                const QString &okName = QStringLiteral("BtnOK"),
                                const QString &cancelName = QStringLiteral("BtnCancel"));

} // namespace velora
