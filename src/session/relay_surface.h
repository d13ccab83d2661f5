#pragma once

#include "session/operator_surface.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace velora {

// What a session on a worker thread tells the operator, handed in order to the
// thread of the context object: the surfaces are widgets or streams of that
// thread. The worker's pages do not move the caller's progress bar, and
// nothing is asked of the operator from a worker.
class RelaySurface final : public OperatorSurface {
public:
    RelaySurface(OperatorSurface &target, QObject *context) : m_target(target), m_context(context) {}

    void infoLog(const QString &text) override
    {
        post([this, text] { m_target.infoLog(text); });
    }
    void infoLogPlain(const QString &text) override
    {
        post([this, text] { m_target.infoLogPlain(text); });
    }
    void setStatusText(const QString &text) override
    {
        post([this, text] { m_target.setStatusText(text); });
    }
    void setProgress(int, int) override {}
    bool confirm(const QString &, bool) override { return true; }
    void notice(const QString &text) override
    {
        post([this, text] { m_target.notice(text); });
    }
    void setCommandsEnabled(bool) override {}
    void setStopEnabled(bool) override {}

    // Runs work on the context's thread, after what was posted before it.
    void post(std::function<void()> work) { QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection); }

private:
    OperatorSurface &m_target;
    QObject *m_context;
};

} // namespace velora
