/*
 * Takes a call through the gate, the shape of its key and the parsing of its body before a group
 * is looked up. A step that fails replies at once and ends the call. Registered groups come before
 * the core commands, so one registered under a core group's name receives its calls.
 */
#include "ipc/command_dispatcher.h"

#include "common/lone_surrogates.h"

namespace zaro {

void CommandDispatcher::dispatch(CommandRequest request, const std::string& windowLabel, Reply reply) {
  if (auto refusal = gate_.admit(request, windowLabel)) {
    reply(CommandAnswer::failure(*refusal));
    return;
  }
  auto key = splitCommandKey(request.commandKey);
  if (!key) {
    reply(CommandAnswer::failure("Command " + request.commandKey + " not allowed by ACL"));
    return;
  }
  // On the heap because a group may reply after this function has returned; call.request points to
  // it, and keep shares its ownership.
  auto owned = std::make_shared<CommandRequest>(std::move(request));
  CommandCall call;
  call.group = key->first;
  call.command = key->second;
  call.request = owned.get();
  call.origin = CallOrigin{windowLabel, true};
  // For a raw or empty body args stays null.
  if (!owned->rawBody && !owned->body.empty()) {
    // half of a character in a text is taken as U+FFFD, whichever way the call came
    replaceLoneSurrogates(owned->body);
    // With exceptions off, bad JSON gives a discarded value, which is checked next.
    call.args = nlohmann::json::parse(owned->body, nullptr, false);
    if (call.args.is_discarded()) {
      reply(CommandAnswer::failure("invalid args for command `" + call.command + "`: the body is not JSON"));
      return;
    }
  }
  // the request stays alive until the group has replied
  Reply keep = [owned, reply = std::move(reply)](CommandAnswer answer) { reply(std::move(answer)); };

  if (auto it = groups_.find(call.group); it != groups_.end()) {
    it->second->run(call, std::move(keep));
  } else if (core_ && CoreCommands::isCoreGroup(call.group)) {
    core_->run(call, std::move(keep));
  } else {
    keep(CommandAnswer::failure("Command " + owned->commandKey + " is not available in this program"));
  }
}

}  // namespace zaro
