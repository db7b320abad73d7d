// Line readers of the fs group: the cost of one read_text_file_lines_next on a large file,
// and the memory that open readers hold. Prints figures; it checks nothing.
//
//   line-readers-bench [MEGABYTES] [READERS]     (defaults: 100 and 30)
#include <glib.h>
#include <unistd.h>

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

template <typename Group>
CommandAnswer call(Group& group, const char* name, const std::string& command, const nlohmann::json& args) {
  std::optional<CommandAnswer> out;
  CommandRequest request;
  CommandCall c{name, command, args, &request, CallOrigin{"main", true}};
  group.run(c, [&out](CommandAnswer a) { out = std::move(a); });
  while (!out) g_main_context_iteration(nullptr, TRUE);
  return *out;
}

// Resident memory of this process, in MiB.
double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
  const int readers = argc > 2 ? std::atoi(argv[2]) : 30;

  char tmpl[] = "/tmp/zaro-line-bench-XXXXXX";
  const fs::path folder = mkdtemp(tmpl);
  const fs::path file = folder / "lines.txt";
  {
    std::ofstream out(file, std::ios::binary);
    const std::string line(99, 'x');
    for (long written = 0; written < megabytes * 1000000; written += 100) out << line << '\n';
  }
  FileScope scope(std::vector<std::string>{folder.string()});
  auto readersHeld = std::make_shared<LineReaders>();
  FsGroup group(&scope, readersHeld);
  CoreCommands core("ZARO Riroza", "com.zaro-radiva.pro", "5.0.0", nullptr, readersHeld);

  std::printf("file: %ld MB, %d readers\n", megabytes, readers);
  const double before = residentMiB();
  std::vector<std::uint64_t> rids;
  int refused = 0;
  std::string refusal;
  for (int i = 0; i < readers; ++i) {
    CommandAnswer a = call(group, "fs", "read_text_file_lines", {{"path", file.string()}});
    if (a.ok) {
      rids.push_back(nlohmann::json::parse(a.body).get<std::uint64_t>());
    } else {
      ++refused;
      refusal = nlohmann::json::parse(a.body).get<std::string>();
    }
  }
  std::printf("readers open: %zu, refused: %d%s%s\n", rids.size(), refused, refused ? "; " : "", refusal.c_str());
  std::printf("resident memory with the readers open: %.0f MiB (%.0f MiB before)\n", residentMiB(), before);

  if (!rids.empty()) {
    const int lines = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i) call(group, "fs", "read_text_file_lines_next", {{"rid", rids.front()}});
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    std::printf("read_text_file_lines_next: %.1f µs per line (%d lines from the start of the file)\n",
                took.count() / lines, lines);
  }

  int closed = 0;
  for (std::uint64_t rid : rids)
    if (call(core, "resources", "close", {{"rid", rid}}).ok) ++closed;
  std::printf("closed with resources|close: %d; resident memory after: %.0f MiB\n", closed, residentMiB());
  fs::remove_all(folder);
  return 0;
}
