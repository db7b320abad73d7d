/*
 * Answers the few core commands backed by real data: application facts, the WebKit version, window
 * state and the closing of line readers. Every matching branch replies and returns, and whatever
 * matches none falls to the refusal at the end, so a call gets one reply.
 */
#include "services/core_commands.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zaro {

// Wider than what run answers: a group such as "tray" is recognized here, yet its commands all end
// in the refusal.
bool CoreCommands::isCoreGroup(const std::string& group) {
  for (const char* g : {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"})
    if (group == g) return true;
  return false;
}

void CoreCommands::run(const CommandCall& call, Reply reply) const {
  const std::string& g = call.group;
  const std::string& c = call.command;
  if (g == "app") {
    if (c == "name") return reply(CommandAnswer::value(applicationName_));
    if (c == "identifier") return reply(CommandAnswer::value(identifier_));
    if (c == "version") return reply(CommandAnswer::value(version_));
    // Asks the library loaded at run time, so the answer follows the installed WebKit rather than
    // the headers used to build.
    if (c == "shell_version")
      return reply(CommandAnswer::value(std::to_string(webkit_get_major_version()) + "." +
                                        std::to_string(webkit_get_minor_version()) + "." +
                                        std::to_string(webkit_get_micro_version())));
  }
  // Without readers the command falls through to the general refusal; with them, an id that cannot
  // be closed gets the invalid resource text.
  if (g == "resources" && c == "close" && readers_) {
    const std::uint64_t rid = resourceIdArg(call.args);
    if (readers_->close(rid)) return reply(CommandAnswer::value(nullptr));
    return reply(CommandAnswer::failure(invalidResourceText(rid)));
  }
  // GTK is queried directly, so run belongs on the main thread. A null window skips the block.
  if (g == "window" && window_) {
    GtkWindow* w = window_;
    // GTK returns null for a window without a title, and the page gets an empty text instead.
    if (c == "title")
      return reply(CommandAnswer::value(gtk_window_get_title(w) ? gtk_window_get_title(w) : ""));
    if (c == "scale_factor") return reply(CommandAnswer::value(gtk_widget_get_scale_factor(GTK_WIDGET(w))));
    if (c == "is_resizable") return reply(CommandAnswer::value(bool(gtk_window_get_resizable(w))));
    if (c == "is_decorated") return reply(CommandAnswer::value(bool(gtk_window_get_decorated(w))));
    if (c == "is_visible") return reply(CommandAnswer::value(bool(gtk_widget_get_visible(GTK_WIDGET(w)))));
    if (c == "is_maximized") return reply(CommandAnswer::value(bool(gtk_window_is_maximized(w))));
    if (c == "is_focused") return reply(CommandAnswer::value(bool(gtk_window_is_active(w))));
    if (c == "inner_size") {
      // GTK sizes are in logical units; multiplying gives device pixels, so 800 by 600 at scale 2
      // is reported as 1600 by 1200.
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      return reply(
          CommandAnswer::value({{"width", gtk_widget_get_allocated_width(GTK_WIDGET(w)) * scale},
                                {"height", gtk_widget_get_allocated_height(GTK_WIDGET(w)) * scale}}));
    }
  }
  reply(CommandAnswer::failure("Command plugin:" + g + "|" + c + " is not available in this program"));
}

}  // namespace zaro
