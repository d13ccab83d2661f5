/*
 * Encodes door time zones and door groups into command data and writes one of them to the current
 * terminal, logging done or failed. Each write is wrapped in a CapabilityBatch, so only models
 * with CapDoorZonesAndGroups receive it. The zone or group is copied into the batch's step, so the
 * plan does not depend on the caller's object.
 */
#include "terminal_config/door_zones.h"

#include "link/command_codes.h"
#include "session/terminal_session.h"
#include "store/device_family.h"
#include "terminal_config/capability_batch.h"
#include "terminal_config/config_messages.h"

namespace velora {

DoorZone::DoorZone()
{
    // A default QTime is invalid and its hour() is -1, which encode would send as 0xFF. Filling
    // with 00:00 gives each day a closed 00:00–00:00 window.
    start.fill(QTime(0, 0));
    end.fill(QTime(0, 0));
}

QByteArray DoorZone::encode() const
{
    QByteArray out;
    // Only the low byte of number is sent.
    out.append(static_cast<char>(number));
    // Seconds are not sent: the terminal opens by the minute.
    for (size_t d = 0; d < 7; ++d)
        for (int b : {start[d].hour(), start[d].minute(), end[d].hour(), end[d].minute()})
            out.append(static_cast<char>(b));
    return out;
}

QByteArray DoorGroup::encode() const
{
    QByteArray out;
    out.append(static_cast<char>(number));
    // All four slots are always sent, 0 where a slot has no zone, so the data is 5 bytes.
    for (int zone : zones)
        out.append(static_cast<char>(zone));
    return out;
}

bool WriteDoorZone(TerminalSession &session, const DoorZone &zone)
{
    // dataLength 0: a successful reply needs no data.
    const bool ok = ConfigExchange(session, Cmd::WriteDoorZone, zone.encode(), 0);
    session.log(MessageText(ok ? Msg::DoorZoneDone : Msg::DoorZoneFailed));
    return ok;
}

bool WriteDoorGroup(TerminalSession &session, const DoorGroup &group)
{
    const bool ok = ConfigExchange(session, Cmd::WriteDoorGroup, group.encode(), 0);
    session.log(MessageText(ok ? Msg::DoorGroupDone : Msg::DoorGroupFailed));
    return ok;
}

BatchPlan DoorZoneBatch(const DoorZone &zone)
{
    // zone is captured by value, so the plan keeps its own copy for every terminal.
    return CapabilityBatch(Msg::SettingDoorZone, Msg::DoorZoneFinished, CapDoorZonesAndGroups,
                           [zone](TerminalSession &s) { return WriteDoorZone(s, zone); });
}

BatchPlan DoorGroupBatch(const DoorGroup &group)
{
    return CapabilityBatch(Msg::SettingDoorGroup, Msg::DoorGroupFinished, CapDoorZonesAndGroups,
                           [group](TerminalSession &s) { return WriteDoorGroup(s, group); });
}

} // namespace velora
