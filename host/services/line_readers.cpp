#include "services/line_readers.h"

#include "common/display_name.h"

namespace zaro {

namespace {

// "1 GiB", "64 MiB" or "1000 bytes"
std::string sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t MiB = std::uint64_t(1) << 20;
  if (bytes >= 1024 * MiB && bytes % (1024 * MiB) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::uint64_t resourceIdArg(const nlohmann::json& args) {
  if (!args.is_object()) return 0;
  auto it = args.find("rid");
  return it != args.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::string invalidResourceText(std::uint64_t rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

std::uint64_t LineReaders::page() const {
  std::lock_guard lock(mutex_);
  return page_;
}

Result<std::uint64_t> LineReaders::open(std::string text, std::uint64_t page, const std::string& path) {
  std::lock_guard lock(mutex_);
  if (page != page_) return ErrorText{"the page that opened the reader has gone"};
  const std::uint64_t adds = text.size() + kReaderCost;
  if (adds > bound_ - std::min(held_, bound_))
    return ErrorText{"failed to read file as text at path: " + displayName(path) +
                     " with error: os leitores de linhas abertos passariam de " + sizeText(bound_) +
                     " juntos, o limite do programa"};
  const std::uint64_t rid = next_++;
  Reader& r = readers_[rid];
  r.text = std::move(text);
  held_ += adds;
  return rid;
}

Result<std::optional<std::string>> LineReaders::next(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = readers_.find(rid);
  if (it == readers_.end()) return ErrorText{invalidResourceText(rid)};
  Reader& r = it->second;
  if (r.at >= r.text.size()) {
    held_ -= cost(r);
    readers_.erase(it);
    return std::optional<std::string>();
  }
  std::size_t end = r.text.find('\n', r.at);
  if (end == std::string::npos) end = r.text.size();
  std::size_t length = end - r.at;
  if (length > 0 && r.text[end - 1] == '\r') --length;
  std::optional<std::string> line(std::in_place, r.text, r.at, length);
  r.at = end + 1;
  return line;
}

bool LineReaders::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = readers_.find(rid);
  if (it == readers_.end()) return false;
  held_ -= cost(it->second);
  readers_.erase(it);
  return true;
}

void LineReaders::closeAll() {
  std::map<std::uint64_t, Reader> gone;
  {
    std::lock_guard lock(mutex_);
    gone.swap(readers_);
    held_ = 0;
    ++page_;
  }
  // the texts are freed here, outside the lock
}

std::uint64_t LineReaders::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

}  // namespace zaro
