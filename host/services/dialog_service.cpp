/*
 * Works out the button texts of message, confirm and ask boxes, and supplies a dialog service that
 * answers from a file without opening a window. Both kinds of dialog follow one path: append what
 * would be shown to the .shown file, take the next answer line, turn it into a result and hand
 * that to the callback from a GLib timer. The count of used answer lines is the state kept between
 * calls, so call order decides which dialog gets which answer.
 */
#include "services/dialog_service.h"

#include <glib.h>
#include <libintl.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/caught_failure.h"

namespace zaro {

BoxKind parseBoxKind(const std::string& text) {
  std::string lower;
  // std::tolower is undefined for negative values, which non-ASCII bytes have where char is
  // signed; hence the cast.
  for (char c : text) lower.push_back(char(std::tolower((unsigned char)c)));
  if (lower == "warning") return BoxKind::Warning;
  if (lower == "error") return BoxKind::Error;
  return BoxKind::Info;
}

const char* boxKindName(BoxKind kind) {
  switch (kind) {
    case BoxKind::Warning:
      return "warning";
    case BoxKind::Error:
      return "error";
    default:
      return "info";
  }
}

void resolveConfirmLabels(BoxRequest& box, const std::optional<std::string>& ok,
                          const std::optional<std::string>& cancel) {
  box.okLabel = ok.value_or("");
  box.cancelLabel = cancel.value_or("");
}

std::string systemButtonLabel(SystemButton button) {
  // GTK binds its catalogue when it starts; bound here too so the label reads the same
  // before that and whatever the character set of the locale.
  static const bool bound = [] {
    bind_textdomain_codeset("gtk30", "UTF-8");
    return true;
  }();
  (void)bound;
  switch (button) {
    case SystemButton::Cancel:
      return g_dgettext("gtk30", "_Cancel");
    case SystemButton::Yes:
      return g_dgettext("gtk30", "_Yes");
    case SystemButton::No:
      return g_dgettext("gtk30", "_No");
    default:
      return g_dgettext("gtk30", "_OK");
  }
}

BoxButtons boxButtons(const BoxRequest& box) {
  bool ask = box.type == BoxRequest::Type::Ask;
  BoxButtons b;
  // A label from the page wins and an empty one falls back to GTK's: without labels an ask box
  // gets Yes and No, a confirm box OK and Cancel.
  b.yes = !box.okLabel.empty() ? box.okLabel : systemButtonLabel(ask ? SystemButton::Yes : SystemButton::Ok);
  if (box.type != BoxRequest::Type::Message)
    b.no = !box.cancelLabel.empty() ? box.cancelLabel : systemButtonLabel(ask ? SystemButton::No : SystemButton::Cancel);
  return b;
}

std::string mnemonicText(const std::string& label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    // Drops the underscore and copies the next character untested, so "_Save__As" reads "Save_As".
    // A lone underscore at the very end is kept.
    if (label[i] == '_' && i + 1 < label.size()) ++i;
    out.push_back(label[i]);
  }
  return out;
}

namespace {

class ScriptedDialogService final : public DialogService {
 public:
  explicit ScriptedDialogService(std::string file) : file_(std::move(file)) {}

  void showBox(const BoxRequest& box, std::function<void(bool)> done) override {
    // Indexed by the value of BoxRequest::Type, so the order must follow that enum.
    static const char* types[] = {"message", "confirm", "ask"};
    BoxButtons buttons = boxButtons(box);
    record({{"type", types[int(box.type)]},
            {"title", box.title},
            {"message", box.message},
            {"kind", boxKindName(box.kind)},
            {"okLabel", mnemonicText(buttons.yes)},
            {"cancelLabel", mnemonicText(buttons.no)}});
    auto answer = nextAnswer();
    // Null, "cancel" and false mean no; any other value, even a path or a number, means yes.
    bool yes = !(answer.is_null() || (answer.is_string() && answer.get<std::string>() == "cancel") ||
                 (answer.is_boolean() && !answer.get<bool>()));
    // Discarded means the answers ran out or the line was not valid JSON.
    if (answer.is_discarded()) yes = true;
    later([done = std::move(done), yes] { done(yes); });
  }

  void showFileDialog(const FileDialogRequest& d,
                      std::function<void(std::vector<std::string>)> done) override {
    nlohmann::json filters = nlohmann::json::array();
    for (const auto& f : d.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    record({{"type", d.save ? "save" : "open"},
            {"title", d.title},
            {"filters", filters},
            {"defaultPath", d.defaultPath ? nlohmann::json(*d.defaultPath) : nlohmann::json()},
            {"multiple", d.multiple},
            {"directory", d.directory}});
    auto answer = nextAnswer();
    std::vector<std::string> paths;
    // "ok" names no file, so it gives an empty list just as "cancel" does.
    if (answer.is_string() && answer.get<std::string>() != "cancel" && answer.get<std::string>() != "ok")
      paths.push_back(answer.get<std::string>());
    if (answer.is_array())
      for (auto& p : answer)
        if (p.is_string()) paths.push_back(p.get<std::string>());
    later([done = std::move(done), paths = std::move(paths)] { done(paths); });
  }

 private:
  // The next unused line of the answers file; discarded when there is none.
  nlohmann::json nextAnswer() {
    std::ifstream in(file_);
    std::string line;
    size_t index = 0;
    while (std::getline(in, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      // Blank lines are not counted. With used_ at 2, the first two answers are passed over and
      // the third is returned, so removing earlier lines during a run would shift the answers.
      if (index++ == used_) {
        ++used_;
        return nlohmann::json::parse(line, nullptr, false);
      }
    }
    return nlohmann::json::value_t::discarded;
  }

  void record(const nlohmann::json& shown) {
    std::ofstream out(file_ + ".shown", std::ios::app);
    out << shown.dump() << "\n";
  }

  // Runs fn once from the main loop, about 50 ms later, so the caller has returned before its
  // callback runs. The heap copy outlives this call; GLib frees it through the destroy notify when
  // the source is removed, even if fn threw.
  static void later(std::function<void()> fn) {
    auto* heap = new std::function<void()>(std::move(fn));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50,
        [](gpointer p) -> gboolean {
          // nothing may leave a GLib callback
          try {
            (*static_cast<std::function<void()>*>(p))();
          } catch (...) {
            (void)caughtNoMemory("answering a scripted dialog");
          }
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

  std::string file_;
  size_t used_ = 0;
};

}  // namespace

std::unique_ptr<DialogService> makeScriptedDialogService(std::string answersFile) {
  return std::make_unique<ScriptedDialogService>(std::move(answersFile));
}

}  // namespace zaro
