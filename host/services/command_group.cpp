#include "services/command_group.h"

#include <glib.h>

#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "common/caught_failure.h"
#include "ipc/answer_once.h"

namespace zaro {

namespace {

// Call only inside a catch block: the refusal that tells the failure being handled. Throws
// when not even its text can be had.
CommandAnswer refusalOfCaught() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return CommandAnswer::failure(kCallNoMemory);
  } catch (const std::exception& e) {
    return CommandAnswer::failure(std::string("a operação falhou: ") + e.what());
  } catch (...) {
    return CommandAnswer::failure("a operação falhou");
  }
}

struct Hop {
  SureReply reply;
  CommandAnswer answer;
};

}  // namespace

SureReply::SureReply(Reply reply) : reply_(std::move(reply)), unworded_(CommandAnswer::failure(kCallNoMemory)) {}

CommandAnswer SureReply::caughtRefusal() noexcept {
  try {
    return refusalOfCaught();
  } catch (...) {
    return std::move(unworded_);
  }
}

void SureReply::answer(CommandAnswer a) noexcept {
  try {
    reply_(std::move(a));
  } catch (...) {
    // the way back failed on its own: nothing is left to answer with
    caughtNoMemory("replying to a call");
  }
}

void runOffMainThread(std::function<CommandAnswer()> work, Reply reply) {
  // Everything the way back takes is had here, on the main thread, where a failure is
  // answered by the caller: the thread itself takes no memory to answer.
  auto hop = std::make_shared<Hop>(Hop{SureReply(std::move(reply)), {}});
  auto held = std::make_unique<std::shared_ptr<Hop>>(hop);
  // A source, not an invoke: an invoke runs the reply on the worker thread whenever the
  // main context is free to take. The main loop holds the only reference once it is
  // attached: the reply and what it keeps (WebKit objects among them) go on the main thread.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer p) -> gboolean {
        auto& hop = *static_cast<std::shared_ptr<Hop>*>(p);
        hop->reply.answer(std::move(hop->answer));
        return G_SOURCE_REMOVE;
      },
      held.release(), [](gpointer p) { delete static_cast<std::shared_ptr<Hop>*>(p); });
  try {
    std::thread([work = std::move(work), hop, source]() mutable noexcept {
      hop->answer = hop->reply.answerOf(work);
      hop.reset();  // the source's reference is the last: the reply goes on the main thread
      g_source_attach(source, nullptr);
      g_source_unref(source);
    }).detach();
  } catch (const std::system_error& e) {
    // no thread to be had: answered here, on the main thread
    auto word = [&e] { return CommandAnswer::failure(std::string("a operação não pôde começar: ") + e.what()); };
    g_source_unref(source);
    hop->reply.answer(hop->reply.answerOf(word));
  } catch (...) {
    CommandAnswer refusal = hop->reply.caughtRefusal();
    g_source_unref(source);
    hop->reply.answer(std::move(refusal));
  }
}

CommandAnswer invalidArgs(const CommandCall& call, const std::string& key, const std::string& why) {
  return CommandAnswer::failure("invalid args `" + key + "` for command `" + call.command + "`: " + why);
}

}  // namespace zaro
