#pragma once
// A call sent over the script-message port, read from the message's JavaScript value in
// the order an ipc request is read: the run's key and the origin first, and nothing more
// of a message without them; then the size of what it carries, from lengths alone; only
// then are its fields converted.
#include <jsc/jsc.h>

#include <cstdint>
#include <string>

#include "common/limits.h"
#include "common/result.h"
#include "ipc/command.h"
#include "ipc/command_gate.h"

namespace zaro {

// The message the bridge sends: { cmd, callback, error, invokeKey, raw, payload, headers },
// payload being the JSON record, or for a raw body an array of byte values. Refused with
// the gate's text without the run's key or from another origin, with the body limit's
// text when it may carry more than limit bytes, and with "malformed command message"
// when it has another shape.
Result<CommandRequest> requestFromPortMessage(JSCValue* message, const CommandGate& gate, std::string origin,
                                             std::uint64_t limit = kTransferLimit);

extern const char* const kMalformedMessage;

}  // namespace zaro
