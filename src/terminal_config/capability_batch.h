#pragma once

#include "session/batch_run.h"
#include "text/messages.h"

#include <functional>

namespace velora {

// A batch whose step only some models can take: each terminal's model is read
// (the cache serves), a model without the capability gets the line caption +
// Msg99 + model and keeps the mark it had before; the others run the step.
BatchPlan CapabilityBatch(const MessageKey &startText, const MessageKey &endText, int capability,
                          std::function<bool(TerminalSession &)> step);

// A plain command's exchange: the pause the link wants, the request, and a
// reply of the command's code with return code 0 carrying at least dataLength
// bytes. The reply's data lands in data.
bool ConfigExchange(TerminalSession &session, std::uint8_t command, const QByteArray &request, int dataLength,
                    QByteArray *data = nullptr, bool codeAlone = false);

} // namespace velora
