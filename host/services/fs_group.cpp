#include <gio/gio.h>

#include "app/shell_context.h"
#include "services/command_group.h"
#include "services/local_files.h"

namespace zaro {

namespace {

// A file URL as a local path (its escapes decoded); any other text unchanged.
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

}  // namespace

FsGroup::FsGroup(FileScope* scope, std::shared_ptr<LineReaders> readers)
    : scope_(scope), readers_(readers ? std::move(readers) : std::make_shared<LineReaders>()) {}

void FsGroup::setup(ShellContext& shell) {
  scope_ = &shell.fileScope;
  readers_ = shell.lineReaders;
  // Paths dropped on the window may be used for the rest of the run.
  shell.addDropListener([this](const std::vector<std::string>& paths) {
    for (const auto& p : paths) scope_->allowPath(p);
  });
}

void FsGroup::run(const CommandCall& call, Reply reply) {
  const std::string& cmd = call.command;
  const auto& args = call.args;

  if (cmd == "read_text_file_lines_next") {
    auto next = readers_->next(resourceIdArg(args));
    if (auto* e = std::get_if<ErrorText>(&next)) {
      reply(CommandAnswer::failure(e->text));
      return;
    }
    auto& line = std::get<std::optional<std::string>>(next);
    if (!line)
      reply(CommandAnswer::value({{"line", nullptr}, {"done", true}}));
    else
      reply(CommandAnswer::value({{"line", std::move(*line)}, {"done", false}}));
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
    if (auto* e = std::get_if<ErrorText>(&decoded)) {
      reply(CommandAnswer::failure(e->text));
      return;
    }
    // decoded once: a file URL in the header is no address to decode again
    path = std::move(std::get<std::string>(decoded));
    writeOptions = parseWriteOptions(header("options"));
    body = std::move(call.request->body);  // the text, possibly many megabytes: moved, never copied
  } else {
    path = pathArg(args);
    if (!path) {
      reply(invalidArgs(call, "path", "missing required key path"));
      return;
    }
  }

  // a file URL's escapes may stand for any bytes: the decoded path must be text
  if (!g_utf8_validate(path->data(), gssize(path->size()), nullptr)) {
    reply(CommandAnswer::failure("path is not a valid UTF-8"));
    return;
  }
  auto scoped = scope_->resolve(*path);
  if (auto* refusal = std::get_if<ErrorText>(&scoped)) {
    reply(CommandAnswer::failure(refusal->text));
    return;
  }
  ScopedPath p = std::move(std::get<ScopedPath>(scoped));
  nlohmann::json options = args.is_object() && args.contains("options") ? args["options"] : nlohmann::json();
  auto answer = [](auto result, auto value) {
    if (auto* e = std::get_if<ErrorText>(&result)) return CommandAnswer::failure(e->text);
    return value(std::move(std::get<0>(result)));
  };
  std::function<CommandAnswer()> work;
  if (cmd == "write_text_file") {
    work = [p, body = std::move(body), writeOptions, answer]() mutable {
      auto written = writeFileBytes(p, body, writeOptions);
      std::string().swap(body);  // the text is no longer needed
      return answer(std::move(written), [](Done) { return CommandAnswer::value(nullptr); });
    };
  } else if (cmd == "read_text_file" || cmd == "read_file") {
    work = [p, answer] {
      return answer(readFileBytes(p), [](std::string bytes) { return CommandAnswer::bytes(std::move(bytes)); });
    };
  } else if (cmd == "read_text_file_lines") {
    // the reader belongs to the page that asks for it now, not to one loaded meanwhile
    work = [p, answer, readers = readers_, page = readers_->page()] {
      // room for the file is taken before it is read, and given back if the read fails
      LineReaders::Room room = readers->room(page, p.given);
      auto read = readFileBytes(p, kTransferLimit, [&room](std::uint64_t bytes) { return room.resize(bytes); });
      return answer(std::move(read), [&](std::string text) {
        auto rid = readers->open(std::move(room), std::move(text));
        if (auto* e = std::get_if<ErrorText>(&rid)) return CommandAnswer::failure(e->text);
        return CommandAnswer::value(std::get<std::uint64_t>(rid));
      });
    };
  } else if (cmd == "exists") {
    work = [p] { return CommandAnswer::value(pathExists(p)); };
  } else if (cmd == "read_dir") {
    work = [p, answer] {
      return answer(listFolder(p), [](std::vector<FolderEntry> list) {
        nlohmann::json entries = nlohmann::json::array();
        for (const auto& e : list)
          entries.push_back({{"name", e.name},
                             {"isDirectory", e.isDirectory},
                             {"isFile", e.isFile},
                             {"isSymlink", e.isSymlink}});
        return CommandAnswer::value(entries);
      });
    };
  } else if (cmd == "mkdir") {
    // a mode in the options is ignored, as for files
    bool recursive = false;
    if (options.is_object()) {
      if (auto r = options.find("recursive"); r != options.end() && r->is_boolean()) recursive = r->get<bool>();
    }
    work = [p, recursive, answer] {
      return answer(makeFolder(p, recursive), [](Done) { return CommandAnswer::value(nullptr); });
    };
  } else {
    reply(CommandAnswer::failure("Command plugin:fs|" + cmd + " is not available"));
    return;
  }
  runOffMainThread(std::move(work), std::move(reply));
}

std::unique_ptr<ServiceGroup> makeFsGroup() { return std::make_unique<FsGroup>(); }

}  // namespace zaro
