#include "services/command_group.h"

#include <glib.h>

#include <thread>

namespace zaro {

void runOffMainThread(std::function<CommandAnswer()> work, Reply reply) {
  std::thread([work = std::move(work), reply = std::move(reply)]() mutable {
    struct Hop {
      Reply reply;
      CommandAnswer answer;
    };
    auto* hop = new Hop{std::move(reply), work()};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* hop = static_cast<Hop*>(p);
          hop->reply(std::move(hop->answer));
          return G_SOURCE_REMOVE;
        },
        hop, [](gpointer p) { delete static_cast<Hop*>(p); });
  }).detach();
}

CommandAnswer invalidArgs(const CommandCall& call, const std::string& key, const std::string& why) {
  return CommandAnswer::failure("invalid args `" + key + "` for command `" + call.command + "`: " + why);
}

}  // namespace zaro
