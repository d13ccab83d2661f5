#pragma once

#include "session/operator_surface.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace velora {

// What a session on a worker thread tells the operator, handed in order to the
// thread of the context object: the surfaces are widgets or streams of that
// thread. The worker's pages move the caller's progress bar only when asked
// to (one worker at a time), and nothing is asked of the operator from a
// worker.
class RelaySurface final : public OperatorSurface {
public:
    RelaySurface(OperatorSurface &target, QObject *context, bool relayProgress = false)
        : m_target(target), m_context(context), m_relayProgress(relayProgress)
    {
    }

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
    void setProgress(int maximum, int position) override
    {
        if (m_relayProgress)
            post([this, maximum, position] { m_target.setProgress(maximum, position); });
    }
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
    const bool m_relayProgress;
};

} // namespace velora
