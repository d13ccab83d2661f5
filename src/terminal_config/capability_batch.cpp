/*
 * Builds batch plans whose step runs only on terminals whose model has a given capability, and
 * sends one request for plain configuration commands. CapabilityBatch creates a single Mark that
 * its three lambdas share. prepare records the row's connected flag and icon, then reads the
 * model. step checks the capability before calling the caller's step. afterStep puts the recorded
 * mark back when the step was skipped. This depends on prepare running before step and afterStep
 * for each terminal. ConfigExchange sends one command and copies the leading data bytes of the
 * reply.
 */
#include "terminal_config/capability_batch.h"

#include "link/command_codes.h"
#include "session/terminal_session.h"
#include "store/device_family.h"
#include "store/terminal_list.h"
#include "terminal_config/model_firmware.h"

#include <memory>

namespace velora {

BatchPlan CapabilityBatch(const MessageKey &startText, const MessageKey &endText, int capability,
                          std::function<bool(TerminalSession &)> step)
{
    struct Mark {
        bool unsupported = false;
        QString connected;
        int icon = 0;
    };
    // Held by shared_ptr so the three lambdas, copied into the plan, all see the same Mark; one
    // Mark serves each terminal in turn.
    auto mark = std::make_shared<Mark>();
    BatchPlan plan;
    plan.startText = MessageText(startText);
    plan.endText = MessageText(endText);
    plan.prepare = [mark](TerminalSession &s) {
        const TerminalRow &row = s.list().row(s.current.row);
        // Reset per terminal, so a model skipped earlier does not make afterStep restore the next
        // terminal's mark.
        mark->unsupported = false;
        mark->connected = row.connected;
        mark->icon = row.icon;
        return GetTerminalModel(s);
    };
    plan.step = [mark, capability, step = std::move(step)](TerminalSession &s) {
        if (!ModelHasCapability(s.current.model, capability)) {
            s.log(MessageText(Msg::NotOnThisModel) + s.current.model);
            mark->unsupported = true;
            return false;
        }
        return step(s);
    };
    // The runner marked the row by the step's outcome; a terminal that was
    // never asked gets back the mark it had.
    plan.afterStep = [mark](TerminalSession &s, bool) {
        if (!mark->unsupported)
            return;
        // The saved connected flag is text, and only "1" counts as reachable.
        s.list().markReachable(s.current.row, mark->connected == QLatin1String("1"));
        s.list().setIcon(s.current.row, mark->icon);
    };
    return plan;
}

bool ConfigExchange(TerminalSession &session, std::uint8_t command, const QByteArray &request, int dataLength,
                    QByteArray *data, bool codeAlone)
{
    ResponseBuffer reply;
    if (!session.request(command, request, reply))
        return false;
    // With codeAlone, only the reply code is compared and the return code is not required to be
    // success. The length check makes sure a header and checksum were received before the code is
    // read.
    const bool answered = codeAlone ? reply.length >= TerminalFrame::ResponseHeaderSize + TerminalFrame::ChecksumSize &&
                                          reply.responseCode() == Cmd::replyCodeOf(command)
                                    : reply.isSuccessfulReplyTo(command);
    // An answer shorter than its command's data is no answer.
    if (!answered || reply.dataLength() < dataLength)
        return false;
    // data is optional; with null, only the outcome is reported. A dataLength of 0 yields an empty
    // array and accepts a reply without data.
    if (data)
        *data = QByteArray(reinterpret_cast<const char *>(reply.data()), dataLength);
    return true;
}

} // namespace velora
