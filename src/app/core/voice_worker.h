#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velora {

class SpeechEngine;

// Speaks the department and name of real-time records on a thread of its own.
// The slot holds one text: a newer text replaces one not yet taken, so a burst
// of records never queues up minutes of speech. Speech failures are silent.
class VoiceWorker {
public:
    using EngineFactory = std::function<std::unique_ptr<SpeechEngine>()>;

    // The engine is made on the worker's thread: a slow sound system never
    // holds up the window.
    explicit VoiceWorker(EngineFactory factory = {});
    ~VoiceWorker();
    VoiceWorker(const VoiceWorker &) = delete;
    VoiceWorker &operator=(const VoiceWorker &) = delete;

    void start();
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // Puts a text into the slot (replacing any text still waiting).
    void say(const QString &text);

private:
    void run();

    EngineFactory m_factory;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    QString m_slot;
    bool m_hasText = false;
    bool m_stopping = false;
};

} // namespace velora
