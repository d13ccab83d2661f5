/*
 * Opens a terminal's door from the station. OpenDoorRequest builds a frame without data and
 * OpenDoorAccepted judges the reply. OpenDoor sends it through RunOneShotCommand, which logs the
 * result. OpenDoorCommand runs this on one row through RunSingleTerminal, after reading the model
 * and checking CapRemoteDoor.
 */
#include "terminal_config/door_commands.h"

#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "session/batch_run.h"
#include "session/terminal_session.h"
#include "store/device_family.h"
#include "store/terminal_list.h"
#include "terminal_config/model_firmware.h"
#include "terminal_config/one_shot_command.h"

namespace velora {

QByteArray OpenDoorRequest(std::uint32_t wireId)
{
    return TerminalFrame::buildRequest(wireId, Cmd::OpenDoor);
}

bool OpenDoorAccepted(const ResponseBuffer &reply)
{
    return reply.isSuccessfulReplyTo(Cmd::OpenDoor);
}

bool OpenDoor(TerminalSession &session)
{
    return RunOneShotCommand(session, {OpenDoorRequest, OpenDoorAccepted, Msg::OpenDoorFailed, Msg::OpenDoorDone});
}

bool OpenDoorCommand(TerminalSession &session, int row)
{
    return RunSingleTerminal(session, row, [](TerminalSession &s) {
        TerminalList &list = s.list();
        // The row counts as reachable before the model is read. It goes back to unreachable only
        // if that read fails. A model without the capability stays reachable, since it answered.
        list.markReachable(s.current.row, true);
        if (!GetTerminalModel(s)) {
            list.markReachable(s.current.row, false);
            return false;
        }
        // The door command is never sent to a model that lacks CapRemoteDoor.
        if (!ModelHasCapability(s.current.model, CapRemoteDoor)) {
            s.log(MessageText(Msg::NotOnThisModel) + s.current.model);
            return false;
        }
        const bool ok = OpenDoor(s);
        // After a send, the mark follows the door command's outcome.
        list.markReachable(s.current.row, ok);
        return ok;
    });
}

} // namespace velora
