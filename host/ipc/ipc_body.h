#pragma once
// The body of an ipc request: whether it is read at all, and reading it as it arrives.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/limits.h"
#include "ipc/command_gate.h"

namespace zaro {

// Bodies and answers from this size on are large transfers (a backup).
inline constexpr std::size_t kLargeTransfer = 1 << 20;

struct BodyRefusal {
  unsigned status;
  std::string text;
};

struct BodyPlan {
  std::optional<BodyRefusal> refusal;  // answered at once, the body left unread
  std::string room;                    // empty, with room reserved for a raw body before it arrives
};

// Decided from the headers alone, before any of the body is read or room is taken for
// it: a caller without the run's key or the application's origin is refused, and so is
// a body announced (Zaro-Body-Length) or, without an announcement, told by its stream
// (streamLength, asked only then; 0 when unknown) to be larger than the limit. A body
// longer than it said is stopped at the limit as it is read. Room for a raw body is taken
// here; room the system cannot give is refused (507).
BodyPlan planBody(const CommandGate& gate, const CommandRequest& request, std::optional<std::uint64_t> announced,
                  const std::function<std::uint64_t()>& streamLength, std::uint64_t limit = kTransferLimit);

// Reserves room for the body; the refusal (no memory) when the system cannot give it.
std::optional<BodyRefusal> reserveBody(std::string& body, std::size_t size);

// Reads the stream to its end on the main context, appending to body (reserved by the
// caller) as the bytes arrive. done gets the whole body, or the refusal when the stream
// fails, holds more than limit bytes (it is not read further) or outgrows the memory.
// Throws (no memory) only before the reading begins, done uncalled.
void readBodyStream(GInputStream* stream, std::string body, std::uint64_t limit,
                    std::function<void(std::string body, std::optional<BodyRefusal> refusal)> done);

// WebKit copies an answer it is handed, and ends the whole program when it finds no memory
// for that (it panics; nothing can catch it). True when the address space has room for
// twice `bytes`, or the answer is small; a large answer is handed over only then. Measured
// with the address space limited to 400 MiB above the running host's and a 160 MiB file
// read: with room for once its size WebKit still ended the program in 1 of 3 tries, with
// room for twice in none of 92 (up to 1 GiB of room, one to three reads at once).
bool roomToHandOver(std::size_t bytes);

// The refusal of a body larger than the limit.
BodyRefusal bodyTooLarge();
// The refusal of a body there is no memory for.
BodyRefusal bodyNoRoom();

}  // namespace zaro
