#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "app/shell_context.h"
#include "services/command_group.h"
#include "services/text_files.h"

namespace zaro {

namespace {

// A file URL as a local path; any other text unchanged.
std::string localPath(std::string p) {
  if (p.rfind("file://", 0) == 0) {
    g_autofree char* local = g_filename_from_uri(p.c_str(), nullptr, nullptr);
    if (local) return local;
  }
  return p;
}

// A path argument: plain text, or a file URL.
std::optional<std::string> pathArg(const nlohmann::json& args, const char* key = "path") {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return localPath(it->get<std::string>());
}

// Open line readers of read_text_file_lines, by resource id.
struct LineReaders {
  std::mutex mutex;
  std::map<std::uint64_t, std::shared_ptr<std::string>> contents;  // remaining text
  std::uint64_t next = 1;
};

LineReaders& lineReaders() {
  static LineReaders readers;
  return readers;
}

CommandAnswer readDir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir)
    return CommandAnswer::failure("failed to read directory at path: " + path +
                                  " with error: " + systemErrorText(errno));
  nlohmann::json entries = nlohmann::json::array();
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    std::string full = path + "/" + name;
    bool link = ::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (link) ::stat(full.c_str(), &st);
    entries.push_back({{"name", name},
                       {"isDirectory", S_ISDIR(st.st_mode)},
                       {"isFile", S_ISREG(st.st_mode)},
                       {"isSymlink", link}});
  }
  ::closedir(dir);
  return CommandAnswer::value(entries);
}

CommandAnswer makeDir(const std::string& path, const nlohmann::json& options) {
  bool recursive = false;
  unsigned mode = 0777;
  if (options.is_object()) {
    if (auto r = options.find("recursive"); r != options.end() && r->is_boolean()) recursive = r->get<bool>();
    if (auto m = options.find("mode"); m != options.end() && m->is_number_unsigned())
      mode = m->get<unsigned>() & 07777;
  }
  int rc = recursive ? g_mkdir_with_parents(path.c_str(), int(mode)) : ::mkdir(path.c_str(), mode);
  if (rc != 0)
    return CommandAnswer::failure("failed to create directory at path: " + path +
                                  " with error: " + systemErrorText(errno));
  return CommandAnswer::value(nullptr);
}

}  // namespace

void FsGroup::setup(ShellContext& shell) {
  // Paths dropped on the window may be used for the rest of the run.
  shell.addDropListener([this](const std::vector<std::string>& paths) {
    for (const auto& p : paths) scope().allowPath(p);
  });
}

void FsGroup::run(const CommandCall& call, Reply reply) {
  const std::string& cmd = call.command;
  const auto& args = call.args;

  if (cmd == "read_text_file_lines_next") {
    std::uint64_t rid = 0;
    if (args.is_object() && args.contains("rid") && args["rid"].is_number_unsigned())
      rid = args["rid"].get<std::uint64_t>();
    auto& readers = lineReaders();
    std::lock_guard lock(readers.mutex);
    auto it = readers.contents.find(rid);
    if (it == readers.contents.end()) {
      reply(CommandAnswer::failure("resource id " + std::to_string(rid) + " is invalid"));
      return;
    }
    std::string& rest = *it->second;
    if (rest.empty()) {
      readers.contents.erase(it);
      reply(CommandAnswer::value({{"line", nullptr}, {"done", true}}));
      return;
    }
    size_t end = rest.find('\n');
    std::string line = rest.substr(0, end);
    rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    reply(CommandAnswer::value({{"line", line}, {"done", false}}));
    return;
  }

  std::optional<std::string> path;
  std::string body;
  WriteOptions writeOptions;
  if (cmd == "write_text_file") {
    const auto& headers = call.request->headers;
    auto header = [&headers](const char* name) -> const char* {
      auto it = headers.find(name);
      return it == headers.end() ? nullptr : it->second.c_str();
    };
    auto decoded = decodePathHeader(header("path"));
    if (auto* f = std::get_if<ErrorText>(&decoded)) {
      reply(CommandAnswer::failure(f->text));
      return;
    }
    path = localPath(std::move(std::get<std::string>(decoded)));
    writeOptions = parseWriteOptions(header("options"));
    body = call.request->body;
  } else {
    path = pathArg(args);
    if (!path) {
      reply(invalidArgs(call, "path", "missing required key path"));
      return;
    }
  }

  if (auto refusal = scope().check(*path)) {
    reply(CommandAnswer::failure(*refusal));
    return;
  }

  nlohmann::json options = args.is_object() && args.contains("options") ? args["options"] : nlohmann::json();
  std::string p = *path;
  std::function<CommandAnswer()> work;
  if (cmd == "write_text_file") {
    work = [p, body = std::move(body), writeOptions] {
      auto r = writeFileBytes(p, body, writeOptions);
      if (auto* f = std::get_if<ErrorText>(&r)) return CommandAnswer::failure(f->text);
      return CommandAnswer::value(nullptr);
    };
  } else if (cmd == "read_text_file" || cmd == "read_file") {
    work = [p] {
      auto r = readFileBytes(p);
      if (auto* f = std::get_if<ErrorText>(&r)) return CommandAnswer::failure(f->text);
      return CommandAnswer::bytes(std::move(std::get<std::string>(r)));
    };
  } else if (cmd == "read_text_file_lines") {
    work = [p] {
      auto r = readFileBytes(p);
      if (auto* f = std::get_if<ErrorText>(&r)) return CommandAnswer::failure(f->text);
      auto& readers = lineReaders();
      std::lock_guard lock(readers.mutex);
      std::uint64_t rid = readers.next++;
      readers.contents[rid] = std::make_shared<std::string>(std::move(std::get<std::string>(r)));
      return CommandAnswer::value(rid);
    };
  } else if (cmd == "exists") {
    work = [p] {
      struct stat st {};
      return CommandAnswer::value(::stat(p.c_str(), &st) == 0);
    };
  } else if (cmd == "read_dir") {
    work = [p] { return readDir(p); };
  } else if (cmd == "mkdir") {
    work = [p, options] { return makeDir(p, options); };
  } else {
    reply(CommandAnswer::failure("Command plugin:fs|" + cmd + " is not available"));
    return;
  }
  runOffMainThread(std::move(work), std::move(reply));
}

std::unique_ptr<ServiceGroup> makeFsGroup() { return std::make_unique<FsGroup>(); }

}  // namespace zaro
