/*
 * Serves the page's message boxes and file pickers. A command's JSON arguments are turned into a
 * request for the dialog service, and the reply moves into a callback that answers once the user
 * has chosen. Picked paths are entered in the file scope before the page learns of them, so it can
 * use them straight away. Either setup or the test constructor must supply the service and the
 * scope before run is called.
 */
#include <gtk/gtk.h>

#include "app/shell_context.h"
#include "bridge/host_bridge_script.h"
#include "services/command_group.h"

namespace zaro {

namespace {

// Missing and wrongly typed values look the same to the caller: both give nullopt, so {"title": 5}
// ends up with the default title.
std::optional<std::string> optionalText(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Only a JSON boolean counts; 1 or "true" gives the fallback.
bool flag(const nlohmann::json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Lenient by entry: a filter that is not an object is skipped, and extensions that are not texts
// are dropped. An object with no usable fields still yields an empty filter.
std::vector<FileFilter> filters(const nlohmann::json& o) {
  std::vector<FileFilter> out;
  auto it = o.find("filters");
  if (it == o.end() || !it->is_array()) return out;
  for (const auto& f : *it) {
    if (!f.is_object()) continue;
    FileFilter filter;
    if (auto n = f.find("name"); n != f.end() && n->is_string()) filter.name = n->get<std::string>();
    if (auto e = f.find("extensions"); e != f.end() && e->is_array())
      for (const auto& ext : *e)
        if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
    out.push_back(std::move(filter));
  }
  return out;
}

}  // namespace

DialogGroup::DialogGroup(std::unique_ptr<DialogService> dialogs, FileScope* scope,
                         std::string applicationName)
    : dialogs_(std::move(dialogs)), scope_(scope), applicationName_(std::move(applicationName)) {}

std::string DialogGroup::initScript() const { return dialogInitScript(); }

// Keeps a pointer into the shell, whose file scope must outlive this group and any dialog still
// open.
void DialogGroup::setup(ShellContext& shell) {
  applicationName_ = shell.context.product.applicationName;
  scope_ = &shell.fileScope;
  // An answers file replaces the native dialogs with scripted ones, so a test run needs no user.
  if (!shell.testHooks.dialogAnswersFile.empty())
    dialogs_ = makeScriptedDialogService(shell.testHooks.dialogAnswersFile);
  else
    dialogs_ = makeNativeDialogService(shell.window);
}

void DialogGroup::run(const CommandCall& call, Reply reply) {
  const auto& args = call.args;
  const std::string& cmd = call.command;

  if (cmd == "message" || cmd == "confirm" || cmd == "ask") {
    auto message = optionalText(args, "message");
    // The message is the only required argument; everything else has a fallback.
    if (!message) {
      reply(invalidArgs(call, "message", "missing required key message"));
      return;
    }
    BoxRequest box;
    box.type = cmd == "message"   ? BoxRequest::Type::Message
               : cmd == "confirm" ? BoxRequest::Type::Confirm
                                  : BoxRequest::Type::Ask;
    box.message = *message;
    // An absent title becomes the application's name, but an empty one given by the page is kept.
    box.title = optionalText(args, "title").value_or(applicationName_);
    box.kind = parseBoxKind(optionalText(args, "kind").value_or("info"));
    auto ok = optionalText(args, "okButtonLabel");
    // A message box has just one button and so takes only the OK label; confirm and ask need both
    // labels settled together.
    if (box.type == BoxRequest::Type::Message) {
      box.okLabel = ok.value_or("");
    } else {
      resolveConfirmLabels(box, ok, optionalText(args, "cancelButtonLabel"));
    }
    bool isMessage = box.type == BoxRequest::Type::Message;
    // The reply is moved out here, so nothing after this call may use it, and run must return.
    // Wrapping it first means that a failure while building the answer still reaches the page as a
    // refusal.
    dialogs_->showBox(box, [reply = SureReply(std::move(reply)), isMessage](bool yes) mutable {
      // A message box has no choice to report and answers null; confirm and ask answer true or
      // false.
      auto chosen = [&] { return CommandAnswer::value(isMessage ? nlohmann::json() : nlohmann::json(yes)); };
      reply.answer(reply.answerOf(chosen));
    });
    return;
  }

  if (cmd == "save" || cmd == "open") {
    nlohmann::json o =
        args.is_object() && args.contains("options") ? args["options"] : nlohmann::json::object();
    // Covers options sent as null or another non-object: they count as no options at all.
    if (!o.is_object()) o = nlohmann::json::object();
    FileDialogRequest r;
    r.save = cmd == "save";
    r.title = optionalText(o, "title").value_or("");
    r.filters = filters(o);
    r.defaultPath = optionalText(o, "defaultPath");
    // Both flags apply to opening only. A save asking for multiple has it turned off, so its
    // answer is one path and not a list.
    r.multiple = !r.save && flag(o, "multiple", false);
    r.directory = !r.save && flag(o, "directory", false);
    r.canCreateDirectories = flag(o, "canCreateDirectories", true);
    bool recursive = flag(o, "recursive", false);
    // Copied to a local so that the callback captures the scope pointer and not the group itself.
    FileScope* scope = scope_;
    // answered from a GTK signal handler, which nothing may leave
    dialogs_->showFileDialog(r, [reply = SureReply(std::move(reply)), r, recursive,
                                 scope](std::vector<std::string> paths) mutable {
      auto picked = [&]() -> CommandAnswer {
        // No paths means that nothing was picked; it is answered as null, not as a failure, and
        // paths.front() below relies on this check.
        if (paths.empty()) return CommandAnswer::value(nullptr);
        // the picked paths may be used for the rest of the run
        for (const auto& p : paths) {
          // Recursive matters only for folders: it is passed on to the scope with each one, while
          // a picked file is allowed by its own path.
          if (r.directory)
            scope->allowFolder(p, recursive);
          else
            scope->allowPath(p);
        }
        // The shape follows the request, not the number picked: one file gives ["a"] with multiple
        // set and "a" without.
        return r.multiple ? CommandAnswer::value(paths) : CommandAnswer::value(paths.front());
      };
      reply.answer(reply.answerOf(picked));
    });
    return;
  }

  reply(CommandAnswer::failure("Command plugin:dialog|" + cmd + " is not available"));
}

std::unique_ptr<ServiceGroup> makeDialogGroup() { return std::make_unique<DialogGroup>(); }

}  // namespace zaro
