#pragma once

#include "session/operator_surface.h"

#include <QStringList>

namespace velora::bench {

// An operator who says yes to everything and keeps the message-pane lines.
class QuietSurface final : public OperatorSurface {
public:
    void infoLog(const QString &text) override { lines << text; }
    void infoLogPlain(const QString &text) override { lines << text; }
    void setStatusText(const QString &) override {}
    void setProgress(int, int) override {}
    bool confirm(const QString &, bool) override { return true; }
    void notice(const QString &) override {}
    void setCommandsEnabled(bool) override {}
    void setStopEnabled(bool) override {}
    QStringList lines;
};

} // namespace velora::bench
