// GTK boxes and file choosers, modal to the main window, answered through their
// "response" signal so the event loop keeps running while they are open.
#include <gtk/gtk.h>

#include "common/caught_failure.h"
#include "services/dialog_service.h"

namespace zaro {

namespace {

// Heap block passed as the signal's user data, owned by the connection and deleted by its destroy
// notify. The response handler moves done out and leaves the field empty; that empty field is how
// the destroy notify knows the answer was already given.
template <typename Fn>
struct Pending {
  Fn done;
};

// Nothing may leave a GTK signal handler: a failure of the answer goes to the standard
// error stream.
template <typename Fn, typename Arg>
void answerFromHandler(Fn& done, Arg&& arg) noexcept {
  // An empty function means the answer was already taken by the response handler, or the caller
  // passed none. Calling it would throw std::bad_function_call.
  if (!done) return;
  try {
    done(std::forward<Arg>(arg));
  } catch (...) {
    (void)caughtNoMemory("answering a dialog");
  }
}

const char* iconName(BoxKind kind) {
  switch (kind) {
    case BoxKind::Warning:
      return "dialog-warning";
    case BoxKind::Error:
      return "dialog-error";
    default:
      return "dialog-information";
  }
}

// Has to sort kinds the same way as iconName, since showBox uses both for one box. A kind without
// a case of its own shows as information in both.
GtkMessageType messageType(BoxKind kind) {
  switch (kind) {
    case BoxKind::Warning:
      return GTK_MESSAGE_WARNING;
    case BoxKind::Error:
      return GTK_MESSAGE_ERROR;
    default:
      return GTK_MESSAGE_INFO;
  }
}

// Both methods return once the dialog is shown; the answer arrives later through done, from the
// event loop. Whatever done captures must therefore outlive the call that opened the dialog.
class NativeDialogService final : public DialogService {
 public:
  explicit NativeDialogService(GtkWindow* owner) : owner_(owner) {}

  void showBox(const BoxRequest& box, std::function<void(bool)> done) override {
    // The message is passed through "%s" because this parameter is a printf format: a text such as
    // "50% de desconto" would otherwise be read as conversion directives. DESTROY_WITH_PARENT ends
    // the box with its owner, the case the destroy notify below answers.
    GtkWidget* d =
        gtk_message_dialog_new(owner_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               messageType(box.kind), GTK_BUTTONS_NONE, "%s", box.message.c_str());
    gtk_window_set_title(GTK_WINDOW(d), box.title.c_str());
    // in the order GTK's own button sets use: the other button first
    BoxButtons buttons = boxButtons(box);
    // With an empty second label the box has one button, and leaving it by Escape still answers
    // false.
    if (!buttons.no.empty()) gtk_dialog_add_button(GTK_DIALOG(d), buttons.no.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(d), buttons.yes.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    // GtkMessageDialog shows no symbol since GTK 3.12 unless an image is set explicitly.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* image = gtk_image_new_from_icon_name(iconName(box.kind), GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(d), image);
    gtk_widget_show(image);
    G_GNUC_END_IGNORE_DEPRECATIONS

    auto* pending = new Pending<std::function<void(bool)>>{std::move(done)};
    // The destroy notify runs on both ways out. After a response it finds done empty and only
    // frees pending; when the box goes without a response it answers false first, so the caller is
    // not left waiting.
    g_signal_connect_data(
        d, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer p) {
          auto* pending = static_cast<Pending<std::function<void(bool)>>*>(p);
          // Escape and the close box give GTK_RESPONSE_DELETE_EVENT: only OK means yes.
          bool yes = response == GTK_RESPONSE_OK;
          auto done = std::move(pending->done);
          // A moved-from std::function is not guaranteed to be empty. Without this line the
          // destroy notify could answer a second time, with false after a yes.
          pending->done = nullptr;
          // The box goes before the answer runs, so an answer that opens another dialog does not
          // stack it on this one. Destroying it drops the handler that owns pending, so only the
          // local done is used from here on.
          gtk_widget_destroy(GTK_WIDGET(dialog));
          answerFromHandler(done, yes);
        }),
        pending,
        [](gpointer p, GClosure*) {
          auto* pending = static_cast<Pending<std::function<void(bool)>>*>(p);
          answerFromHandler(pending->done, false);  // destroyed with its owner
          delete pending;
        },
        GConnectFlags(0));
    gtk_widget_show(d);
  }

  void showFileDialog(const FileDialogRequest& r,
                      std::function<void(std::vector<std::string>)> done) override {
    // Save wins when both save and directory are set. The default title and the accept label look
    // at save alone, so choosing a folder also reads "Abrir".
    GtkFileChooserAction action = r.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : r.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = !r.title.empty() ? r.title.c_str() : r.save ? "Salvar" : "Abrir";
    GtkFileChooserNative* fc =
        gtk_file_chooser_native_new(title, owner_, action, r.save ? "_Salvar" : "_Abrir", "_Cancelar");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(fc);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(fc), TRUE);
    // A save has one target, so multiple is ignored for it.
    gtk_file_chooser_set_select_multiple(chooser, !r.save && r.multiple);
    gtk_file_chooser_set_create_folders(chooser, r.canCreateDirectories);
    if (r.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // One filter becomes one entry of the chooser's list, and a file matching one of its patterns
    // is shown: extensions "png" and "jpg" give "*.png" and "*.jpg". The chooser takes ownership
    // of the filter, so it is not released here.
    for (const auto& f : r.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& ext : f.extensions) {
        std::string pattern = "*." + ext;
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
    // The default path picks one of three starts. A missing or relative one starts in documents,
    // and "nota.pdf" is then only proposed as the name when saving. An existing absolute folder is
    // opened itself. Another absolute path is split: "/tmp/a/nota.pdf" gives folder "/tmp/a" and
    // name "nota.pdf".
    const std::string defaultPath = r.defaultPath.value_or("");
    if (!g_path_is_absolute(defaultPath.c_str())) {
      // start where a user keeps documents rather than in the working folder
      const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
      bool hasDocuments = documents && g_file_test(documents, G_FILE_TEST_IS_DIR);
      // The documents folder may be unset or no longer exist; the home folder takes its place
      // then.
      gtk_file_chooser_set_current_folder(chooser, hasDocuments ? documents : g_get_home_dir());
      if (r.save && !defaultPath.empty()) gtk_file_chooser_set_current_name(chooser, defaultPath.c_str());
    } else if (g_file_test(defaultPath.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, defaultPath.c_str());
    } else {
      g_autofree char* dir = g_path_get_dirname(defaultPath.c_str());
      g_autofree char* base = g_path_get_basename(defaultPath.c_str());
      gtk_file_chooser_set_current_folder(chooser, dir);
      // A file to be saved may not exist yet, so its name is only filled in, while for opening the
      // file itself is selected in the folder.
      if (r.save)
        gtk_file_chooser_set_current_name(chooser, base);
      else
        gtk_file_chooser_set_filename(chooser, defaultPath.c_str());
    }

    using Done = std::function<void(std::vector<std::string>)>;
    auto* pending = new Pending<Done>{std::move(done)};
    g_signal_connect_data(
        fc, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer p) {
          auto* pending = static_cast<Pending<Done>*>(p);
          std::vector<std::string> paths;
          // Every response other than ACCEPT leaves paths empty, so an empty list is what the
          // caller sees as a cancel.
          if (response == GTK_RESPONSE_ACCEPT) {
            // The list and its strings belong to this handler. Catching a failed copy here lets
            // both be freed below and keeps the exception out of GTK's C code.
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
            try {
              for (GSList* l = files; l; l = l->next) paths.emplace_back(static_cast<char*>(l->data));
            } catch (...) {
              // no memory for the names: answered as a cancel, and nothing is allowed
              (void)caughtNoMemory("taking the picked files");
              paths.clear();
            }
            g_slist_free_full(files, g_free);
          }
          // Taken out before the unref, which may release the chooser and, with its handler,
          // pending.
          auto done = std::move(pending->done);
          pending->done = nullptr;
          g_object_unref(dialog);  // the reference from gtk_file_chooser_native_new
          answerFromHandler(done, std::move(paths));
        }),
        pending,
        [](gpointer p, GClosure*) {
          auto* pending = static_cast<Pending<Done>*>(p);
          answerFromHandler(pending->done, std::vector<std::string>());
          delete pending;
        },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(fc));
  }

 private:
  // Borrowed: no reference is taken, so the window must exist whenever a dialog is requested.
  GtkWindow* owner_;
};

}  // namespace

std::unique_ptr<DialogService> makeNativeDialogService(GtkWindow* owner) {
  return std::make_unique<NativeDialogService>(owner);
}

}  // namespace zaro
