#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/service_group.h"

namespace zaro {

using InvokeKey = std::array<std::uint8_t, 16>;

// 16 bytes from the system random source; throws Failure if it cannot be read.
InvokeKey drawInvokeKey();
std::string toHex(const InvokeKey& key);

class ApplicationBuilder {
 public:
  ApplicationBuilder() : ApplicationBuilder(drawInvokeKey()) {}
  explicit ApplicationBuilder(const InvokeKey& key) : invokeKey_(key) {}

  const InvokeKey& invokeKey() const { return invokeKey_; }
  const std::vector<std::unique_ptr<ServiceGroup>>& groups() const { return groups_; }
  std::vector<std::unique_ptr<ServiceGroup>> takeGroups() { return std::move(groups_); }

 private:
  friend void registerServiceGroup(ApplicationBuilder& builder, std::unique_ptr<ServiceGroup> group);
  InvokeKey invokeKey_;
  std::vector<std::unique_ptr<ServiceGroup>> groups_;
};

// Drops any group already registered under the same name, then appends this one.
void registerServiceGroup(ApplicationBuilder& builder, std::unique_ptr<ServiceGroup> group);

}  // namespace zaro
