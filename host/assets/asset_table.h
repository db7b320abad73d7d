#pragma once
// Read-only table of the page's files, compressed, with a perfect-hash lookup.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/perfect_hash.h"

namespace zaro {

struct AssetRecord {
  std::string_view key;  // "/index.html"
  std::uint32_t offset;  // into the blob
  std::uint32_t compressedSize;
  std::uint32_t size;    // uncompressed
};

struct PageDigests {
  std::string_view key;
  const std::string_view* digests;
  std::size_t count;
};

struct AssetTableData {
  std::uint64_t seed;
  const Displacement* disps;
  std::size_t dispCount;
  const AssetRecord* slots;  // slot order
  std::size_t slotCount;
  const unsigned char* blob;
  const std::string_view* scriptDigests;  // one per script file, in key order
  std::size_t scriptDigestCount;
  const PageDigests* pageDigests;
  std::size_t pageDigestCount;
};

class AssetTable {
 public:
  explicit AssetTable(const AssetTableData& data) : data_(&data) {}

  // One hash, one slot, one key comparison.
  const AssetRecord* find(std::string_view key) const;
  // Decompresses a record; nothing if the stored stream is damaged.
  std::optional<std::string> read(const AssetRecord& record) const;
  std::optional<std::string> get(std::string_view key) const;

  // assetScriptDigests followed by the key's own page digests.
  std::vector<std::string> digestsFor(std::string_view key) const;
  std::vector<std::string> scriptDigests() const;
  std::vector<std::string> pageScriptDigests(std::string_view key) const;

  std::vector<std::string_view> keys() const;
  std::size_t size() const { return data_->slotCount; }

 private:
  const AssetTableData* data_;
};

// The table generated from the staged page folder at build time.
const AssetTableData& builtInAssets();

}  // namespace zaro
