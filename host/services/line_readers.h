#pragma once
// The open line readers of read_text_file_lines, by resource id. A reader keeps its
// file's text once and the offset of its next line, so reading a line copies that line
// only. What the open readers hold together is bounded: a reader that would pass the
// bound is refused. A reader goes when it is read to its end, when its resource is
// closed, and with the page that opened it (a new page load, or the page's web process
// ending).
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/limits.h"
#include "common/result.h"

namespace zaro {

class LineReaders {
 public:
  // What a reader costs besides its text, counted generously so that readers of empty
  // files cannot be opened without end.
  static constexpr std::uint64_t kReaderCost = 4096;

  // By default the open readers together hold at most as much as one file the host reads.
  explicit LineReaders(std::uint64_t bound = kTransferLimit) : bound_(bound) {}
  LineReaders(const LineReaders&) = delete;
  LineReaders& operator=(const LineReaders&) = delete;

  // The current page's number; a reader is opened for the page it was asked by.
  std::uint64_t page() const;

  // A new reader of text, for the given page: its resource id, or the refusal when the
  // open readers would together pass the bound. A reader for a page that has gone
  // since is refused and not kept.
  Result<std::uint64_t> open(std::string text, std::uint64_t page, const std::string& path);

  // The reader's next line, without its line end ("\n" or "\r\n"); nullopt once the text
  // is read to its end, and the reader is gone. An unknown id is refused.
  Result<std::optional<std::string>> next(std::uint64_t rid);

  // Closes the reader; false when no reader has that id.
  bool close(std::uint64_t rid);

  // The page has gone (reloaded, left, or its process ended): every reader goes with it.
  void closeAll();

  // Bytes the open readers hold, as counted against the bound.
  std::uint64_t held() const;

 private:
  struct Reader {
    std::string text;
    std::size_t at = 0;  // start of the next line
  };
  static std::uint64_t cost(const Reader& r) { return r.text.size() + kReaderCost; }

  const std::uint64_t bound_;
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Reader> readers_;
  std::uint64_t held_ = 0;
  std::uint64_t next_ = 1;
  std::uint64_t page_ = 1;
};

// The resource id of a call's arguments ({"rid": n}); 0, which names none, when absent.
std::uint64_t resourceIdArg(const nlohmann::json& args);

// The refusal of a resource id that names no open resource.
std::string invalidResourceText(std::uint64_t rid);

}  // namespace zaro
