#pragma once
// The open line readers of read_text_file_lines, by resource id. A reader keeps its
// file's text once and the offset of its next line, so reading a line copies that line
// only. What the open readers hold together is bounded, and so is what the files being
// read for them take: room for a file is taken before it is read, and a reader that would
// pass the bound is refused before its file is read. A reader goes when it is read to its end, when its resource is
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

  // Room taken for one reader's text before its file is read, so that files read side by
  // side never hold more than the bound together. Given back when it goes, unless the
  // reader it was taken for keeps it.
  class Room {
   public:
    Room(Room&& other) noexcept;
    Room& operator=(Room&&) = delete;
    ~Room();
    // Room for a text of `bytes` bytes instead of what it held: the refusal when the open
    // readers and the reads under way would pass the bound, or when the page has gone.
    std::optional<ErrorText> resize(std::uint64_t bytes);

   private:
    friend class LineReaders;
    Room(LineReaders* readers, std::uint64_t page, std::string path)
        : readers_(readers), page_(page), path_(std::move(path)) {}
    LineReaders* readers_;
    std::uint64_t page_;
    std::string path_;
    std::uint64_t taken_ = 0;  // counted against the bound, the reader's cost included
  };

  // The current page's number; a reader is opened for the page it was asked by.
  std::uint64_t page() const;

  // An empty room for a reader of the file at path, for the given page.
  Room room(std::uint64_t page, std::string path);

  // A new reader of text in the room taken for it: its resource id, or the refusal when the
  // page has gone since (the reader is not kept). It is counted as what it holds: the
  // text's whole buffer and its own cost.
  Result<std::uint64_t> open(Room room, std::string text);
  // The same, taking the room for text first.
  Result<std::uint64_t> open(std::string text, std::uint64_t page, const std::string& path);

  // The reader's next line, without its line end ("\n" or "\r\n"); nullopt once the text
  // is read to its end, and the reader is gone. An unknown id is refused.
  Result<std::optional<std::string>> next(std::uint64_t rid);

  // Closes the reader; false when no reader has that id.
  bool close(std::uint64_t rid);

  // The page has gone (reloaded, left, or its process ended): every reader goes with it.
  // Rooms taken for reads under way stay counted until they go.
  void closeAll();

  // Bytes counted against the bound: what the open readers hold and the rooms taken.
  std::uint64_t held() const;
  // The most that was ever counted at once.
  std::uint64_t peak() const;

 private:
  struct Reader {
    std::string text;
    std::size_t at = 0;    // start of the next line
    std::uint64_t cost = 0;  // as counted when it opened
  };
  std::optional<ErrorText> refusal(const std::string& path) const;
  void count(std::uint64_t adds);

  const std::uint64_t bound_;
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Reader> readers_;
  std::uint64_t held_ = 0;  // the open readers' and the rooms' together
  std::uint64_t peak_ = 0;
  std::uint64_t next_ = 1;
  std::uint64_t page_ = 1;
};

// The resource id of a call's arguments ({"rid": n}); 0, which names none, when absent.
std::uint64_t resourceIdArg(const nlohmann::json& args);

// The refusal of a resource id that names no open resource.
std::string invalidResourceText(std::uint64_t rid);

}  // namespace zaro
