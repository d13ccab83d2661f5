#pragma once

#include "text/messages.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace velora {

class Clock;
class FingerprintScanner;
class MatchCache;

// Enrolling one finger of a person on the desktop scanner: two presses of the
// same finger, checked against each other and (with Enable1N) against the
// fingers of every other person, kept as the person's template file of that
// slot. Runs on the main thread; the pause hook pumps events while it waits,
// and stop() ends it from there.
class FingerEnrollment {
public:
    static constexpr qint64 CaptureLimitMs = 10000;
    static constexpr int PollMs = 5;
    static constexpr int SecondLookMs = 200;
    static constexpr int RetryPauseMs = 2000;

    enum class Tone { Plain, Info, Warning };  // L_Info in its colour, blue or red
    struct Hooks {
        std::function<void(const MessageKey &message, Tone tone)> prompt;
        // The bitmap file of a capture for pane 0 or 1; empty clears the pane.
        std::function<void(int pane, const QByteArray &bitmap)> image;
        // Waits this long, processing pending events (tests move their clock instead).
        std::function<void(int ms)> pause;
    };

    FingerEnrollment(FingerprintScanner &scanner, MatchCache &cache, const Clock &clock, Hooks hooks);

    enum class Outcome { Enrolled, TimedOut, Stopped, NotSaved, Refused };
    // Enrolls finger slot (1-10) of the person into the template files under
    // appDir. imageFolder takes the capture bitmaps for a moment. NotSaved: the
    // file could not be written (*error says why).
    Outcome enroll(const QString &appDir, const QString &personNumber, int slot, bool enable1N, int sensorParameter,
                   const QString &imageFolder, QString *error = nullptr);
    void stop() { m_running = false; }
    // After this many presses refused (the two not alike, or another person's
    // finger) the enrollment ends as Refused; 0, the editor's way, tries until
    // the time runs out or the operator leaves.
    void setAttemptLimit(int attempts) { m_attemptLimit = attempts; }
    bool isRunning() const { return m_running; }

private:
    enum class Capture { Got, TimedOut, Stopped };
    Capture capture(QByteArray *feature, bool needsLift, int sensorParameter);
    void showCapture(int pane, const QString &imageFolder);

    FingerprintScanner &m_scanner;
    MatchCache &m_cache;
    const Clock &m_clock;
    Hooks m_hooks;
    bool m_running = false;
    int m_attemptLimit = 0;
};

} // namespace velora
