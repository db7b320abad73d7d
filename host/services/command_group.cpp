#include "services/command_group.h"

#include <glib.h>

#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace zaro {

namespace {

struct Hop {
  Reply reply;
  CommandAnswer answer;
};

// The work's answer; a failure inside it becomes a refusal and never leaves the thread.
CommandAnswer answerOf(const std::function<CommandAnswer()>& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return CommandAnswer::failure("memória insuficiente para concluir a operação");
  } catch (const std::exception& e) {
    return CommandAnswer::failure(std::string("a operação falhou: ") + e.what());
  } catch (...) {
    return CommandAnswer::failure("a operação falhou");
  }
}

}  // namespace

void runOffMainThread(std::function<CommandAnswer()> work, Reply reply) {
  auto hop = std::make_shared<Hop>(Hop{std::move(reply), {}});
  try {
    std::thread([work = std::move(work), hop]() mutable {
      hop->answer = answerOf(work);
      // The main loop holds the only reference from here: the reply and what it keeps
      // (WebKit objects among them) go on the main thread. A source, not an invoke: an
      // invoke runs the reply on this thread whenever the main context is free to take.
      GSource* source = g_idle_source_new();
      g_source_set_priority(source, G_PRIORITY_DEFAULT);
      g_source_set_callback(
          source,
          [](gpointer p) -> gboolean {
            auto& hop = *static_cast<std::shared_ptr<Hop>*>(p);
            hop->reply(std::move(hop->answer));
            return G_SOURCE_REMOVE;
          },
          new std::shared_ptr<Hop>(std::move(hop)), [](gpointer p) { delete static_cast<std::shared_ptr<Hop>*>(p); });
      g_source_attach(source, nullptr);
      g_source_unref(source);
    }).detach();
  } catch (const std::system_error& e) {
    // no thread to be had: answered here, on the calling (main) thread
    hop->reply(CommandAnswer::failure(std::string("a operação não pôde começar: ") + e.what()));
  }
}

CommandAnswer invalidArgs(const CommandCall& call, const std::string& key, const std::string& why) {
  return CommandAnswer::failure("invalid args `" + key + "` for command `" + call.command + "`: " + why);
}

}  // namespace zaro
