/*
 * Fills the invoke key with random bytes, writes keys as hexadecimal text and keeps a builder's
 * groups unique by name.
 */
#include "app/application_builder.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/failure.h"

namespace zaro {

InvokeKey drawInvokeKey() {
  InvokeKey key{};
  std::size_t got = 0;
  while (got < key.size()) {
    // getrandom may return fewer bytes than asked, so each pass continues at got; an interrupted
    // call is simply repeated.
    ssize_t n = getrandom(key.data() + got, key.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure(std::string("cannot read the system random source: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return key;
}

std::string toHex(const InvokeKey& key) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : key) {
    // High half first, always two digits: 0x0a gives "0a", and 16 bytes give 32 characters.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

void registerServiceGroup(ApplicationBuilder& builder, std::unique_ptr<ServiceGroup> group) {
  const std::string name = group->name();
  auto& groups = builder.groups_;
  // Erasing before appending moves a replaced name to the end: dialog, fs and then a new dialog
  // leave fs, dialog.
  groups.erase(std::remove_if(groups.begin(), groups.end(), [&](const auto& g) { return g->name() == name; }),
               groups.end());
  groups.push_back(std::move(group));
}

}  // namespace zaro
