#include "ipc/ipc_body.h"

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/caught_failure.h"
#include "ipc/answer_once.h"

namespace zaro {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct StreamRead {
  GInputStream* stream;  // a reference of its own
  std::string body;
  std::uint64_t limit;
  std::function<void(std::string, std::optional<BodyRefusal>)> done;
  bool ended = false;  // done was called
  char chunk[kChunk];

  ~StreamRead() { g_object_unref(stream); }

  void end(std::string bytes, std::optional<BodyRefusal> refusal) {
    ended = true;
    done(std::move(bytes), std::move(refusal));
  }
};

void readNext(std::unique_ptr<StreamRead> r);

// One chunk read (n bytes, or the error): the next read started (r taken), or done called.
void onChunk(std::unique_ptr<StreamRead>& r, gssize n, GError* error) {
  if (n < 0) {
    std::string why = error->message;
    g_error_free(error);
    r->end({}, BodyRefusal{400, "failed to read the request body: " + why});
    return;
  }
  if (n == 0) {
    r->end(std::move(r->body), std::nullopt);
    return;
  }
  if (r->body.size() + std::size_t(n) > r->limit) {
    std::string().swap(r->body);
    r->end({}, bodyTooLarge());
    return;
  }
  r->body.append(r->chunk, std::size_t(n));
  readNext(std::move(r));
}

void readNext(std::unique_ptr<StreamRead> r) {
  GInputStream* stream = r->stream;
  char* into = r->chunk;
  g_input_stream_read_async(
      stream, into, kChunk, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<StreamRead> r(static_cast<StreamRead*>(data));
        GError* error = nullptr;
        gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
        try {
          onChunk(r, n, error);
        } catch (...) {
          // No memory for the body as it grows (longer than announced) or for a text; the
          // body is given back first, so the refusal has room. Nothing leaves the callback.
          const bool noRoom = caughtNoMemory("receiving a request body");
          std::string().swap(r->body);
          try {
            if (!r->ended) r->end({}, noRoom ? bodyNoRoom() : BodyRefusal{500, kCallFailed});
          } catch (...) {
          }
        }
      },
      r.release());
}

}  // namespace

bool roomToHandOver(std::size_t bytes) {
  if (bytes < kLargeTransfer) return true;
  if (bytes > SIZE_MAX / 2) return false;
  void* p = mmap(nullptr, 2 * bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, 2 * bytes);
  return true;
}

BodyRefusal bodyTooLarge() {
  return {413, "o conteúdo enviado passa de " + transferLimitText() + ", o limite do programa"};
}

BodyRefusal bodyNoRoom() { return {507, "memória insuficiente para receber o conteúdo enviado"}; }

std::optional<BodyRefusal> reserveBody(std::string& body, std::size_t size) {
  try {
    body.reserve(size);
  } catch (const std::bad_alloc&) {
    std::string().swap(body);
    return bodyNoRoom();
  } catch (const std::length_error&) {  // beyond what a string can hold
    std::string().swap(body);
    return bodyNoRoom();
  }
  return std::nullopt;
}

BodyPlan planBody(const CommandGate& gate, const CommandRequest& request, std::optional<std::uint64_t> announced,
                  const std::function<std::uint64_t()>& streamLength, std::uint64_t limit) {
  BodyPlan plan;
  if (auto refusal = gate.checkCaller(request)) {
    plan.refusal = BodyRefusal{403, *refusal};
    return plan;
  }
  // the stream is asked only without an announcement: seeking it is not free
  std::uint64_t expected = announced ? *announced : streamLength ? streamLength() : 0;
  if (expected > limit) {
    plan.refusal = bodyTooLarge();
    return plan;
  }
  // Room is taken up front for a raw body (a backup: held once, never regrown); address
  // space only, the pages are taken as the bytes are written. A JSON record is small and
  // grows as it arrives, whatever length it announces.
  if (request.rawBody) plan.refusal = reserveBody(plan.room, std::size_t(expected));
  return plan;
}

void readBodyStream(GInputStream* stream, std::string body, std::uint64_t limit,
                    std::function<void(std::string, std::optional<BodyRefusal>)> done) {
  auto r = std::make_unique<StreamRead>();
  r->stream = G_INPUT_STREAM(g_object_ref(stream));
  r->body = std::move(body);
  r->limit = limit;
  r->done = std::move(done);
  readNext(std::move(r));
}

}  // namespace zaro
