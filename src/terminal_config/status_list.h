#pragma once

#include "session/batch_run.h"

#include <QByteArray>
#include <QStringList>
#include <QTime>
#include <array>

namespace velora {

class TDM;
class TerminalSession;

// The attendance statuses on terminals: the automatic status switch
// ("状态自动切换设置", 0x20 / 0x21, settings 1-16) and the status list
// ("设置考勤状态", 0x71, read back with 0x70), the names of the station's Status table.

constexpr int StatusSwitchCount = 16;
constexpr int StatusCount = 16;

// One switch setting: a window per day, Monday first (index 0), and the status it switches to.
struct StatusSwitch {
    int setting = 1;
    std::array<QTime, 7> start{};
    std::array<QTime, 7> end{};
    int status = 0;

    StatusSwitch();
    // 30 bytes: the setting, the week (28 bytes), the status.
    QByteArray encode() const;
    // The 29 bytes of the 0x20 answer: the week, the status.
    static StatusSwitch decodeReply(int setting, const std::uint8_t *bytes);
};

bool ReadStatusSwitch(TerminalSession &session, int setting, StatusSwitch *result);
bool WriteStatusSwitch(TerminalSession &session, const StatusSwitch &setting);
// S_Get: the first ticked terminal's setting; false when it could not be read.
bool ReadStatusSwitchFromFirstTicked(TerminalSession &session, int setting, StatusSwitch *result);
// S_Set: models without ten fingers and photos get the Msg99 line and keep their mark.
BatchPlan StatusSwitchBatch(const StatusSwitch &setting);

// A name counts when it is neither empty nor its own id in decimal.
bool StatusNamed(int id, const QString &text);
// How a terminal takes names.
struct StatusListForm {
    bool wide = false;          // the firmware's second character is '2'
    bool utf8 = false;          // CapUtf8Names
    bool big5ToGb = false;      // a Big5 system and a model without CapNativeNames
    int codePage = 0;           // the language's code page (0: the system's)
};
StatusListForm StatusListFormFor(const QString &model, const QString &firmware);
// 161 (short) or 321 (wide) bytes: the names of ids 0, 1, ... up to the first unnamed one.
QByteArray StatusListData(const QStringList &namesById, const StatusListForm &form);

// The 16 StatusText values of the Status table by id (missing rows empty).
QStringList ReadStatusNames(const TDM &dm, QString *error = nullptr);
// Msg171 / Msg170.
bool WriteStatusList(TerminalSession &session, const QStringList &namesById);
// Every ticked terminal: model, firmware version, then the list.
BatchPlan StatusListBatch(const QStringList &namesById);

// The list a terminal keeps, as StatusListData lays it out.
struct TerminalStatusList {
    bool wide = false;
    QStringList names;  // ids 0 .. n-1
};
// The 161 or 321 bytes of the 0x70 answer, the names converted back as the
// short form's were sent (form.wide is taken from the length). False, with
// nothing filled, for any other length or a count above 16.
bool DecodeStatusList(const QByteArray &data, const StatusListForm &form, TerminalStatusList *result);
// 0x70 on the current terminal (its model known): the whole list or nothing;
// an answer with a surplus one after it is not trusted. Lines
// MsgReadStatusListDone / MsgReadStatusListFailed.
bool ReadStatusList(TerminalSession &session, TerminalStatusList *result);
// The one terminal of this row: open, model, the list, close; the row is marked
// by the outcome.
bool ReadStatusListOf(TerminalSession &session, int row, TerminalStatusList *result);

} // namespace velora
