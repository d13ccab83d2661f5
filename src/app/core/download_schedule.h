#pragma once

#include <QDateTime>
#include <QStringList>

namespace velora {

class TDM;

// The download times of BasePara: up to five "HH:MM" texts joined by ";" in
// the order they were added.
struct DownloadTimes {
    bool enabled = false;  // IsAutoDownRec
    QString text;          // DownRecTime

    static DownloadTimes load(const TDM &db);
    // Edits the first BasePara row, or adds one (its Company the head-office name).
    bool save(const TDM &db) const;

    // The entries, or nothing when the text is malformed.
    QStringList entries() const;
    static constexpr int MaxEntries = 5;
};

// When the next scheduled download is due. The next time is the first stored
// entry later in the day than now, else the first entry (tomorrow's). A tick
// fires once the due moment has passed — also when the exact second was
// missed (suspend, a long operation holding the timer) — and never twice for
// one moment.
class DownloadSchedule {
public:
    // ScheduleNext: recomputes the next time from the stored times.
    void ScheduleNext(const DownloadTimes &times, const QDateTime &now);
    // "HH:MM", empty when nothing is scheduled (the timer is off).
    QString nextTime() const { return m_next; }
    bool armed() const { return m_due.isValid(); }
    QDateTime dueAt() const { return m_due; }
    // True once per due moment, at the first check at or after it.
    bool due(const QDateTime &now) const { return m_due.isValid() && now >= m_due; }

private:
    QString m_next;
    QDateTime m_due;
};

} // namespace velora
