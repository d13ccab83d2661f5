#include "records/record_download.h"
#include "text/messages.h"

#include "common/event_pump.h"
#include "session/batch_run.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "records/record_commands.h"
#include "records/record_store.h"
#include "records/retiming.h"
#include "store/device_family.h"
#include "terminal_config/model_firmware.h"

#include <algorithm>

namespace velora {

namespace {

// A message's %d, in order.
QString withNumbers(const MessageKey &message, std::initializer_list<std::uint32_t> numbers)
{
    QString text = MessageText(message);
    for (const std::uint32_t n : numbers) {
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        if (at >= 0)
            text.replace(at, 2, QString::number(n));
    }
    return text;
}

// The message's two %d, in order: the records counted and the records stored.
QString completedText(std::uint32_t total, std::uint32_t stored)
{
    return withNumbers(Msg::ReadRecordsCompleted, {total, stored});
}

// How often the status line tells the count and the rate: often enough to
// watch, rarely enough to cost the window nothing.
constexpr qint64 ProgressTextEveryMs = 250;

class RecordReader {
public:
    RecordReader(TerminalSession &session, RecordStore &store, RecordRead read, bool autoDelRec)
        : m_session(session), m_store(store), m_all(read == RecordRead::All), m_autoDelRec(autoDelRec),
          // A read of new records is what real-time monitoring repeats every few seconds.
          m_quiet(read == RecordRead::New && session.monitoring)
    {
    }

    bool run()
    {
        m_surplusMark = m_session.quietSurplusMark();
        const std::optional<RecordCounts> counts = ReadCounts(m_session);
        if (!counts)
            return false;
        m_counts = *counts;
        const std::uint32_t total = m_all ? m_counts.allRecords : m_counts.newRecords;
        if (total == 0) {
            say(m_all ? MessageText(Msg::NoRecords) : MessageText(Msg::NoNewRecords));
            finishRetiming(false);
            return true;
        }
        m_store.beginGroup(m_session.clock());
        const bool allPages = readPages(total);
        QString commitError;
        if (m_outOfStep) {
            // What the group still holds may be a page the terminal sent twice
            // or one it never meant for this read: none of it is kept, and the
            // terminal keeps every record new.
            m_store.endGroupDiscarding(&commitError);
            say(MessageText(Msg::ReadRecordsFailed));
            m_session.log(MessageText(Msg::PagesOutOfStep));
            return false;
        }
        // Before anything is marked read or cleared, and before the batch goes
        // on to the next terminal, every record that arrived is committed.
        if (!m_store.endGroup(&commitError)) {
            m_session.log(MessageText(Msg::ReadRecordsFailed));
            m_session.log(commitError);
            return false;
        }
        m_inserted = static_cast<std::uint32_t>(m_store.groupInserted());
        if (!allPages) {
            if (m_stopped)
                m_session.log(withNumbers(Msg::ReadStoppedStored, {m_delivered}));
            return false;
        }
        // Once more after the last page, the line gone quiet, before anything
        // is marked: an answer too many leaves every record new on the
        // terminal. The wait comes after the commit, so that no other
        // download waits for this one's database lock meanwhile.
        if (!m_session.noSurplusSince(m_surplusMark)) {
            say(MessageText(Msg::ReadRecordsFailed));
            m_session.log(MessageText(Msg::PagesOutOfStep));
            return false;
        }
        say(completedText(total, m_delivered));
        // Reading all records again is how an operator checks for gaps: the
        // answer is how many of them the database did not have yet.
        if (m_all && m_inserted < m_delivered)
            say(withNumbers(Msg::RecordsNewlyStored, {m_inserted, m_delivered - m_inserted}));
        finishRetiming(true);
        markFetched(total);
        return !m_markFailed;
    }

private:
    void say(const QString &message)
    {
        if (!m_quiet)
            m_session.log(message);
    }

    // Pages overlap with the wire: the request for the next page goes out as
    // soon as a page has arrived and been checked, and the page is stored while
    // the terminal answers. That keeps the safety of strictly sequential pages:
    // nothing is marked read or cleared before every page is stored (run()
    // commits the group first), a page is never asked for again unless its
    // answer came back damaged, and a read that ends early (Stop, a failed
    // store, a lost line) leaves every record new on the terminal; an answer
    // still in flight then is let go by the next exchange on the link.
    bool readPages(std::uint32_t total)
    {
        OperatorSurface &surface = m_session.surface();
        surface.setProgress(static_cast<int>(total), 0);
        const Stopwatch took(m_session.clock());
        qint64 toldAtMs = 0;
        const QString status = m_session.current.caption + MessageText(Msg::ReadingRecords);
        ResponseBuffer reply;
        QByteArray previousPage;
        const auto askedFor = [total](std::uint32_t read) {
            return static_cast<int>(std::min<std::uint32_t>(RecordsPerPage, total - read));
        };
        if (m_session.stopAsked()) {
            m_stopped = true;
            return false;
        }
        pumpEvents();
        bool sent = SendRecordPageRequest(m_session, m_all ? PageMode::FirstOfAll : PageMode::FirstOfNew, askedFor(0));
        while (m_read < total) {
            const int asked = askedFor(m_read);
            if (!sent || !receivePage(asked, previousPage, reply)) {
                say(MessageText(Msg::ReadRecordsFailed));
                return false;
            }
            const bool lastPage = m_read + static_cast<std::uint32_t>(asked) >= total;
            if (const MessageKey *doubt = pageDoubt(reply, asked, lastPage, previousPage)) {
                // Nothing is marked read: every record of this terminal stays new
                // and the next download stores the missing ones, the rest once.
                say(MessageText(Msg::ReadRecordsFailed));
                say(MessageText(*doubt));
                return false;
            }
            previousPage = QByteArray(reinterpret_cast<const char *>(reply.data()), reply.dataLength());
            // Stop is looked at between pages: the page that arrived is still stored.
            const bool stop = m_session.stopAsked();
            if (!lastPage && !stop) {
                pumpEvents();
                sent = SendRecordPageRequest(m_session, PageMode::Next, askedFor(m_read + static_cast<std::uint32_t>(asked)));
            }
            // An answer left over, found when the next request went out, means
            // this page may have been another request's answer: it is not stored.
            if (m_session.surplusAnswers() != m_surplusMark) {
                m_outOfStep = true;
                return false;
            }
            const PageStoreResult stored = m_store.StoreRecordPage(m_session, reply, asked);
            if (!stored.ok) {
                // Said even while monitoring: nothing more is stored until the operator acts.
                m_session.log(MessageText(Msg::ReadRecordsFailed));
                m_session.log(stored.error);
                return false;
            }
            m_delivered += static_cast<std::uint32_t>(stored.records);
            m_read += static_cast<std::uint32_t>(asked);
            surface.setProgress(static_cast<int>(total), static_cast<int>(m_read));
            const qint64 elapsed = took.elapsedMs();
            if (elapsed - toldAtMs >= ProgressTextEveryMs || m_read >= total) {
                toldAtMs = elapsed;
                const qint64 rate = elapsed > 0 ? qint64(m_read) * 1000 / elapsed : 0;
                surface.setStatusText(status + MessageText(Msg::ReadProgress).arg(m_read).arg(total).arg(rate));
            }
            if (stop && m_read < total) {
                m_stopped = true;
                return false;
            }
        }
        return true;
    }

    // The answer to the page request in flight. With the next request sent
    // before a page is stored, a late copy of the page before (a terminal that
    // sends an answer twice) can arrive ahead of the answer: such a copy is let
    // go, and the wait goes on for the answer itself.
    bool receivePage(int asked, const QByteArray &previousPage, ResponseBuffer &reply)
    {
        for (int copies = 0;; ++copies) {
            if (!ReceiveRecordPage(m_session, asked, reply))
                return false;
            const bool copy = !previousPage.isEmpty() && previousPage.size() == reply.dataLength() &&
                              std::equal(previousPage.cbegin(), previousPage.cend(),
                                         reinterpret_cast<const char *>(reply.data()));
            if (!copy || copies >= MaxLateCopies || !m_session.keepsRequestInFlight())
                return true;
        }
    }
    static constexpr int MaxLateCopies = 2;

    // Why a page cannot be trusted to be the next one of this read, or null.
    // Pages are only ever marked read as a whole run, so a page that may have
    // skipped or repeated records ends the read before anything is marked.
    static const MessageKey *pageDoubt(const ResponseBuffer &reply, int asked, bool lastPage, const QByteArray &previous)
    {
        const int count = reply.data()[0];
        if (count > asked || reply.dataLength() != 1 + count * AttendanceRecord::Size)
            return &Msg::PageDamaged;
        if (count < asked && !lastPage)
            return &Msg::PageShort;
        if (count > 0 && previous.size() == reply.dataLength() &&
            std::equal(previous.cbegin(), previous.cend(), reinterpret_cast<const char *>(reply.data())))
            return &Msg::PageRepeated;
        return nullptr;
    }

    void finishRetiming(bool recordsRead)
    {
        auto &current = m_session.current;
        if (m_all && !current.retimingDone && !current.newTimeFormat)
            RetimingFinish(m_session, m_store.dm(), recordsRead);
    }

    // Every page is stored now; only records that arrived may stop being new.
    void markFetched(std::uint32_t total)
    {
        const bool complete = m_delivered >= total;
        markRead(complete);
        if (m_markFailed || !complete || !m_autoDelRec || (!m_all && m_session.monitoring))
            return;
        // What was fetched is marked read first; the terminal's records are then
        // deleted only when the recount shows nothing new came in meanwhile. A
        // punch between this recount and the clear is the one the protocol
        // cannot protect: it has no command that deletes read records only.
        const std::optional<RecordCounts> recount = ReadCounts(m_session);
        if (recount && recount->newRecords == 0 && recount->allRecords == m_counts.allRecords)
            ClearAllRecords(m_session);
    }

    void markRead(bool complete)
    {
        const std::uint32_t fresh = m_counts.newRecords;
        if (m_all) {
            // Which of all the records were the new ones is unknown when some did not arrive.
            if (fresh > 0 && complete && !MarkRead(m_session, fresh))
                markFailed();
            return;
        }
        // The new records come first to last; a terminal that sent fewer than it
        // counted keeps the rest new.
        const std::uint32_t count = std::min(fresh, m_delivered);
        if (!MarkRead(m_session, count))
            markFailed();
    }

    // The records are stored; the terminal still counts them as new and sends
    // them again next time, when the database refuses them as duplicates.
    void markFailed()
    {
        m_session.log(MessageText(Msg::MarkReadFailed));
        m_markFailed = true;
    }

    TerminalSession &m_session;
    RecordStore &m_store;
    const bool m_all;
    const bool m_autoDelRec;
    const bool m_quiet;
    RecordCounts m_counts;
    std::uint32_t m_read = 0;       // advanced by the records asked, as the operator is told
    std::uint32_t m_delivered = 0;  // records that arrived and went to the database (stored once the group ends)
    std::uint32_t m_inserted = 0;   // of them, records the database did not hold before (known once the group ends)
    bool m_markFailed = false;
    bool m_stopped = false;
    std::uint32_t m_surplusMark = 0;  // the link's surplus answers before the first request
    bool m_outOfStep = false;         // a surplus answer came: no page of this read is trusted
};

} // namespace

bool ReadNewRecords(TerminalSession &session, RecordStore &store, bool autoDelRec)
{
    return RecordReader(session, store, RecordRead::New, autoDelRec).run();
}

bool ReadAllRecords(TerminalSession &session, RecordStore &store, bool autoDelRec)
{
    return RecordReader(session, store, RecordRead::All, autoDelRec).run();
}

bool ReadTerminalRecords(TerminalSession &session, RecordStore &store, RecordRead read, bool autoDelRec)
{
    auto &current = session.current;
    if (ModelHasCapability(current.model, CapNewRecordFormat)) {
        current.newTimeFormat = true;
        current.retimingDone = true;
    } else {
        RetimingCheck(session, store.dm());
    }
    if (read == RecordRead::All || !current.retimingDone)
        return ReadAllRecords(session, store, autoDelRec);
    return ReadNewRecords(session, store, autoDelRec);
}

bool PrepareRecordRead(TerminalSession &session)
{
    return GetTerminalModel(session) && EnsureFirmwareVersion(session);
}

} // namespace velora
