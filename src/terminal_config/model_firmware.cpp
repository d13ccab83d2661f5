/*
 * Reads a terminal's model string and its basic-parameter block and keeps both on session.current.
 * The terminal list's row serves as a cache, so a terminal with a known row is asked only once.
 * ReadBasicParameters derives the firmware text and the newer-time-format flag. That flag depends
 * on session.current.model, so the model should be in place before the flag is computed.
 */
#include "terminal_config/model_firmware.h"
#include "text/messages.h"

#include "link/command_codes.h"
#include "session/batch_run.h"
#include "session/terminal_session.h"
#include "store/device_family.h"
#include "store/terminal_list.h"

namespace velora {

namespace {
constexpr int kModelLength = 8;
constexpr int kParametersLength = 18;
} // namespace

bool ReadModel(TerminalSession &session, QString *model)
{
    ResponseBuffer r;
    if (!session.request(Cmd::ReadModel, {}, r) || !r.isSuccessfulReplyTo(Cmd::ReadModel)) {
        // The polling tick comes every few seconds: a silent terminal is marked, not announced each time.
        // The model is the first thing asked of an open link: a terminal that keeps silent
        // there most often has another id than the one registered.
        const bool silent = r.length == 0 && session.current.endpoint.linkMode != LinkMode::NetClient;
        // Nothing is logged while session.monitoring is set. The terminal-id hint is appended only
        // for an empty reply on a link other than NetClient.
        if (!session.monitoring)
            session.log(MessageText(Msg::ReadModelFailed) + (silent ? MessageText(Msg::CheckTerminalId) : QString()));
        return false;
    }
    QString text;
    // Copies at most eight bytes and stops at the first zero byte, one Latin-1 character per byte;
    // "IM7666" followed by zeros gives "IM7666".
    for (int i = 0; i < std::min(kModelLength, r.dataLength()) && r.data()[i] != 0; ++i)
        text.append(QLatin1Char(static_cast<char>(r.data()[i])));
    *model = text;
    return true;
}

bool GetTerminalModel(TerminalSession &session)
{
    const int row = session.current.row;
    // A negative row means the terminal has no list row: the model is always read and never
    // cached.
    const QString cached = row >= 0 ? session.list().row(row).model : QString();
    if (!cached.isEmpty()) {
        session.current.model = cached;
        return true;
    }
    QString model;
    if (!ReadModel(session, &model))
        return false;
    session.current.model = model;
    if (row >= 0)
        session.list().setModel(row, model);
    return true;
}

QString FirmwareVersionText(const QByteArray &reply)
{
    QString version = QString::fromLatin1(reply.left(8));
    // Appends the byte at index 17 as two upper-case hex digits (0x0a gives "0A"), or "00" when
    // the reply is shorter, making ten characters in all.
    version += QStringLiteral("%1").arg(static_cast<quint8>(reply.size() > 17 ? reply.at(17) : 0), 2, 16, QLatin1Char('0')).toUpper();
    return version;
}

bool NewTimeFormatFlag(const QString &model, const QString &firmware)
{
    if (ModelHasCapability(model, CapNewRecordFormat))
        return true;
    // A plain string comparison: "80" and "9A" pass and "7F" fails; a version shorter than seven
    // characters yields a slice that compares below "80".
    return firmware.mid(6, 2) >= QLatin1String("80");
}

bool ReadBasicParameters(TerminalSession &session, QByteArray *reply)
{
    ResponseBuffer r;
    if (!session.request(Cmd::ReadBasicParameters, {}, r) || !r.isSuccessfulReplyTo(Cmd::ReadBasicParameters) ||
        r.dataLength() < kParametersLength) {
        if (!session.monitoring)
            session.log(MessageText(Msg::ReadParametersFailed));
        return false;
    }
    // Only the first 18 bytes are kept; extra data is dropped.
    const QByteArray bytes(reinterpret_cast<const char *>(r.data()), kParametersLength);
    session.current.firmware = FirmwareVersionText(bytes);
    session.current.newTimeFormat = NewTimeFormatFlag(session.current.model, session.current.firmware);
    if (reply)
        *reply = bytes;
    return true;
}

bool EnsureFirmwareVersion(TerminalSession &session)
{
    const int row = session.current.row;
    const QString cached = row >= 0 ? session.list().row(row).firmware : QString();
    if (!cached.isEmpty()) {
        // Cut to ten characters, the length FirmwareVersionText produces.
        session.current.firmware = cached.left(10);
        session.current.newTimeFormat = NewTimeFormatFlag(session.current.model, session.current.firmware);
        return true;
    }
    if (!ReadBasicParameters(session))
        return false;
    if (row >= 0)
        session.list().setFirmware(row, session.current.firmware);
    return true;
}

} // namespace velora
