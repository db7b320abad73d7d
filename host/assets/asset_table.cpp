/*
 * Finds a file's record by hashing its key to a single slot, then unpacks the record's Brotli
 * stream from a shared blob. Finding and reading are separate steps, so a caller can tell an
 * absent key from a damaged stream. Only a pointer to the table data is held, so that data must
 * outlive the object.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace zaro {

const AssetRecord* AssetTable::find(std::string_view key) const {
  // Both counts are divisors in slotFor, so an empty table has to stop here.
  if (data_->slotCount == 0 || data_->dispCount == 0) return nullptr;
  KeyHash h = hashKey(key, data_->seed);
  const AssetRecord& rec = data_->slots[slotFor(h, data_->disps, data_->dispCount, data_->slotCount)];
  // A key that is not in the table also hashes to some slot, so only this comparison proves a
  // match.
  return rec.key == key ? &rec : nullptr;
}

std::optional<std::string> AssetTable::read(const AssetRecord& record) const {
  std::string out(record.size, '\0');
  size_t decoded = out.size();
  auto* dst = reinterpret_cast<uint8_t*>(out.data());
  // decoded goes in as the buffer's capacity and comes out as the bytes written; a stream that
  // ends short of the recorded size is rejected too.
  if (BrotliDecoderDecompress(record.compressedSize, data_->blob + record.offset, &decoded, dst) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != record.size) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const AssetRecord* rec = find(key);
  if (!rec) return std::nullopt;
  return read(*rec);
}

std::vector<std::string> AssetTable::scriptDigests() const {
  return {data_->scriptDigests, data_->scriptDigests + data_->scriptDigestCount};
}

std::vector<std::string> AssetTable::pageScriptDigests(std::string_view key) const {
  for (std::size_t i = 0; i < data_->pageDigestCount; ++i) {
    const PageDigests& p = data_->pageDigests[i];
    if (p.key == key) return {p.digests, p.digests + p.count};
  }
  return {};
}

// Digests present in both lists stay doubled here; addSources drops the repeats.
std::vector<std::string> AssetTable::digestsFor(std::string_view key) const {
  auto out = scriptDigests();
  auto page = pageScriptDigests(key);
  out.insert(out.end(), page.begin(), page.end());
  return out;
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> out;
  // Slots lie in hash order, hence the sort below.
  for (std::size_t i = 0; i < data_->slotCount; ++i) out.push_back(data_->slots[i].key);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zaro
