// Line readers of the fs group: the memory that open readers hold, counted and real, the
// peak while they are asked for several at once, and the cost of one
// read_text_file_lines_next on a large file. Prints figures; it checks nothing.
//
//   line-readers-bench [MEGABYTES] [READERS] [AT_ONCE]     (defaults: 100, 30 and 8)
//
// MEGABYTES may be a fraction (0.001 is a file of 1,000 bytes). The readers are asked
// AT_ONCE at a time: every call of a round is started before the main loop turns, so
// their files are read side by side.
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ipc/command.h"
#include "services/command_group.h"
#include "services/core_commands.h"

namespace {

namespace fs = std::filesystem;
using namespace zaro;

// Divisor for the printed figures: a binary mebibyte, while the MEGABYTES argument counts decimal
// millions of bytes.
constexpr double MiB = 1024.0 * 1024.0;

// Makes an asynchronous command look synchronous by turning the main loop until the callback has
// filled the result. An answer given inside run skips the loop; one that never comes would block
// here for good.
template <typename Group>
CommandAnswer call(Group& group, const char* name, const std::string& command, const nlohmann::json& args) {
  std::optional<CommandAnswer> out;
  // The call carries a pointer to this request, so it stays on this frame until the answer is in.
  CommandRequest request;
  CommandCall c{name, command, args, &request, CallOrigin{"main", true}};
  group.run(c, [&out](CommandAnswer a) { out = std::move(a); });
  while (!out) g_main_context_iteration(nullptr, TRUE);
  return *out;
}

// One figure of /proc/self/status ("VmRSS", "VmHWM"), in MiB.
double statusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  // The colon makes the match exact. The kernel states these fields in kB and atof stops at the
  // unit, so "VmRSS:  204800 kB" gives 200. A missing field gives 0.
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(prefix, 0) == 0) return std::atof(line.c_str() + prefix.size()) / 1024.0;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 100;
  const int readers = argc > 2 ? std::atoi(argv[2]) : 30;
  // At least 1, because a round of 0 would never advance the count of readers asked and the loop
  // below would not end.
  const int atOnce = std::max(1, argc > 3 ? std::atoi(argv[3]) : 8);
  const long bytes = std::lround(megabytes * 1e6);

  char tmpl[] = "/tmp/zaro-line-bench-XXXXXX";
  const fs::path folder = mkdtemp(tmpl);
  const fs::path file = folder / "lines.txt";
  {
    // The enclosing block closes the stream, so all bytes are written out before the size is read
    // and the readers open the file.
    std::ofstream out(file, std::ios::binary);
    const std::string line(99, 'x');
    // Each line is 99 letters and a newline, so the size rounds up to a multiple of 100: 250 bytes
    // asked for become three lines, 300 bytes.
    for (long written = 0; written < bytes; written += 100) out << line << '\n';
  }
  FileScope scope(std::vector<std::string>{folder.string()});
  // Shared by both groups: readers opened through fs are closed through resources, and their
  // memory is read from this object.
  auto readersHeld = std::make_shared<LineReaders>();
  FsGroup group(&scope, readersHeld);
  CoreCommands core("ZARO Riroza", "com.zaro-radiva.pro", "5.0.0", nullptr, readersHeld);

  std::printf("file: %ld bytes, %d readers asked %d at a time\n", long(fs::file_size(file)), readers, atOnce);
  // Baseline for the resident figures, taken after the file is written and before the first reader
  // is asked for.
  const double before = statusMiB("VmRSS");
  std::vector<std::uint64_t> rids;
  int refused = 0;
  std::string refusal;
  for (int asked = 0; asked < readers;) {
    // The last round may be smaller: 30 readers at 8 a time go as 8, 8, 8 and 6.
    const int round = std::min(atOnce, readers - asked);
    const std::size_t n = std::size_t(round);
    // Both vectors get their full size before the first call and keep it, since callbacks write
    // into answers by index and calls point into requests. The wait below keeps them alive until
    // the whole round is answered.
    std::vector<std::optional<CommandAnswer>> answers(n);
    std::vector<CommandRequest> requests(n);
    for (int i = 0; i < round; ++i) {
      CommandCall c{"fs", "read_text_file_lines", {{"path", file.string()}}, &requests[std::size_t(i)],
                    CallOrigin{"main", true}};
      // The index is captured by value because the answer may come after this iteration has ended,
      // and in another order.
      group.run(c, [&answers, i](CommandAnswer a) { answers[std::size_t(i)] = std::move(a); });
    }
    auto allAnswered = [&answers] {
      return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); });
    };
    while (!allAnswered()) g_main_context_iteration(nullptr, TRUE);
    for (auto& a : answers) {
      // A granted call answers with the reader's id as a JSON number, a refused one with a JSON
      // string. Only the last refusal is kept for the printout.
      if (a->ok) {
        rids.push_back(nlohmann::json::parse(a->body).get<std::uint64_t>());
      } else {
        ++refused;
        refusal = nlohmann::json::parse(a->body).get<std::string>();
      }
    }
    asked += round;
  }
  const double with = statusMiB("VmRSS");
  std::printf("readers open: %zu, refused: %d%s%s\n", rids.size(), refused, refused ? "; " : "", refusal.c_str());
  std::printf("held by the open readers: %.0f MiB counted against the bound, %.0f MiB resident (%.0f before, %.0f with them)\n",
              double(readersHeld->held()) / MiB, with - before, before, with);
  // With no reader open the division would be by zero.
  if (!rids.empty())
    std::printf("per reader: %.1f KiB counted, %.1f KiB resident\n", double(readersHeld->held()) / 1024.0 / double(rids.size()),
                (with - before) * 1024.0 / double(rids.size()));
  // VmHWM is the highest resident size since the process started, so it also catches a peak that
  // was over before the figure is read.
  std::printf("peak while they were asked: %.0f MiB counted, %.0f MiB resident above the start (bound: 1024 MiB)\n",
              double(readersHeld->peak()) / MiB, statusMiB("VmHWM") - before);

  if (!rids.empty()) {
    const int lines = 2000;
    const auto start = std::chrono::steady_clock::now();
    // The answers are not looked at. A file of 1,000 bytes has only 10 lines, so nearly all of
    // these calls would come after its end; the figure needs at least 2,000 lines to mean what it
    // says.
    for (int i = 0; i < lines; ++i) call(group, "fs", "read_text_file_lines_next", {{"rid", rids.front()}});
    // Covers the whole round trip, including building the arguments and waiting on the main loop.
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    std::printf("read_text_file_lines_next: %.1f µs per line (%d lines from the start of the file)\n",
                took.count() / lines, lines);
  }

  int closed = 0;
  for (std::uint64_t rid : rids)
    if (call(core, "resources", "close", {{"rid", rid}}).ok) ++closed;
  // Resident memory may stay above the baseline even when the count falls, as the allocator can
  // keep freed pages.
  std::printf("closed with resources|close: %d; resident memory after: %.0f MiB, counted: %.0f MiB\n", closed,
              statusMiB("VmRSS"), double(readersHeld->held()) / MiB);
  fs::remove_all(folder);
  return 0;
}
