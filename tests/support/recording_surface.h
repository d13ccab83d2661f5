#pragma once

#include "session/operator_surface.h"

#include <QStringList>

namespace velora::test {

// An operator who answers every question the same way and remembers what the
// station told.
class RecordingSurface final : public OperatorSurface {
public:
    void infoLog(const QString &text) override { lines << text; }
    // Lines without a time land in the same list; the recorder keeps no times anyway.
    void infoLogPlain(const QString &text) override { lines << text; }
    void setStatusText(const QString &text) override { status = text; }
    void setProgress(int maximum, int position) override
    {
        progressMaximum = maximum;
        progressPosition = position;
        if (onProgress)
            onProgress(maximum, position);
    }
    bool confirm(const QString &text, bool cancelIsDefault) override
    {
        questions << text;
        lastCancelDefault = cancelIsDefault;
        return onConfirm ? onConfirm(text) : answer;
    }
    void notice(const QString &text) override { notices << text; }
    void setCommandsEnabled(bool enabled) override { commandsEnabled = enabled; }
    void setStopEnabled(bool enabled) override { stopEnabled = enabled; }

    QStringList lines;
    QStringList questions;
    QStringList notices;
    QString status;
    int progressMaximum = 0;
    int progressPosition = 0;
    bool answer = true;
    std::function<bool(const QString &)> onConfirm;
    std::function<void(int maximum, int position)> onProgress;
    bool lastCancelDefault = false;
    bool commandsEnabled = true;
    bool stopEnabled = false;
};

} // namespace velora::test
