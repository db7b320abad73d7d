#include "ipc/ipc_body.h"

#include <memory>

namespace zaro {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct StreamRead {
  GInputStream* stream;  // a reference of its own
  std::string body;
  std::uint64_t limit;
  std::function<void(std::string, std::optional<BodyRefusal>)> done;
  char chunk[kChunk];

  ~StreamRead() { g_object_unref(stream); }
};

void readNext(std::unique_ptr<StreamRead> r) {
  GInputStream* stream = r->stream;
  char* into = r->chunk;
  g_input_stream_read_async(
      stream, into, kChunk, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<StreamRead> r(static_cast<StreamRead*>(data));
        GError* error = nullptr;
        gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
        if (n < 0) {
          std::string why = error->message;
          g_error_free(error);
          r->done({}, BodyRefusal{400, "failed to read the request body: " + why});
          return;
        }
        if (n == 0) {
          r->done(std::move(r->body), std::nullopt);
          return;
        }
        if (r->body.size() + std::size_t(n) > r->limit) {
          std::string().swap(r->body);
          r->done({}, bodyTooLarge());
          return;
        }
        r->body.append(r->chunk, std::size_t(n));
        readNext(std::move(r));
      },
      r.release());
}

}  // namespace

BodyRefusal bodyTooLarge() {
  return {413, "o conteúdo enviado passa de " + transferLimitText() + ", o limite do programa"};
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
  // Address space only: the pages are taken as the bytes are written.
  plan.reserve = std::size_t(expected);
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
