/* The floor for the start-up benchmark: one GTK 3 window of 1280x720 with one
 * WebKitGTK web view and the host's cost-bearing settings (no hardware acceleration,
 * document-browser cache model, a persistent data manager in the user's data folder),
 * showing a trivial page. Prints "zaro-test: load-finished <epoch ms>" on stderr like
 * the test host's --report-load and quits when the window closes.
 *   bare-window [--hardware-acceleration never|always|on-demand] [--cache-model document-browser|viewer|browser]
 * Built by bench/startup.sh; not part of the program. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  fprintf(stderr, "zaro-test: load-finished %lld\n", (long long)(g_get_real_time() / 1000));
  fflush(stderr);
}

int main(int argc, char **argv) {
  const char *acceleration = "never";
  const char *cache_model = "document-browser";
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && strcmp(argv[i], "--hardware-acceleration") == 0) {
      acceleration = argv[++i];
    } else if (i + 1 < argc && strcmp(argv[i], "--cache-model") == 0) {
      cache_model = argv[++i];
    } else {
      fprintf(stderr, "bare-window: unknown argument: %s\n", argv[i]);
      return 2;
    }
  }
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "bare-window: no display\n");
    return 1;
  }

  char *data = g_build_filename(g_get_user_data_dir(), "zaro-bare-window", NULL);
  char *cache = g_build_filename(g_get_user_cache_dir(), "zaro-bare-window", NULL);
  WebKitWebsiteDataManager *manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_set_cache_model(context, strcmp(cache_model, "browser") == 0  ? WEBKIT_CACHE_MODEL_WEB_BROWSER
                                              : strcmp(cache_model, "viewer") == 0 ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
                                                                                   : WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  const char *const languages[] = {"pt-BR", NULL};
  webkit_web_context_set_preferred_languages(context, languages);

  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(
      settings, strcmp(acceleration, "always") == 0      ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                : strcmp(acceleration, "on-demand") == 0 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND
                                                         : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"UTF-8\"><title>bare</title></head>"
                            "<body><p>Olá</p></body></html>",
                            NULL);
  gtk_main();

  g_object_unref(settings);
  g_object_unref(context);
  g_object_unref(manager);
  g_free(cache);
  g_free(data);
  return 0;
}
