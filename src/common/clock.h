#pragma once

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <mutex>

namespace velora {

// Time of the station. Everything that stamps, names files by date, schedules
// work or waits for a time limit asks a Clock, so tests can move time without
// sleeping: now() is the wall clock, monotonicMs() a clock that never jumps
// (time limits, pauses).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual qint64 monotonicMs() const = 0;

    // The process-wide clock. Tests may replace it (setSystem) for code that
    // has no clock of its own handed in; nullptr restores the real one.
    static Clock &system();
    static void setSystem(Clock *clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// A clock that stands still until told to move; both of its faces move together.
// It may be read on other threads (the dial-in server's) while a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override
    {
        std::lock_guard lock(m_lock);
        return m_now;
    }
    qint64 monotonicMs() const override { return m_monotonicMs.load(std::memory_order_acquire); }
    void set(const QDateTime &t)
    {
        std::lock_guard lock(m_lock);
        const qint64 forward = m_now.msecsTo(t);
        m_now = t;
        if (forward > 0)
            m_monotonicMs.fetch_add(forward, std::memory_order_acq_rel);
    }
    void advanceSecs(qint64 s) { advanceMs(s * 1000); }
    void advanceMs(qint64 ms)
    {
        std::lock_guard lock(m_lock);
        m_now = m_now.addMSecs(ms);
        m_monotonicMs.fetch_add(ms, std::memory_order_acq_rel);
    }

private:
    mutable std::mutex m_lock;
    QDateTime m_now;
    std::atomic<qint64> m_monotonicMs{0};
};

// Milliseconds since it was started, on a Clock's monotonic face.
class Stopwatch {
public:
    explicit Stopwatch(const Clock &clock = Clock::system()) : m_clock(clock), m_start(clock.monotonicMs()) {}
    qint64 elapsedMs() const { return m_clock.monotonicMs() - m_start; }
    void restart() { m_start = m_clock.monotonicMs(); }

private:
    const Clock &m_clock;
    qint64 m_start;
};

} // namespace velora
