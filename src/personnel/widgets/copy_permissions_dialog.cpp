/*
 * Copies the permissions of one person, typed by number, to a fixed list of target persons. The
 * magnifier opens a view-only PermissionDialog of the source. OK runs copy(), which checks the
 * number and asks for confirmation. It then calls CopyPermissions with a callback that moves the
 * progress bar and pumps events. The dialog closes only when the copy returns Done. copyStarted()
 * is true after any copy that got past the confirmation, whatever its result.
 */
#include "personnel/widgets/copy_permissions_dialog.h"

#include "common/event_pump.h"
#include "personnel/permissions.h"
#include "personnel/personnel_messages.h"
#include "personnel/widgets/permission_dialog.h"
#include "ui/dialog_buttons.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace velora {

CopyPermissionsDialog::CopyPermissionsDialog(const TDM &dm, const QStringList &targetIds, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_targets(targetIds)
{
    setObjectName(QStringLiteral("FrmCopyPower"));
    setWindowTitle(QStringLiteral("复制功能权限"));
    auto *label = new QLabel(QStringLiteral("被复制人员的编号："), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_source = new QLineEdit(this);
    m_source->setObjectName(QStringLiteral("E_UID"));
    // Digits only, at most ten, so the source is a number or empty.
    m_source->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), this));
    label->setBuddy(m_source);
    auto *look = new QPushButton(this);
    look->setObjectName(QStringLiteral("SpeedButton1"));
    look->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    connect(look, &QPushButton::clicked, this, &CopyPermissionsDialog::showSource);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0-1 at 0 shows an empty bar until a copy sets the real range.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    const DialogButtons buttons = MakeDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"));
    m_ok = buttons.ok;
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // A failed or refused copy leaves the dialog open.
        if (copy())
            accept();
    });

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_source, 1);
    row->addWidget(look);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_progress);
    layout->addLayout(buttons.row);
    setMinimumWidth(360);
}

void CopyPermissionsDialog::showSource()
{
    const QString source = m_source->text();
    // An unknown number is told and opens nothing.
    if (!PersonExists(m_dm, source)) {
        ShowNotice(this, MessageText(Msg::NoSuchPerson));
        return;
    }
    // Owned here and deleted once exec() returns.
    std::unique_ptr<PermissionDialog> view(PermissionDialog::viewOnly(m_dm, source, this));
    view->exec();
}

bool CopyPermissionsDialog::copy()
{
    const QString source = m_source->text();
    // An empty number does nothing and shows no message.
    if (source.isEmpty())
        return false;
    if (!PersonExists(m_dm, source)) {
        ShowNotice(this, MessageText(Msg::NoSuchPerson));
        return false;
    }
    if (!AskOkCancel(this, MessageText(Msg::ConfirmCopyPermissions)))
        return false;
    // OK is disabled during the copy, so events pumped by the progress callback cannot start a
    // second copy.
    m_ok->setEnabled(false);
    m_copyStarted = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The bar spans the target count, at least 1 so an empty list does not give a 0-0 busy bar; 25
    // targets give 0-25, moved by the callback's done count.
    m_progress->setRange(0, std::max<int>(1, static_cast<int>(m_targets.size())));
    m_progress->setValue(0);
    QString error;
    const CopyResult result = CopyPermissions(m_dm, source, m_targets, [this](int done) {
        m_progress->setValue(done);
        // Pumping lets the bar repaint during a long copy.
        pumpEvents();
    }, &error);
    QApplication::restoreOverrideCursor();
    m_ok->setEnabled(true);
    if (result != CopyResult::Done) {
        // A source that has gone shows the usual message; any other failure shows the text the
        // copy filled in.
        ShowNotice(this, result == CopyResult::NoSuchSource ? MessageText(Msg::NoSuchPerson) : error);
        return false;
    }
    ShowNotice(this, MessageText(Msg::CopyPermissionsDone));
    return true;
}

void CopyPermissionsDialog::showEvent(QShowEvent *event)
{
    // Texts are put into the current language each time the dialog is shown.
    LocalizeForm(this);
    QDialog::showEvent(event);
}

} // namespace velora
