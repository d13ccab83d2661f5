#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <cstdint>
#include <optional>

namespace velora {

class TDM;
class TerminalSession;

// Operation logs ("下载日志", "查看日志"): what operators did at a terminal,
// command 0x13, kept in UserCtrlLog for good.
namespace OperationLog {
constexpr int EntrySize = 73;
constexpr int PageSize = 8;
constexpr int TextBytes = 64;
constexpr std::uint64_t Administrator = 0;
constexpr std::uint64_t OverTheLink = 0xFFFFFFFFFEull;  // 1099511627774
} // namespace OperationLog

struct OperationLogEntry {
    std::uint64_t operatorNumber = 0;
    QDateTime time;
    QString text;  // from UTF-8, up to 64 bytes

    bool operator==(const OperationLogEntry &o) const
    {
        return operatorNumber == o.operatorNumber && time == o.time && text == o.text;
    }
};

QByteArray OperationLogRequestData(std::uint8_t flag);
// The entries of a page; nothing when it claims more than the page size or
// than its bytes hold.
std::optional<QList<OperationLogEntry>> DecodeOperationLogPage(const QByteArray &data);

// The newest CheckTime stored for a terminal; invalid when none is.
QDateTime NewestStoredLogTime(const TDM &db, std::uint64_t terminalId);

// Pages the current terminal's logs in and stores those newer than the newest
// stored: Msg190 with both counts, or Msg189. OperationRunning is held for the
// download and cleared at its end; Stop ends it false without a line.
bool DownloadOperationLogs(TerminalSession &session, const TDM &db);

// S_DownLoadLog on the selected row: the model (a model without operation logs
// gets the Msg99 line), the download, the row marked by its outcome.
bool DownloadLogsCommand(TerminalSession &session, int row, const TDM &db);

// The viewer's query: the terminal's entries strictly between the two times,
// newest first, with the operator's name (columns of UserCtrlLog, then Name).
QSqlQuery QueryOperationLogs(const TDM &db, std::uint64_t terminalId, const QDateTime &after,
                             const QDateTime &before);

// How the viewer shows an operator: "通讯" for operations over the link in the
// number column, "系统管理员" for the administrator in the name column.
QString OperatorNumberText(const QString &userid);
QString OperatorNameText(const QString &userid, const QString &name);

} // namespace velora
