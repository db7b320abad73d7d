// Weak defaults: empty groups and no command channel. Strong definitions elsewhere
// in host/ take their place at link time.
#include "app/service_group.h"

namespace zaro {

namespace {

class EmptyGroup final : public ServiceGroup {
 public:
  explicit EmptyGroup(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace

__attribute__((weak)) std::unique_ptr<ServiceGroup> makeDialogGroup() {
  return std::make_unique<EmptyGroup>("dialog");
}
__attribute__((weak)) std::unique_ptr<ServiceGroup> makeFsGroup() { return std::make_unique<EmptyGroup>("fs"); }
__attribute__((weak)) std::unique_ptr<ServiceGroup> makeShellGroup() {
  return std::make_unique<EmptyGroup>("shell");
}
__attribute__((weak)) void installCommandChannel(ShellContext&) {}

}  // namespace zaro
