/*
 * Builds a table layout in which each of n distinct keys gets its own slot among exactly n. Keys
 * are grouped into buckets by one part of their hash, and each bucket searches for a displacement
 * pair that sends its members to free slots; if one bucket fails, everything restarts with the
 * next seed. Lookups must use the seed and displacements of the same build, through the same
 * hashKey and slotFor.
 */
#include "assets/perfect_hash.h"

#include <algorithm>
#include <set>

namespace zaro {

namespace {

// Each step is reversible, so different inputs keep different outputs.
std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

constexpr std::size_t kKeysPerBucket = 5;

bool tryBuild(const std::vector<std::string>& keys, std::uint64_t seed, PerfectHash& out) {
  const std::size_t n = keys.size();
  // Rounds up: 11 keys give 3 buckets, and one key still gives 1.
  const std::size_t bucketCount = (n + kKeysPerBucket - 1) / kKeysPerBucket;
  std::vector<KeyHash> hashes;
  hashes.reserve(n);
  for (const auto& k : keys) hashes.push_back(hashKey(k, seed));

  std::vector<std::vector<std::size_t>> buckets(bucketCount);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucketCount].push_back(i);
  std::vector<std::size_t> order(bucketCount);
  for (std::size_t i = 0; i < bucketCount; ++i) order[i] = i;
  // The fullest buckets go first, while many slots are free, because their members must all fit at
  // once. The stable sort keeps the layout the same from run to run.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<Displacement> disps(bucketCount, Displacement{0, 0});
  std::vector<bool> taken(n, false);
  std::vector<std::uint32_t> slotOfKey(n, 0);
  std::vector<std::uint32_t> trial;
  for (std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        Displacement d{d1, d2};
        trial.clear();
        bool ok = true;
        for (std::size_t k : members) {
          // With a count of 1, g % 1 is 0, so slotFor uses the trial pair whatever the key's
          // bucket.
          std::uint32_t slot = slotFor(hashes[k], &d, 1, n);
          // taken is marked only once the whole bucket fits, so clashes between its own members
          // must be found in trial.
          if (taken[slot] || std::find(trial.begin(), trial.end(), slot) != trial.end()) {
            ok = false;
            break;
          }
          trial.push_back(slot);
        }
        if (!ok) continue;
        for (std::size_t i = 0; i < members.size(); ++i) {
          taken[trial[i]] = true;
          slotOfKey[members[i]] = trial[i];
        }
        disps[b] = d;
        placed = true;
      }
    }
    // out is still untouched at this point, so the caller can retry with another seed.
    if (!placed) return false;
  }
  out.seed = seed;
  out.disps = std::move(disps);
  out.slotOfKey = std::move(slotOfKey);
  return true;
}

}  // namespace

KeyHash hashKey(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  h = mix64(h);
  std::uint64_t second = mix64(h ^ 0x9e3779b97f4a7c15ULL);
  return {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(h),
          static_cast<std::uint32_t>(second)};
}

std::optional<PerfectHash> buildPerfectHash(const std::vector<std::string>& keys) {
  if (keys.empty()) return std::nullopt;
  if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) return std::nullopt;
  PerfectHash out;
  // Seeds are tried in a fixed order, so the same key list gives the same result.
  for (std::uint64_t seed = 0x5a41524f; seed < 0x5a41524f + 10000; ++seed) {
    if (tryBuild(keys, seed, out)) return out;
  }
  return std::nullopt;
}

}  // namespace zaro
