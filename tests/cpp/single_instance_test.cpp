// One running copy per data folder: the lock, the socket and the request between copies.
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>

namespace zaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zaro-claim-XXXXXX";
    root = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root); }

  // A later start, on a thread of its own while this one runs the main loop for the
  // first copy, as two processes would.
  DataFolderClaim::Outcome laterStart(const fs::path& folder, const std::string& startupId,
                                      std::chrono::milliseconds patience = 20s) {
    auto later = std::async(std::launch::async, [&] {
      return DataFolderClaim::claim(folder.string(), startupId, patience)->outcome();
    });
    while (later.wait_for(0s) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
    return later.get();
  }

  fs::path root;
};

TEST_F(DataFolder, ALaterStartAsksTheFirstCopyToPresentItsWindow) {
  const fs::path folder = root / "data" / "com.zaro-radiva.pro";
  auto first = DataFolderClaim::claim(folder.string(), "");
  ASSERT_EQ(first->outcome(), DataFolderClaim::Outcome::First);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << "a private folder";
  std::vector<std::string> presented;
  first->listen([&](const std::string& id) { presented.push_back(id); });

  EXPECT_EQ(laterStart(folder, "gnome-shell/zaro/1234-0-host_TIME5678"), DataFolderClaim::Outcome::Presented);
  EXPECT_EQ(laterStart(folder, ""), DataFolderClaim::Outcome::Presented);
  EXPECT_EQ(presented, (std::vector<std::string>{"gnome-shell/zaro/1234-0-host_TIME5678", ""}));

  // another data folder is another program's business
  auto other = DataFolderClaim::claim((root / "other").string(), "");
  EXPECT_EQ(other->outcome(), DataFolderClaim::Outcome::First);
}

TEST_F(DataFolder, AClosingCopyIsWaitedForAndThenReplaced) {
  const fs::path folder = root / "data";
  auto first = DataFolderClaim::claim(folder.string(), "");
  first->listen([](const std::string&) {});
  first->stopListening();  // its window is closing: it answers no more, but holds the folder
  EXPECT_EQ(laterStart(folder, "", 400ms), DataFolderClaim::Outcome::NotAnswered);

  // once it has ended, the next start owns the folder
  auto later = std::async(std::launch::async, [&] { return DataFolderClaim::claim(folder.string(), "")->outcome(); });
  std::this_thread::sleep_for(300ms);
  first.reset();
  EXPECT_EQ(later.get(), DataFolderClaim::Outcome::First);
}

TEST_F(DataFolder, AFolderPathLongerThanASocketAddressStillWorks) {
  fs::path folder = root;
  for (int i = 0; i < 6; ++i) folder /= std::string(30, char('a' + i));
  auto first = DataFolderClaim::claim(folder.string(), "");
  ASSERT_EQ(first->outcome(), DataFolderClaim::Outcome::First);
  int presented = 0;
  first->listen([&](const std::string&) { ++presented; });
  EXPECT_EQ(laterStart(folder, ""), DataFolderClaim::Outcome::Presented);
  EXPECT_EQ(presented, 1);
}

TEST(PresentRequest, CarriesOnlyAPlainStartupId) {
  EXPECT_EQ(presentRequest(""), "present\n");
  EXPECT_EQ(presentRequest("id_TIME1"), "present id_TIME1\n");
  EXPECT_EQ(presentRequest("a b\nc\x01"), "present abc\n");
  EXPECT_EQ(presentRequest(std::string(400, 'x')), "present " + std::string(256, 'x') + "\n");
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"present\n", ""},
      {"present id_TIME1\n", "id_TIME1"},
      {"present", ""},
      {"presentx\n", std::nullopt},
      {"present a b\n", std::nullopt},
      {"quit\n", std::nullopt},
      {"", std::nullopt},
      {"present " + std::string(300, 'x'), std::nullopt},
  };
  for (const auto& [line, id] : cases) EXPECT_EQ(parsePresentRequest(line), id) << line;
}

}  // namespace
}  // namespace zaro
