#pragma once
// Boxes and file dialogs shown for the page. The native implementation shows GTK
// dialogs owned by the main window; the test executable uses a scripted one.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace zaro {

enum class BoxKind { Info, Warning, Error };

// "info", "warning" or "error" in any case; anything else is info.
BoxKind parseBoxKind(const std::string& text);
const char* boxKindName(BoxKind kind);

struct BoxRequest {
  enum class Type { Message, Confirm, Ask };
  Type type = Type::Message;
  std::string title;
  std::string message;
  BoxKind kind = BoxKind::Info;
  // Labels the page gave; empty means the system's own button (OK, Cancel; Yes, No for ask).
  std::string okLabel;
  std::string cancelLabel;
};

// Button labels of a confirm box: both given, both used; one given, the other is the
// system's own; none, the system's own.
void resolveConfirmLabels(BoxRequest& box, const std::optional<std::string>& ok,
                          const std::optional<std::string>& cancel);

enum class SystemButton { Ok, Cancel, Yes, No };

// GTK's own label of a button in the language the program runs in, with its mnemonic
// ("_Cancelar" in Brazilian Portuguese).
std::string systemButtonLabel(SystemButton button);

// What a box shows on its buttons, as GTK labels with mnemonics: `yes` answers true,
// `no` false (empty for a message box, which has one button).
struct BoxButtons {
  std::string yes;
  std::string no;
};
BoxButtons boxButtons(const BoxRequest& box);

// The text a GTK label with mnemonics shows: "_Cancelar" reads "Cancelar", "__" reads "_".
std::string mnemonicText(const std::string& label);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogRequest {
  bool save = false;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> defaultPath;
  bool multiple = false;
  bool directory = false;
  bool canCreateDirectories = true;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // done(true) for the OK (or Yes) button; false for the other button, Escape or the close box.
  virtual void showBox(const BoxRequest& box, std::function<void(bool)> done) = 0;
  // done with the picked paths; empty when cancelled.
  virtual void showFileDialog(const FileDialogRequest& dialog,
                              std::function<void(std::vector<std::string>)> done) = 0;
};

std::unique_ptr<DialogService> makeNativeDialogService(GtkWindow* owner);

// Answers from a file of JSON lines, one per box or dialog in order: "ok", "cancel",
// null, a path, or a list of paths. Boxes without an answer line answer ok, file dialogs
// cancel. The file is read again for every dialog, so a test may append answers while the
// host runs. Each box or dialog shown is appended as one JSON line to FILE.shown, a box with
// the texts its buttons would show.
std::unique_ptr<DialogService> makeScriptedDialogService(std::string answersFile);

}  // namespace zaro
