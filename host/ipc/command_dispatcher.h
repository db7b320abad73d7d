#pragma once
// Checks one request and hands it to its group.
#include <map>
#include <memory>
#include <string>

#include "ipc/command.h"
#include "ipc/command_gate.h"
#include "services/command_group.h"
#include "services/core_commands.h"

namespace zaro {

class CommandDispatcher {
 public:
  CommandDispatcher(CommandGate& gate, const CoreCommands* core) : gate_(gate), core_(core) {}

  void addGroup(CommandGroup* group) { groups_[group->groupName()] = group; }

  // Refusals are answered at once; admitted commands answer when their group replies.
  void dispatch(CommandRequest request, const std::string& windowLabel, Reply reply);

 private:
  CommandGate& gate_;
  const CoreCommands* core_;
  std::map<std::string, CommandGroup*> groups_;
};

}  // namespace zaro
