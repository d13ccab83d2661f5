#pragma once

#include "ui/message_box.h"

#include <QDebug>
#include <QStringList>

namespace velora::test {

// Stands in for the operator at every message box while it lives: keeps each
// box's text and answers with `answer`; with `logged`, also writes the text to
// the test's output.
struct MessageBoxRecorder {
    QStringList texts;
    bool answer = true;
    bool logged = false;

    MessageBoxRecorder()
    {
        SetMessageBoxHook([this](MessageKind, const QString &, const QString &text) {
            texts << text;
            if (logged)
                qInfo().noquote() << "message box:" << text;
            return answer;
        });
    }
    ~MessageBoxRecorder() { SetMessageBoxHook({}); }
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;
};

} // namespace velora::test
