#pragma once
// Service groups that answer commands of the page.
#include <functional>
#include <memory>
#include <string>

#include "app/service_group.h"
#include "ipc/command.h"
#include "services/dialog_service.h"
#include "services/file_scope.h"
#include "services/line_readers.h"

namespace zaro {

class CommandGroup {
 public:
  virtual ~CommandGroup() = default;
  virtual std::string groupName() const = 0;
  // Runs one admitted command; reply exactly once, on the main thread.
  virtual void run(const CommandCall& call, Reply reply) = 0;
};

// A reply that answers whatever fails: the answer for a failure that cannot even be
// worded when it happens (no memory left for its text) is worded when the reply is made.
class SureReply {
 public:
  // May throw (no memory); nothing is answered then.
  explicit SureReply(Reply reply);

  // make's answer; when make throws, the refusal that tells why. Throws nothing.
  template <typename Make>
  CommandAnswer answerOf(Make& make) noexcept {
    try {
      return make();
    } catch (...) {
      return caughtRefusal();
    }
  }
  // Call only inside a catch block: the refusal that tells the failure being handled, or
  // the one worded beforehand when not even that can be had.
  CommandAnswer caughtRefusal() noexcept;
  void answer(CommandAnswer a) noexcept;

 private:
  Reply reply_;
  CommandAnswer unworded_;
};

// Runs work on a thread of its own and replies with its answer on the main thread. No
// exception leaves the thread, and the call is answered even when no memory is left for
// the answer's text. Throws (no memory) only before the work has begun, nothing answered.
void runOffMainThread(std::function<CommandAnswer()> work, Reply reply);

// Answer for arguments of the wrong shape.
CommandAnswer invalidArgs(const CommandCall& call, const std::string& key, const std::string& why);

class DialogGroup final : public ServiceGroup, public CommandGroup {
 public:
  DialogGroup() = default;
  // For tests: a given dialog service and scope.
  DialogGroup(std::unique_ptr<DialogService> dialogs, FileScope* scope, std::string applicationName);

  std::string name() const override { return "dialog"; }
  std::string groupName() const override { return "dialog"; }
  std::string initScript() const override;
  void setup(ShellContext& shell) override;
  void run(const CommandCall& call, Reply reply) override;

 private:
  std::unique_ptr<DialogService> dialogs_;
  FileScope* scope_ = nullptr;
  std::string applicationName_;
};

class FsGroup final : public ServiceGroup, public CommandGroup {
 public:
  // The scope and the line readers come from the shell at setup; tests give them (without
  // readers, the group keeps its own).
  explicit FsGroup(FileScope* scope = nullptr, std::shared_ptr<LineReaders> readers = nullptr);
  std::string name() const override { return "fs"; }
  std::string groupName() const override { return "fs"; }
  void setup(ShellContext& shell) override;
  void run(const CommandCall& call, Reply reply) override;

 private:
  FileScope* scope_;
  std::shared_ptr<LineReaders> readers_;
};

using LinkOpener = std::function<void(const std::string& link, std::function<void(std::string error)> done)>;

class ShellGroup final : public ServiceGroup, public CommandGroup {
 public:
  ShellGroup() = default;
  explicit ShellGroup(LinkOpener opener) : opener_(std::move(opener)) {}
  std::string name() const override { return "shell"; }
  std::string groupName() const override { return "shell"; }
  std::string initScript() const override;
  void setup(ShellContext& shell) override;
  void run(const CommandCall& call, Reply reply) override;

 private:
  LinkOpener opener_;
};

}  // namespace zaro
