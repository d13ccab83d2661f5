/*
 * Runs one finger enrollment: two captures from the scanner, a check that they match each other
 * and, when asked, that they match no other person in the MatchCache, then a template file is
 * written and the cache grows. enroll loops over attempts until one is kept, refused, timed out or
 * stopped. m_running is shared with stop(), which can run during the event processing inside the
 * pause hook, so it is checked after every pause.
 */
#include "personnel/finger_enrollment.h"

#include "common/clock.h"
#include "personnel/match_cache.h"
#include "personnel/personnel_messages.h"
#include "personnel/template_file.h"
#include "personnel/template_path.h"
#include "platform/fingerprint_scanner.h"

#include <QDir>
#include <QFile>

namespace velora {

FingerEnrollment::FingerEnrollment(FingerprintScanner &scanner, MatchCache &cache, const Clock &clock, Hooks hooks)
    : m_scanner(scanner), m_cache(cache), m_clock(clock), m_hooks(std::move(hooks))
{
}

// The limit runs from this call and includes the pauses: with PollMs 5 and CaptureLimitMs 10000,
// the scanner is polled at most about 2000 times.
FingerEnrollment::Capture FingerEnrollment::capture(QByteArray *feature, bool needsLift, int sensorParameter)
{
    const qint64 start = m_clock.monotonicMs();
    // The second press must be a new one: the finger has to leave the scanner first.
    bool lifted = !needsLift;
    while (m_clock.monotonicMs() - start < CaptureLimitMs) {
        if (!m_running)
            return Capture::Stopped;
        // A press counts only when the finger is seen twice, SecondLookMs apart, and a feature can
        // be extracted from it; otherwise polling goes on.
        if (m_scanner.captureImage(0)) {
            if (lifted) {
                // A finger still there a moment later lies steady enough for a feature.
                m_hooks.pause(SecondLookMs);
                if (!m_running)
                    return Capture::Stopped;
                if (m_scanner.captureImage(0)) {
                    if (std::optional<QByteArray> f = m_scanner.extractFeature(sensorParameter)) {
                        *feature = *f;
                        return Capture::Got;
                    }
                }
            }
        } else {
            lifted = true;
        }
        m_hooks.pause(PollMs);
    }
    return Capture::TimedOut;
}

void FingerEnrollment::showCapture(int pane, const QString &imageFolder)
{
    // The bitmap passes through a fixed file that is deleted again; an image that could not be
    // saved or read reaches the hook as empty bytes, which clears the pane.
    const QString path = QDir(imageFolder).filePath(QStringLiteral("Finger.bmp"));
    QByteArray bitmap;
    if (m_scanner.saveImage(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bitmap = file.readAll();
    }
    QFile::remove(path);
    m_hooks.image(pane, bitmap);
}

FingerEnrollment::Outcome FingerEnrollment::enroll(const QString &appDir, const QString &personNumber, int slot,
                                                   bool enable1N, int sensorParameter, const QString &imageFolder,
                                                   QString *error)
{
    m_running = true;
    for (int attempt = 1;; ++attempt) {
        // attempt counts passes of this loop, so with a limit of 3 the fourth pass, after three
        // refusals, returns Refused.
        if (m_attemptLimit > 0 && attempt > m_attemptLimit) {
            m_running = false;
            return Outcome::Refused;
        }
        m_hooks.image(0, {});
        m_hooks.image(1, {});
        m_hooks.prompt(Msg::PressFinger, Tone::Info);
        QByteArray feature1;
        QByteArray feature2;
        Capture got = capture(&feature1, false, sensorParameter);
        if (got == Capture::Got) {
            showCapture(0, imageFolder);
            m_hooks.prompt(Msg::PressFingerAgain, Tone::Plain);
            got = capture(&feature2, true, sensorParameter);
        }
        if (got != Capture::Got) {
            // A stop() that comes during a capture which then times out still counts as Stopped;
            // only a real timeout gets a prompt.
            const bool stopped = got == Capture::Stopped || !m_running;
            m_running = false;
            if (stopped)
                return Outcome::Stopped;
            m_hooks.prompt(Msg::EnrollTimedOut, Tone::Plain);
            return Outcome::TimedOut;
        }
        showCapture(1, imageFolder);

        if (!m_scanner.match(feature1, feature2, ScannerMatchLevel)) {
            m_hooks.prompt(Msg::EnrollMismatch, Tone::Warning);
            m_hooks.pause(RetryPauseMs);
            if (!m_running)
                return Outcome::Stopped;
            continue;
        }
        if (enable1N && m_cache.isLoaded()) {
            const int found = m_scanner.matchMany(feature2, m_cache.features(), m_cache.size(), ScannerMatchLevel);
            // A match with this same person's own features is not a duplicate, so a finger can be
            // enrolled again.
            if (found >= 0 && m_cache.personOf(found) != personNumber) {
                m_hooks.prompt(Msg::EnrollDuplicate, Tone::Warning);
                m_hooks.pause(RetryPauseMs);
                if (!m_running)
                    return Outcome::Stopped;
                continue;
            }
        }

        // The better of the two presses (the scanner puts its quality first).
        const QByteArray &kept = static_cast<quint8>(feature1.at(0)) > static_cast<quint8>(feature2.at(0)) ? feature1 : feature2;
        // The file holds the first ScannerFeatureUsed bytes of the kept feature, padded with zeros
        // and written twice.
        const QByteArray half = kept.left(ScannerFeatureUsed).leftJustified(ScannerFeatureUsed, '\0');
        // The enrollment counts as over before the save, so isRunning() is false during and after
        // the write.
        m_running = false;
        QString why;
        QDir().mkpath(TemplateFolder(appDir));
        if (!WriteTemplateFile(TemplatePath(appDir, personNumber.toLongLong(), slot), half + half, &why)) {
            if (error)
                *error = why;
            return Outcome::NotSaved;
        }
        // The cache grows only after the file has been saved.
        m_cache.append(kept, personNumber);
        m_hooks.prompt(Msg::EnrollDone, Tone::Plain);
        return Outcome::Enrolled;
    }
}

} // namespace velora
