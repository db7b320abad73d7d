/*
 * Hands out the lines of texts held in memory one at a time, while keeping the total held under
 * one bound. A Room reserves space before a file is read, open() turns it into a numbered reader,
 * next() walks the text, and the space is returned at the end of the text, on close() or by
 * closeAll(). The counters, the page number and the readers are shared under one mutex.
 */
#include "services/line_readers.h"

#include <algorithm>
#include <utility>

#include "common/display_name.h"

namespace zaro {

namespace {

const char* const kPageGone = "the page that opened the reader has gone";

// "1 GiB", "64 MiB" or "1000 bytes"
std::string sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t MiB = std::uint64_t(1) << 20;
  // Only whole multiples use the larger unit: 1536 MiB stays "1536 MiB".
  if (bytes >= 1024 * MiB && bytes % (1024 * MiB) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::uint64_t resourceIdArg(const nlohmann::json& args) {
  if (!args.is_object()) return 0;
  auto it = args.find("rid");
  // A missing, negative or fractional id becomes 0.
  return it != args.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::string invalidResourceText(std::uint64_t rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

LineReaders::Room::Room(Room&& other) noexcept
    : readers_(other.readers_), page_(other.page_), path_(std::move(other.path_)),
      taken_(std::exchange(other.taken_, 0)) {}

LineReaders::Room::~Room() {
  if (taken_ == 0) return;
  std::lock_guard lock(readers_->mutex_);
  readers_->held_ -= taken_;
}

std::optional<ErrorText> LineReaders::Room::resize(std::uint64_t bytes) {
  std::lock_guard lock(readers_->mutex_);
  if (page_ != readers_->page_) return ErrorText{kPageGone};
  // Tested before the addition below, so that a huge size can't wrap around.
  if (bytes > readers_->bound_) return readers_->refusal(path_);
  const std::uint64_t wanted = bytes + kReaderCost;
  if (wanted > taken_) {
    const std::uint64_t adds = wanted - taken_;
    // std::min keeps the unsigned subtraction from wrapping when held_ exceeds bound_. With a
    // bound of 100, 90 held and 30 of it ours, growing to 50 adds 20 where 10 is free: refused,
    // and the room keeps its 30.
    if (adds > readers_->bound_ - std::min(readers_->held_, readers_->bound_)) return readers_->refusal(path_);
    readers_->count(adds);
  } else {
    readers_->held_ -= taken_ - wanted;
  }
  taken_ = wanted;
  return std::nullopt;
}

// Always holds a value, so open() may dereference it. Called with the mutex held, so it must not
// lock.
std::optional<ErrorText> LineReaders::refusal(const std::string& path) const {
  return ErrorText{"failed to read file as text at path: " + displayName(path) +
                   " with error: os leitores de linhas abertos passariam de " + sizeText(bound_) +
                   " juntos, o limite do programa"};
}

// The caller must hold the mutex.
void LineReaders::count(std::uint64_t adds) {
  held_ += adds;
  peak_ = std::max(peak_, held_);
}

std::uint64_t LineReaders::page() const {
  std::lock_guard lock(mutex_);
  return page_;
}

LineReaders::Room LineReaders::room(std::uint64_t page, std::string path) { return Room(this, page, std::move(path)); }

Result<std::uint64_t> LineReaders::open(Room room, std::string text) {
  std::lock_guard lock(mutex_);
  // the room becomes the reader's count, or is given back
  held_ -= std::exchange(room.taken_, 0);
  if (room.page_ != page_) return ErrorText{kPageGone};
  // Charges the capacity, the memory really held, which may exceed the size reserved; hence the
  // second test against the bound.
  const std::uint64_t cost = text.capacity() + kReaderCost;
  if (cost > bound_ - std::min(held_, bound_)) return *refusal(room.path_);
  const std::uint64_t rid = next_++;
  Reader& r = readers_[rid];
  r.text = std::move(text);
  r.cost = cost;
  // Charged last, so nothing is counted if creating the map entry throws.
  count(cost);
  return rid;
}

Result<std::uint64_t> LineReaders::open(std::string text, std::uint64_t page, const std::string& path) {
  Room r = room(page, path);
  if (auto refused = r.resize(text.size())) return *refused;
  return open(std::move(r), std::move(text));
}

Result<std::optional<std::string>> LineReaders::next(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = readers_.find(rid);
  if (it == readers_.end()) return ErrorText{invalidResourceText(rid)};
  Reader& r = it->second;
  // "a\r\nb\n" gives "a", "b", then the end: a final newline adds no empty line. Reaching the end
  // removes the reader, so asking again reports an invalid id.
  if (r.at >= r.text.size()) {
    held_ -= r.cost;
    readers_.erase(it);
    return std::optional<std::string>();
  }
  std::size_t end = r.text.find('\n', r.at);
  if (end == std::string::npos) end = r.text.size();
  std::size_t length = end - r.at;
  // The length test keeps an empty line from looking at the character before its own start.
  if (length > 0 && r.text[end - 1] == '\r') --length;
  std::optional<std::string> line(std::in_place, r.text, r.at, length);
  r.at = end + 1;
  return line;
}

bool LineReaders::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = readers_.find(rid);
  if (it == readers_.end()) return false;
  held_ -= it->second.cost;
  readers_.erase(it);
  return true;
}

void LineReaders::closeAll() {
  std::map<std::uint64_t, Reader> gone;
  {
    std::lock_guard lock(mutex_);
    gone.swap(readers_);
    for (const auto& [rid, r] : gone) held_ -= r.cost;
    // Rooms taken under the old page number are now refused by resize() and open(), so a read
    // still under way can't leave a reader behind for the next page.
    ++page_;
  }
  // the texts are freed here, outside the lock
}

std::uint64_t LineReaders::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::uint64_t LineReaders::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace zaro
