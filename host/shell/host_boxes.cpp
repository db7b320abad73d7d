/*
 * Picks the dialog service for the host's own boxes, scripted or native, and can run one box to
 * its answer in a private main loop.
 */
#include "shell/host_boxes.h"

#include <gtk/gtk.h>

#include "shell/application.h"

namespace zaro {

std::unique_ptr<DialogService> makeHostDialogService(const TestHooks& hooks, GtkWindow* owner) {
  if (!hooks.dialogAnswersFile.empty()) return makeScriptedDialogService(hooks.dialogAnswersFile + ".host");
  return makeNativeDialogService(owner);
}

bool showStartupBox(const TestHooks& hooks, const BoxRequest& box) {
  // Unlike gtk_init, this returns when no display can be opened instead of ending the process.
  if (!gtk_init_check(nullptr, nullptr)) return false;
  g_set_prgname("zaro-riroza");
  setDefaultWindowIcon();
  auto boxes = makeHostDialogService(hooks, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  boxes->showBox(box, [loop](bool) { g_main_loop_quit(loop); });
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return true;
}

}  // namespace zaro
