/*
 * Speaks texts on a thread of its own through a one-text slot guarded by m_lock: say replaces the
 * slot and wakes the thread, and run takes the slot and speaks it. start and stop bracket the
 * thread; stop drops any waiting text and joins.
 */
#include "app/core/voice_worker.h"

#include "platform/speech.h"

namespace velora {

VoiceWorker::VoiceWorker(EngineFactory factory) : m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [] { return SpeechEngine::system(); };
}

VoiceWorker::~VoiceWorker()
{
    stop();
}

void VoiceWorker::start()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Reset so a worker stopped earlier can start again.
        m_stopping = false;
    }
    m_thread = std::thread([this] { run(); });
}

void VoiceWorker::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        // Dropped so a waiting text is not spoken after stop.
        m_hasText = false;
    }
    m_wake.notify_all();
    m_thread.join();
}

void VoiceWorker::say(const QString &text)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_slot = text;
        m_hasText = true;
    }
    m_wake.notify_one();
}

void VoiceWorker::run()
{
    // A null engine lets the loop keep emptying the slot without speaking.
    const std::unique_ptr<SpeechEngine> engine = m_factory();
    for (;;) {
        QString text;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_hasText || m_stopping; });
            if (m_stopping)
                return;
            text = std::move(m_slot);
            m_slot.clear();
            m_hasText = false;
        }
        // Speaks outside the lock, so say never waits for speech.
        if (engine)
            engine->speakAsync(text);
    }
}

} // namespace velora
