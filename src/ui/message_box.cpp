/*
 * Shows the station's notices and confirmations. While a hook is set, the kind, caption and text
 * go to the hook and no box opens. The hook lives in one function-local static that every call
 * shares, and both ask functions go through ask.
 */
#include "ui/message_box.h"

#include "text/language_state.h"

#include <QMessageBox>

namespace velora {

namespace {
MessageBoxHook &hook()
{
    // This stays empty until SetMessageBoxHook gives it a callable; an empty std::function tests
    // false.
    static MessageBoxHook h;
    return h;
}

bool ask(QWidget *parent, const QString &text, QMessageBox::StandardButton yes, QMessageBox::StandardButton no,
         bool noIsDefault)
{
    // The kind comes from the yes button: Ok means OkCancel, and anything else means YesNo.
    if (hook())
        return hook()(yes == QMessageBox::Ok ? MessageKind::OkCancel : MessageKind::YesNo, ConfirmCaption(), text);
    QMessageBox box(QMessageBox::Question, ConfirmCaption(), text, yes | no, parent);
    box.setDefaultButton(noIsDefault ? no : yes);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    // Closing the box with Escape or the close button returns something other than yes, so the
    // answer is false.
    return box.exec() == yes;
}
} // namespace

void SetMessageBoxHook(MessageBoxHook h)
{
    // Passing an empty function brings the real boxes back.
    hook() = std::move(h);
}

void ShowNotice(QWidget *parent, const QString &text)
{
    if (hook()) {
        hook()(MessageKind::Notice, InfoCaption(), text);
        return;
    }
    // Notices use the information icon and a single OK button.
    QMessageBox box(QMessageBox::Information, InfoCaption(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("NoticeBox"));
    box.exec();
}

bool AskOkCancel(QWidget *parent, const QString &text, bool cancelIsDefault)
{
    return ask(parent, text, QMessageBox::Ok, QMessageBox::Cancel, cancelIsDefault);
}

bool AskYesNo(QWidget *parent, const QString &text, bool noIsDefault)
{
    return ask(parent, text, QMessageBox::Yes, QMessageBox::No, noIsDefault);
}

} // namespace velora
