/*
 * Runs dialog commands through DialogGroup with a fake in place of real windows, and checks both
 * what would have been shown and what is answered. A Fixture ties the parts together: the group
 * owns the fake, the test keeps a pointer to it to set the next answer and look at the requests,
 * and both share a FileScope that picked paths are added to. The fake answers before it returns,
 * so no main loop is needed.
 */
#include <gtest/gtest.h>

#include "app/ui_language.h"
#include "ipc/command.h"
#include "services/command_group.h"

namespace zaro {
namespace {

// Records what would be shown and answers from a queue.
class FakeDialogs final : public DialogService {
 public:
  // done is called at once, which Fixture::call relies on.
  void showBox(const BoxRequest& box, std::function<void(bool)> done) override {
    boxes.push_back(box);
    done(boxAnswer);
  }
  void showFileDialog(const FileDialogRequest& d,
                      std::function<void(std::vector<std::string>)> done) override {
    dialogs.push_back(d);
    done(picked);
  }
  std::vector<BoxRequest> boxes;
  std::vector<FileDialogRequest> dialogs;
  bool boxAnswer = true;
  // What the next file dialogs return; empty stands for a cancelled dialog.
  std::vector<std::string> picked;
};

struct Fixture {
  Fixture() {
    auto d = std::make_unique<FakeDialogs>();
    // The pointer is taken before the fake is moved into the group. It stays valid as long as the
    // group lives, because the move hands over ownership and leaves the object in place.
    dialogs = d.get();
    group = std::make_unique<DialogGroup>(std::move(d), &scope, "ZARO Riroza");
  }
  CommandAnswer call(const std::string& command, const std::string& args) {
    CommandCall c;
    c.group = "dialog";
    c.command = command;
    c.args = nlohmann::json::parse(args);
    CommandAnswer out;
    // out is a local variable caught by reference, so the answer has to come before run() returns.
    group->run(c, [&out](CommandAnswer a) { out = a; });
    return out;
  }
  // Declared before group, so it is destroyed after the group that was given its address.
  FileScope scope{std::vector<std::string>{"/home/ana/Documents"}};
  FakeDialogs* dialogs;
  std::unique_ptr<DialogGroup> group;
};

TEST(DialogGroup, BoxesTakeTitleKindAndLabelsByTheRules) {
  const std::string ok = systemButtonLabel(SystemButton::Ok), cancel = systemButtonLabel(SystemButton::Cancel);
  const std::string yes = systemButtonLabel(SystemButton::Yes), no = systemButtonLabel(SystemButton::No);
  // A missing title becomes the program's name. The kind is read without regard to case, and an
  // unknown one such as "danger" counts as Info. An empty noButton means that the box has a single
  // button.
  struct Case {
    const char* command;
    const char* args;
    const char* title;
    BoxKind kind;
    std::string yesButton;  // the buttons shown
    std::string noButton;
  } cases[] = {
      {"message", R"({"message":"Oi"})", "ZARO Riroza", BoxKind::Info, ok, ""},
      {"message", R"({"message":"Oi","title":"Erro","kind":"error","okButtonLabel":"Entendi"})", "Erro",
       BoxKind::Error, "Entendi", ""},
      {"message", R"({"message":"Oi","kind":"Warning"})", "ZARO Riroza", BoxKind::Warning, ok, ""},
      {"message", R"({"message":"Oi","kind":"danger"})", "ZARO Riroza", BoxKind::Info, ok, ""},
      {"confirm", R"({"message":"Excluir?","okButtonLabel":"Excluir","cancelButtonLabel":"Não"})",
       "ZARO Riroza", BoxKind::Info, "Excluir", "Não"},
      // one label given: the other button is the system's own, never a text of ours
      {"confirm", R"({"message":"?","okButtonLabel":"Confirmar"})", "ZARO Riroza", BoxKind::Info, "Confirmar",
       cancel},
      {"confirm", R"({"message":"?","cancelButtonLabel":"Voltar"})", "ZARO Riroza", BoxKind::Info, ok, "Voltar"},
      {"confirm", R"({"message":"?","kind":"WARNING"})", "ZARO Riroza", BoxKind::Warning, ok, cancel},
      {"ask", R"({"message":"?"})", "ZARO Riroza", BoxKind::Info, yes, no},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.call(c.command, c.args);
    ASSERT_EQ(f.dialogs->boxes.size(), 1u) << c.args;
    const auto& box = f.dialogs->boxes[0];
    EXPECT_EQ(box.title, c.title) << c.args;
    EXPECT_EQ(box.kind, c.kind) << c.args;
    // The request may leave labels open; boxButtons settles what is shown. The expected labels
    // come from systemButtonLabel too, so the table holds in whatever language the system's texts
    // are.
    BoxButtons shown = boxButtons(box);
    EXPECT_EQ(shown.yes, c.yesButton) << c.args;
    EXPECT_EQ(shown.no, c.noButton) << c.args;
  }
}

// The program runs in Brazilian Portuguese; the system's labels are GTK's own translations,
// which the Debian package libgtk-3-common installs.
TEST(DialogGroup, SystemLabelsAreGtksPortugueseOnes) {
  useBrazilianPortugueseTexts();
  EXPECT_EQ(systemButtonLabel(SystemButton::Cancel), "_Cancelar");
  EXPECT_EQ(systemButtonLabel(SystemButton::Ok), "_OK");
  EXPECT_EQ(systemButtonLabel(SystemButton::Yes), "_Sim");
  EXPECT_EQ(systemButtonLabel(SystemButton::No), "_Não");
  // An underscore marks the letter used as the keyboard shortcut and is not shown. A doubled one
  // stands for a real underscore, and one at the end marks no letter and stays.
  for (auto [label, text] : {std::pair{"_Cancelar", "Cancelar"}, {"_Não", "Não"}, {"Sim, Corrigir", "Sim, Corrigir"},
                             {"a__b", "a_b"}, {"fim_", "fim_"}})
    EXPECT_EQ(mnemonicText(label), text) << label;
}

TEST(DialogGroup, ConfirmAnswersTheChoiceAndAMessageAnswersNothing) {
  Fixture f;
  f.dialogs->boxAnswer = false;
  EXPECT_EQ(f.call("confirm", R"({"message":"?"})").body, "false");
  f.dialogs->boxAnswer = true;
  EXPECT_EQ(f.call("confirm", R"({"message":"?"})").body, "true");
  // boxAnswer is still true here, yet the body is null: a message has no choice to report.
  EXPECT_EQ(f.call("message", R"({"message":"!"})").body, "null");
  auto missing = f.call("message", R"({"title":"x"})");
  EXPECT_FALSE(missing.ok);
  // Two confirms and one message make three; the refused call added none.
  EXPECT_EQ(f.dialogs->boxes.size(), 3u) << "a call without message shows nothing";
}

TEST(DialogGroup, PickedPathJoinsTheScopeBeforeTheAnswerAndCancelAddsNothing) {
  Fixture f;
  // picked is still empty, so this dialog counts as cancelled.
  auto cancelled = f.call("save", R"({"options":{"title":"Salvar Backup","defaultPath":"backup.json",
      "filters":[{"name":"Backup","extensions":["json"]}]}})");
  EXPECT_EQ(cancelled.body, "null");
  // Refers into the fake's list, which grows with the next file dialog and may move, so d must not
  // be used after the calls below.
  const auto& d = f.dialogs->dialogs.at(0);
  EXPECT_TRUE(d.save);
  EXPECT_EQ(d.title, "Salvar Backup");
  EXPECT_EQ(d.defaultPath, "backup.json");
  ASSERT_EQ(d.filters.size(), 1u);
  EXPECT_EQ(d.filters[0].extensions, std::vector<std::string>{"json"});

  f.dialogs->picked = {"/srv/out/backup.json"};
  EXPECT_EQ(f.call("save", R"({"options":{}})").body, "\"/srv/out/backup.json\"");
  // An empty error text means that the path was resolved. Only the picked file itself joins the
  // scope: other.json beside it stays outside.
  EXPECT_EQ(errorTextOf(f.scope.resolve("/srv/out/backup.json")), "");
  EXPECT_NE(errorTextOf(f.scope.resolve("/srv/out/other.json")), "");

  f.dialogs->picked = {"/mnt/a.json", "/mnt/b.json"};
  EXPECT_EQ(f.call("open", R"({"options":{"multiple":true}})").body, R"(["/mnt/a.json","/mnt/b.json"])");
  // With multiple off, the answer is the first path as a text and not a list of one.
  EXPECT_EQ(f.call("open", R"({"options":{"multiple":false}})").body, "\"/mnt/a.json\"");
  EXPECT_EQ(errorTextOf(f.scope.resolve("/mnt/b.json")), "");

  f.dialogs->picked = {"/mnt/folder"};
  f.call("open", R"({"options":{"directory":true}})");
  EXPECT_EQ(errorTextOf(f.scope.resolve("/mnt/folder/x.json")), "");
  // Has to come before the recursive call: the scope only grows here, and afterwards the same path
  // is allowed. Without recursive, a picked folder covers the files directly in it and not those
  // in its subfolders.
  EXPECT_NE(errorTextOf(f.scope.resolve("/mnt/folder/sub/x.json")), "");
  f.call("open", R"({"options":{"directory":true,"recursive":true}})");
  EXPECT_EQ(errorTextOf(f.scope.resolve("/mnt/folder/sub/x.json")), "");
}

}  // namespace
}  // namespace zaro
