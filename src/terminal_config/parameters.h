#pragma once

#include "session/batch_run.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTime>
#include <array>
#include <cstdint>
#include <optional>

namespace velora {

class MachineInfoFile;
class TerminalSession;

// The working parameters of a terminal ("考勤机参数"): the basic block (0x30 /
// 0x31), the advanced block (0x32 / 0x33), the daily restart times of some
// families (0x14 / 0x15) and the model settings of R86 and R8M terminals
// (0x1C / 0x1D).

// Families whose advanced block carries the verify mode in its family byte.
bool FamilyCarriesVerifyMode(int family);
// Families that restart daily at set times.
bool FamilyHasRestartTimes(int family);
// Terminals with a password and management cards of their own.
bool IsR86Terminal(int family, const QString &model);
bool IsR8MTerminal(int family, const QString &model);

// Bytes 8-15 of the 0x30 answer, bytes 0-7 of the 0x31 request.
struct BasicParameters {
    static constexpr int Size = 8;
    std::array<std::uint8_t, 3> password{0xFF, 0xFF, 0xFF};  // PasswordCode
    std::uint8_t sleepMinutes = 0xFF;
    std::uint8_t volume = 0xFF;
    std::uint8_t language = 0xFF;
    std::uint8_t dateTimeFormat = 0;  // high nibble date, low nibble time
    std::uint8_t reserved = 0xFF;

    static BasicParameters decode(const std::uint8_t *bytes);
    QByteArray encode() const;
    // The 0x31 request data: the block, then FF FF.
    QByteArray writeData() const;
};

// The station keeps 14 bytes; 13 travel: bytes 0-11 and the family byte.
struct AdvancedParameters {
    static constexpr int ReplySize = 13;
    std::uint8_t precision = 0;
    std::uint8_t wiegandArea = 0xFF;
    std::uint8_t wiegandMode = 0;
    std::uint8_t workCode = 0;
    std::uint8_t realTime = 0;
    std::uint8_t templateUpdate = 0;
    std::uint8_t bell = 0;
    std::uint8_t lockSeconds = 0xFF;
    std::uint32_t recordAlarm = 0xFFFFFF;  // 24 bits
    std::uint8_t repeatMinutes = 0xFF;
    std::uint8_t verifyMode = 0xFF;        // byte 12: families 5, 6, 10, 11
    std::uint8_t doorSensorDelay = 0xFF;   // byte 13: every other family

    // The 13 bytes of the 0x32 answer: the family byte lands in both of its
    // places, a 0 as verify mode 252 (the machine's own default).
    static AdvancedParameters decodeReply(const std::uint8_t *bytes);
    // The 15 bytes of the 0x33 request for a family.
    QByteArray writeData(int family) const;
};

// Three (hour, minute, second) daily restart times.
struct RestartTimes {
    std::array<std::uint8_t, 9> bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The station restarts the terminal at one time: all three triples the same.
    static RestartTimes allAt(const QTime &time);
    static RestartTimes decode(const std::uint8_t *bytes);
    QByteArray encode() const;
    // The first triple; invalid when it is no time of day.
    QTime first() const;
};

// 0x1D data of an R86 terminal: the password, then ten FF.
QByteArray R86SettingsData(const QString &password);
// 0x1D data of an R8M terminal: the cards to add and delete (FF FF FF FF for
// none), four FF, and the flag byte with a bit set for each field whose first
// byte is not 0 (an empty one included).
QByteArray R8MSettingsData(std::optional<std::uint32_t> cardToAdd, std::optional<std::uint32_t> cardToDelete);
// The largest management card number an R8M terminal can be sent (its first byte 0).
constexpr std::uint32_t MaxManagementCard = 0xFFFFFF;
// A card number as the 0x1C answer carries it: empty for FF FF FF FF.
QString CardNumberText(const std::uint8_t *bytes4);

// The ten check boxes of the verify-mode panel, CB1 to CB10 (index 0 unused).
struct VerifyModeBoxes {
    std::array<bool, 11> checked{};
    bool operator[](int box) const { return checked.at(static_cast<size_t>(box)); }
    bool operator==(const VerifyModeBoxes &o) const { return checked == o.checked; }
};
VerifyModeBoxes DecodeVerifyMode(int value);
int EncodeVerifyMode(const VerifyModeBoxes &boxes);
// Checking a box clears CB1 and the boxes it excludes; clearing changes nothing else.
void SetVerifyModeBox(VerifyModeBoxes &boxes, int box, bool checked, bool family6);

// The parameters as the dialog holds them: numbers as typed, lists as item
// indexes. The keys of the fields are those of the TCParam section.
struct ParameterValues {
    QString password;     // CommPassword, E_pass
    QString sleep;        // SleepTime, E_Sleep
    QString volume;       // Volume, E_vol
    QString recordAlarm;  // RecordAlarm, E_Record
    QString repeat;       // RepeatAtt, E_Space
    QString wiegandHead;  // WiegandHead, E_wghead
    QString lockTime;     // LockTime, E_Locktime
    int language = 0;     // Language, E_language
    int dateFormat = 0;   // DTFormat
    int timeFormat = 0;   // TTFormat
    int precision = 0;    // VerPrecision, E_ver
    int workCode = 0;     // WorkCode
    int realTime = 0;     // RealTime
    int ring = 0;         // Ring
    int updateFP = 0;     // UpdateFP, E_Update
    int wiegandMode = 0;  // WiegandMode
    QString verifyMode;   // L_bdfs2 (not kept in the file)
    QString doorSensor;   // EdtMagnetic (not kept in the file)
    QTime restart{0, 0};  // sTimePicker1 (not kept in the file)
    QString cardToAdd;    // Edit1 (not kept in the file)
    QString cardToDelete; // Edit2 (not kept in the file)

    // "显示默认设置": what the defaults button shows for a family.
    static ParameterValues shownDefaults(int family);
    bool operator==(const ParameterValues &o) const;
};

// The keys by which the command line names the fields, in the order it lists them.
QStringList ParameterKeys();
// Sets one field from KEY=VALUE text; false (why) for an unknown key or a value
// that is no number where a number belongs.
bool SetParameterValue(ParameterValues &values, const QString &key, const QString &value, QString *why);
// KEY=VALUE for every key, as SetParameterValue takes them back.
QList<QPair<QString, QString>> ParameterPairs(const ParameterValues &values);

// A field whose typed value did not travel as typed.
struct ValueNote {
    QString key;    // as ParameterKeys names it
    QString typed;
    QString sent;   // empty: refused
};

// Everything one write sends, built before anything is sent.
struct ParameterBlocks {
    BasicParameters basic;
    AdvancedParameters advanced;
    RestartTimes restart;
    QByteArray r86Settings;
    QByteArray r8mSettings;
    QList<ValueNote> adjusted;  // clamped to the field's range
    QList<ValueNote> refused;   // cannot travel: nothing is sent
};
ParameterBlocks BuildParameterBlocks(const ParameterValues &values, int family);
// "SleepTime 300 → 250" lines, by key (the command line) or by the dialog's captions.
QString DescribeNotes(const QList<ValueNote> &notes, bool byCaption);

// The fields the blocks read from a terminal give.
void ApplyBasicParameters(ParameterValues &values, const BasicParameters &basic);
void ApplyAdvancedParameters(ParameterValues &values, const AdvancedParameters &advanced, int family);

// The commands. Reading the advanced block writes Msg46 on failure; the
// others write no line of their own.
bool ReadAdvancedParameters(TerminalSession &session, AdvancedParameters *advanced);
bool WriteBasicParameters(TerminalSession &session, const BasicParameters &basic);
bool WriteAdvancedParameters(TerminalSession &session, const AdvancedParameters &advanced, int family);
bool ReadRestartTimes(TerminalSession &session, RestartTimes *times);
bool WriteRestartTimes(TerminalSession &session, const RestartTimes &times);
// R8M terminals answer these two with a return code of their own: the
// command byte alone decides.
bool ReadModelSettings(TerminalSession &session, bool r8m, QByteArray *data);
bool WriteModelSettings(TerminalSession &session, bool r8m, const QByteArray &data);

// The dialog's load: the first ticked terminal's parameters, or the file's
// when it cannot be reached or read (fromTerminal tells which).
ParameterValues LoadParameters(TerminalSession &session, int family, const MachineInfoFile &file, bool *fromTerminal);
// The parameters of the current, opened terminal (model known); false after
// the failing command's line.
bool ReadParameters(TerminalSession &session, int family, ParameterValues &values);

// One terminal's write in its order: basic block, restart times (families 5,
// 10, 11), advanced block, model settings (R86, R8M); then the TCParam section
// and the Msg14 line. The first failing step ends it with its Msg13 line.
bool WriteParameters(TerminalSession &session, const ParameterBlocks &blocks, const ParameterValues &values,
                     int family, MachineInfoFile *file);
// S_OK of the dialog over every ticked terminal. blocks must have nothing refused.
// With keepOwnRestart (values taken from the file, which keeps no restart
// time), families with restart times first read each terminal's own and send
// it back unchanged; a terminal that does not tell it is left alone with a line.
BatchPlan WriteParametersBatch(const ParameterBlocks &blocks, const ParameterValues &values, int family,
                               MachineInfoFile *file, bool keepOwnRestart = false);

// KEY=VALUE changes as the command line gives them, each known to SetParameterValue.
using ParameterChanges = QList<QPair<QString, QString>>;
// Applies the changes; false (why) at the first that SetParameterValue refuses.
bool ApplyParameterChanges(ParameterValues &values, const ParameterChanges &changes, QString *why);
// Only the keys given change: every ticked terminal's parameters are read
// first (ReadParameters), the changes applied, and the blocks written in their
// order (WriteParameters). A terminal that cannot be read is not written.
BatchPlan ChangeParametersBatch(const ParameterChanges &changes, int family, MachineInfoFile *file);

} // namespace velora
