/*
 * Opens links from the page in the desktop's default program. setup() has to come before run(),
 * since it builds the opener_ callback, bound to the main window, that run() calls. run() refuses
 * commands other than open, checks the arguments, puts the link through checkLink and only then
 * calls opener_. Each of these steps that fails answers with its own error and ends the call.
 */
#include <gtk/gtk.h>

#include "app/shell_context.h"
#include "bridge/host_bridge_script.h"
#include "services/command_group.h"
#include "services/link_pattern.h"

namespace zaro {

std::string ShellGroup::initScript() const { return shellInitScript(); }

void ShellGroup::setup(ShellContext& shell) {
  GtkWindow* window = shell.window;
  opener_ = [window](const std::string& link, std::function<void(std::string)> done) {
    // Hands the link to the default handler of its scheme; the program keeps running.
    GError* error = nullptr;
    if (gtk_show_uri_on_window(window, link.c_str(), GDK_CURRENT_TIME, &error)) {
      done("");
    } else {
      done(std::string("failed to open ") + link + ": " + (error ? error->message : "unknown error"));
      g_clear_error(&error);
    }
  };
}

void ShellGroup::run(const CommandCall& call, Reply reply) {
  if (call.command != "open") {
    reply(CommandAnswer::failure("Command plugin:shell|" + call.command + " is not available"));
    return;
  }
  const auto& args = call.args;
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
    reply(invalidArgs(call, "path", "missing required key path"));
    return;
  }
  // Opening with a named program would run a program the page chose.
  if (args.contains("with") && !args["with"].is_null()) {
    reply(invalidArgs(call, "with", "opening with a named program is not allowed"));
    return;
  }
  std::string link = args["path"].get<std::string>();
  if (auto refusal = checkLink(link)) {
    reply(CommandAnswer::failure(*refusal));
    return;
  }
  // The callback holds its own copy of reply, so it does not depend on run() still being active.
  // An empty text means success.
  opener_(link, [reply](std::string error) {
    reply(error.empty() ? CommandAnswer::value(nullptr) : CommandAnswer::failure(error));
  });
}

std::unique_ptr<ServiceGroup> makeShellGroup() { return std::make_unique<ShellGroup>(); }

}  // namespace zaro
