#pragma once
// Perfect hashing by hash-and-displace: one 64-bit hash of the key picks a bucket,
// the bucket's displacement pair turns the hash into a slot. Lookups never allocate.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zaro {

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

struct KeyHash {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

KeyHash hashKey(std::string_view key, std::uint64_t seed);

inline std::uint32_t slotFor(const KeyHash& h, const Displacement* disps, std::size_t dispCount,
                             std::size_t slotCount) {
  const Displacement& d = disps[h.g % dispCount];
  std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;  // wraps on purpose
  return static_cast<std::uint32_t>(mixed % slotCount);
}

struct PerfectHash {
  std::uint64_t seed = 0;
  std::vector<Displacement> disps;
  std::vector<std::uint32_t> slotOfKey;  // slot of keys[i]
};

// Builds a perfect hash over distinct keys (five keys per bucket on average).
// Returns nothing for an empty key list or duplicate keys.
std::optional<PerfectHash> buildPerfectHash(const std::vector<std::string>& keys);

}  // namespace zaro
