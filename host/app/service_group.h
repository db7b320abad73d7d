#pragma once
// A named group of host commands offered to the page.
//
// The three groups are made by the factories below (defined beside each group under
// services/) and registered at start-up in the order dialog, fs, shell.
#include <memory>
#include <string>

namespace zaro {

struct ShellContext;

class ServiceGroup {
 public:
  ServiceGroup() = default;
  ServiceGroup(const ServiceGroup&) = delete;
  ServiceGroup& operator=(const ServiceGroup&) = delete;
  virtual ~ServiceGroup() = default;

  virtual std::string name() const = 0;
  // Page script injected into every page after the core bridge script; empty for none.
  virtual std::string initScript() const { return {}; }
  // Runs once while the application is built, before the first page load.
  virtual void setup(ShellContext&) {}
};

std::unique_ptr<ServiceGroup> makeDialogGroup();
std::unique_ptr<ServiceGroup> makeFsGroup();
std::unique_ptr<ServiceGroup> makeShellGroup();

}  // namespace zaro
