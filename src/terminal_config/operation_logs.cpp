/*
 * Downloads a terminal's operation log page by page into the UserCtrlLog table and queries it back
 * for display. DownloadOperationLogs asks for the first page, then for further pages until one
 * comes back short of PageSize or operationRunning is cleared. Entries are collected in memory,
 * and only those newer than the newest stored entry are inserted at the end. A change in the
 * session's surplus-answer count, or a page repeating the tail of the entries already collected,
 * ends the download without storing. DownloadLogsCommand wraps this in RunOnTerminal after
 * checking the model's capability.
 */
#include "terminal_config/operation_logs.h"

#include "common/event_pump.h"
#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/db/db_values.h"
#include "store/db/schema_upgrade.h"
#include "store/db/tdm.h"
#include "store/device_family.h"
#include "store/terminal_list.h"
#include "terminal_config/held_terminal.h"
#include "terminal_config/identity_messages.h"
#include "terminal_config/model_firmware.h"
#include "terminal_config/paged_request.h"
#include "terminal_config/terminal_seconds.h"
#include "text/lang_text.h"

namespace velora {

namespace {

constexpr int kProgressSteps = 100;

// Replaces the first "%d" with first and the next with second: "%d of %d" with 5 and 5 gives "5 of
// 5".
QString withNumbers(QString text, qint64 first, qint64 second)
{
    text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(first));
    text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(second));
    return text;
}

} // namespace

// Two bytes: the page flag, then the page size asked for.
QByteArray OperationLogRequestData(std::uint8_t flag)
{
    QByteArray data;
    data.append(static_cast<char>(flag));
    data.append(static_cast<char>(OperationLog::PageSize));
    return data;
}

std::optional<QList<OperationLogEntry>> DecodeOperationLogPage(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    // The first byte is the entry count. A count above PageSize, or more entries than the
    // remaining bytes hold (count 3 needs 1 + 3*EntrySize bytes), rejects the whole page.
    const int count = static_cast<std::uint8_t>(data.at(0));
    if (count > OperationLog::PageSize || 1 + count * OperationLog::EntrySize > data.size())
        return std::nullopt;
    QList<OperationLogEntry> entries;
    for (int k = 0; k < count; ++k) {
        const QByteArray entry = data.mid(1 + k * OperationLog::EntrySize, OperationLog::EntrySize);
        const auto *b = reinterpret_cast<const std::uint8_t *>(entry.constData());
        OperationLogEntry e;
        // The operator number is five bytes: b[0] sits above the four-byte value read from b+1.
        e.operatorNumber = (std::uint64_t(b[0]) << 32) | TerminalFrame::readU32(b + 1);
        // Bytes 5-8 hold the time as terminal seconds; the text starts at byte 9 and ends at its
        // first zero byte or after TextBytes.
        e.time = TerminalSecondsToDateTime(TerminalFrame::readU32(b + 5));
        QByteArray text = entry.mid(9, OperationLog::TextBytes);
        const int end = static_cast<int>(text.indexOf('\0'));
        if (end >= 0)
            text.truncate(end);
        e.text = QString::fromUtf8(text);
        entries << e;
    }
    return entries;
}

QDateTime NewestStoredLogTime(const TDM &db, std::uint64_t terminalId)
{
    // The window makes the table when it first shows; the command line never shows it.
    EnsureUserCtrlLog(db);
    QSqlQuery q = db.run(QStringLiteral("Select CheckTime from UserCtrlLog where Clientid=:A1 order by CheckTime desc"),
                         {QString::number(terminalId)});
    // Sorted newest first, so only the first row is read. An empty table gives an invalid
    // QDateTime, and then every entry is stored.
    return q.next() ? dateTimeFromDb(q.value(0)) : QDateTime();
}

bool DownloadOperationLogs(TerminalSession &session, const TDM &db)
{
    OperatorSurface &surface = session.surface();
    surface.setProgress(kProgressSteps, 0);
    // The page loop runs only while this stays set; the ClearFlag guard clears it on every return.
    session.operationRunning = true;
    struct ClearFlag {
        TerminalSession &s;
        ~ClearFlag() { s.operationRunning = false; }
    } clear{session};

    const QString terminalId = QString::number(session.current.terminalId);
    const QDateTime newest = NewestStoredLogTime(db, session.current.terminalId);
    // Taken before the first request; if the count differs when store runs, store inserts nothing.
    const std::uint32_t surplusMark = session.quietSurplusMark();
    // Entries are stored once the pages stop coming, and only those that came
    // in step: a copy of a page taken for the next would store its entries twice.
    QList<OperationLogEntry> arrived;
    const auto store = [&] {
        // Returns true without inserting, so an out-of-step download leaves the table as it was.
        if (session.surplusAnswers() != surplusMark)
            return true;
        for (const OperationLogEntry &e : std::as_const(arrived)) {
            // Entries at or before the newest stored time are skipped, so repeating a download
            // adds only newer entries.
            if (newest.isValid() && e.time <= newest)
                continue;
            QSqlQuery q = db.run(QStringLiteral("Insert into UserCtrlLog(Clientid,Userid,Checktime,ULog) "
                                                "values(:A1,:A2,:A3,:A4)"),
                                 {terminalId, QString::number(e.operatorNumber), dateTimeParam(e.time), e.text});
            if (!q.isActive()) {
                // Entries stored so far stay; the next download starts after the newest of them.
                surface.notice(MessageText(Msg::LogNotStored).replace(QStringLiteral("%s"), db.explain(q.lastError())));
                return false;
            }
        }
        return true;
    };
    int total = 0;
    int read = 0;
    int position = 0;
    for (bool first = true; session.operationRunning; first = false) {
        // Events are handled before each request, so the loop condition sees operationRunning as
        // they leave it.
        pumpEvents();
        ResponseBuffer reply;
        std::optional<QList<OperationLogEntry>> entries;
        if (RequestPage(session, Cmd::ReadOperationLogs, first ? PageFlag::First : PageFlag::Next,
                        OperationLogRequestData, reply))
            entries = DecodeOperationLogPage(QByteArray(reinterpret_cast<const char *>(reply.data()), reply.dataLength()));
        if (!entries) {
            // The pages before stay stored.
            store();
            session.log(MessageText(Msg::DownloadLogsFailed));
            return false;
        }
        // The same entries twice in a row: a copy of the page before taken for this one.
        if (!entries->isEmpty() && entries->size() <= arrived.size() &&
            std::equal(entries->cbegin(), entries->cend(), arrived.cend() - entries->size())) {
            session.log(MessageText(Msg::DownloadLogsFailed));
            session.log(MessageText(Msg::AnswersOutOfStep));
            return false;
        }
        arrived += *entries;
        // total and read always grow together, so the done message shows the same count twice.
        total += static_cast<int>(entries->size());
        read += static_cast<int>(entries->size());
        // The progress position counts pages and wraps to 0 after 100, because the number of pages
        // is not known ahead.
        position = position >= kProgressSteps ? 0 : position + 1;
        surface.setProgress(kProgressSteps, position);
        // A short page, an empty one included, is the last.
        if (entries->size() < OperationLog::PageSize)
            break;
    }
    // Stopped from outside: what arrived is stored, but the call still reports failure.
    if (!session.operationRunning) {
        store();
        return false;
    }
    // A page taken for another's answer may have repeated entries or cut the log short.
    if (!session.noSurplusSince(surplusMark)) {
        session.log(MessageText(Msg::DownloadLogsFailed));
        session.log(MessageText(Msg::AnswersOutOfStep));
        return false;
    }
    // Rows inserted before the failing one stay in the table.
    if (!store()) {
        session.log(MessageText(Msg::DownloadLogsFailed));
        return false;
    }
    session.log(withNumbers(MessageText(Msg::DownloadLogsDone), total, read));
    surface.setProgress(kProgressSteps, kProgressSteps);
    return true;
}

bool DownloadLogsCommand(TerminalSession &session, int row, const TDM &db)
{
    const TerminalOutcome outcome = RunOnTerminal(session, row, [&db](TerminalSession &s) {
        TerminalList &list = s.list();
        // The row is marked reachable as soon as the lambda runs; a failed model read or download
        // marks it unreachable again.
        list.markReachable(s.current.row, true);
        if (!GetTerminalModel(s)) {
            list.markReachable(s.current.row, false);
            return false;
        }
        if (!ModelHasCapability(s.current.model, CapOperationLogs)) {
            // An unsupported model is only logged, and the row stays marked reachable.
            s.log(MessageText(Msg::NotOnThisModel) + s.current.model);
            return false;
        }
        const bool ok = DownloadOperationLogs(s, db);
        list.markReachable(s.current.row, ok);
        return ok;
    });
    return outcome == TerminalOutcome::Succeeded;
}

// Both bounds are exclusive. Rows come newest first, and the name is null when no Userinfo row
// matches.
QSqlQuery QueryOperationLogs(const TDM &db, std::uint64_t terminalId, const QDateTime &after, const QDateTime &before)
{
    EnsureUserCtrlLog(db);
    return db.run(QStringLiteral("SELECT UserCtrlLog.*, Userinfo.Name FROM UserCtrlLog LEFT JOIN "
                                 "Userinfo ON UserCtrlLog.Userid = Userinfo.Userid where Clientid=:A1 "
                                 "AND (Checktime >:A2 AND Checktime <:A3) ORDER BY Checktime DESC"),
                  {QString::number(terminalId), dateTimeParam(after), dateTimeParam(before)});
}

QString OperatorNumberText(const QString &userid)
{
    // The OverTheLink operator number is shown as the localized communication label instead of a
    // number.
    if (userid == QString::number(OperationLog::OverTheLink))
        return LangText(QStringLiteral("FrmDownLoadLog"), QStringLiteral("Communication"), QStringLiteral("通讯"));
    return userid;
}

QString OperatorNameText(const QString &userid, const QString &name)
{
    // Operator id "0" gets the administrator label instead of the stored name.
    if (userid == QLatin1String("0"))
        return LangText(QStringLiteral("FrmDownLoadLog"), QStringLiteral("Admin"), QStringLiteral("系统管理员"));
    return name;
}

} // namespace velora
