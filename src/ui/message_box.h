#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velora {

// The station's message boxes: every one carries the question icon. Notices
// have an OK button and the information caption; confirmations OK and Cancel
// (or Yes and No) and the confirmation caption.
void ShowNotice(QWidget *parent, const QString &text);
// True for OK (or Yes). cancelIsDefault makes Cancel (No) the default button.
bool AskOkCancel(QWidget *parent, const QString &text, bool cancelIsDefault = false);
bool AskYesNo(QWidget *parent, const QString &text, bool noIsDefault = false);

// Tests answer the boxes instead of an operator: while a hook is set no box is
// shown; the hook gets the kind, caption and text and returns the answer
// (ignored for notices).
enum class MessageKind { Notice, OkCancel, YesNo };
using MessageBoxHook = std::function<bool(MessageKind kind, const QString &caption, const QString &text)>;
void SetMessageBoxHook(MessageBoxHook hook);

} // namespace velora
