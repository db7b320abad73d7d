// Start-up pieces that run without a window: builder, groups, context and its thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <set>

#include "app/application_builder.h"
#include "app/context.h"
#include "app/context_thread.h"
#include "app/failure.h"
#include "app/test_hooks.h"
#include "shell/application.h"
#include "shell/navigation.h"
#include "shell/print_windows.h"
#include "shell/window_icon.h"

using namespace zaro;

namespace {

// The name is what registration matches on, while the tag tells apart two groups that share a
// name, so a test can see which of them was kept.
class NamedGroup : public ServiceGroup {
 public:
  NamedGroup(std::string name, int tag) : name_(std::move(name)), tag(tag) {}
  std::string name() const override { return name_; }
  std::string name_;
  int tag;
};

// The downcast is unchecked, so call this only on a builder whose groups are all NamedGroup
// objects.
std::vector<std::pair<std::string, int>> listOf(const ApplicationBuilder& b) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& g : b.groups()) out.emplace_back(g->name(), static_cast<const NamedGroup&>(*g).tag);
  return out;
}

}  // namespace

TEST(ApplicationBuilder, RegisteringReplacesAGroupOfTheSameNameAtTheEnd) {
  ApplicationBuilder b(InvokeKey{});
  registerServiceGroup(b, std::make_unique<NamedGroup>("dialog", 1));
  registerServiceGroup(b, std::make_unique<NamedGroup>("fs", 2));
  registerServiceGroup(b, std::make_unique<NamedGroup>("shell", 3));
  using L = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(listOf(b), (L{{"dialog", 1}, {"fs", 2}, {"shell", 3}}));
  // Same name as the first group but a new tag: the old entry must go, and the new one joins the
  // end instead of taking over the freed first place.
  registerServiceGroup(b, std::make_unique<NamedGroup>("dialog", 4));
  EXPECT_EQ(listOf(b), (L{{"fs", 2}, {"shell", 3}, {"dialog", 4}}));
}

TEST(ApplicationBuilder, DrawsAFreshSixteenByteKeyPerRun) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    ApplicationBuilder b;
    std::string hex = toHex(b.invokeKey());
    EXPECT_EQ(hex.size(), 32u);
    keys.insert(hex);
  }
  // The set drops duplicates, so eight entries mean that no two builders drew the same key.
  EXPECT_EQ(keys.size(), 8u);
  // The three given bytes are followed by thirteen zero bytes; each byte gives two digits, so
  // leading zeros such as the one in 00 must not be lost.
  EXPECT_EQ(toHex(InvokeKey{0x00, 0xab, 0x10}), "00ab1000000000000000000000000000");
}

// The body measures its own thread from inside and leaves the results in captured locals, which
// are read once runContextThread has returned. The thread name has 15 characters, the longest
// Linux accepts besides the terminating NUL.
TEST(ContextThread, RunsTheBodyOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[32] = {};
  auto outcome = runContextThread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return buildApplicationContext();
  });
  // This has to be an ASSERT, because the context is dereferenced below and exists only after a
  // successful build.
  ASSERT_EQ(outcome.status, ContextOutcome::Status::Built);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "gen-app-context");
  EXPECT_EQ(outcome.context->config.identifier, "com.zaro-radiva.pro");
}

TEST(ContextThread, ReportsAFailureInsideTheBodyWithThreadAndPosition) {
  // The return type must be spelled out, since a body that only throws would be deduced as
  // returning void.
  auto outcome = runContextThread([]() -> ApplicationContext { throw Failure("no assets"); });
  EXPECT_EQ(outcome.status, ContextOutcome::Status::Failed);
  EXPECT_FALSE(outcome.context.has_value());
  EXPECT_TRUE(outcome.error.starts_with("thread 'gen-app-context' failed at ")) << outcome.error;
  // Only the file name is checked, not the line number after it, so the test survives edits that
  // move the throw.
  EXPECT_NE(outcome.error.find("startup_test.cpp:"), std::string::npos);
  EXPECT_TRUE(outcome.error.ends_with(":\nno assets\n"));
}

TEST(ContextThread, ReportsAThreadThatCannotStart) {
  bool ran = false;
  // The second argument is the stack size, 2 to the 46th or 64 TiB. The one being shifted must be
  // a size_t, as a 32-bit int cannot be shifted that far.
  auto outcome = runContextThread(
      [&] {
        ran = true;
        return buildApplicationContext();
      },
      std::size_t{1} << 46);  // far more address space than can be reserved
  EXPECT_EQ(outcome.status, ContextOutcome::Status::ThreadNotStarted);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(outcome.error.empty());
}

TEST(ApplicationContext, HoldsTheFixedConfiguration) {
  auto ctx = buildApplicationContext();
  EXPECT_EQ(ctx.config.applicationName, "ZARO Riroza");
  EXPECT_EQ(ctx.product.applicationName, "ZARO Riroza");
  EXPECT_EQ(ctx.version, (SemanticVersion{5, 0, 0}));
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const auto& w = ctx.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "ZARO Riroza - Sistema de Gestão Pessoal");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1280, 720));
  EXPECT_EQ(std::make_pair(w.minWidth, w.minHeight), std::make_pair(940, 650));
  EXPECT_TRUE(w.resizable && w.center && w.dragDropEnabled && w.focus && w.visible);
  EXPECT_FALSE(w.devtools || w.zoomHotkeysEnabled || w.incognito);
  // Pins the length of the policy text, so any edit to the policy that changes its length must
  // update this number too.
  EXPECT_EQ(ctx.config.security.contentSecurityPolicy.size(), 170u);
  // Asset keys start with a slash, unlike the window url checked above, which is plain index.html.
  EXPECT_NE(AssetTable(*ctx.assets).find("/index.html"), nullptr);
}

TEST(ApplicationContext, ParsesSemanticVersions) {
  EXPECT_EQ(parseSemanticVersion("5.0.0"), (SemanticVersion{5, 0, 0}));
  EXPECT_EQ(parseSemanticVersion("10.20.30"), (SemanticVersion{10, 20, 30}));
  // Covers missing, extra and empty parts, a leading zero, a letter, a dangling hyphen, a leading
  // space and a sign; each must throw instead of yielding a partial version.
  for (const char* bad : {"", "5", "5.0", "5.0.0.0", "05.0.0", "5.0.x", "5..0", "5.0.0-", " 5.0.0", "-1.0.0"}) {
    EXPECT_THROW(parseSemanticVersion(bad), Failure) << bad;
  }
}

TEST(Navigation, OnlyTheApplicationOriginIsAllowed) {
  for (const char* ok : {"app://localhost", "app://localhost/", "app://localhost/index.html?x#y", "APP://localhost/x"}) {
    EXPECT_TRUE(isApplicationUri(ok)) << ok;
  }
  // The first two begin with the allowed origin text but go on with a longer host, so a bare
  // prefix comparison would wrongly accept them.
  for (const char* no : {"app://localhost.evil.com/", "app://localhostx/", "app://other/", "https://localhost/",
                         "ipc://localhost/cmd", "file:///etc/passwd", "about:blank", "app:/localhost", ""}) {
    EXPECT_FALSE(isApplicationUri(no)) << no;
  }
}

// Each axis is settled by itself: zero selects the default of 900 by 700, and the result is then
// kept between 100 and the screen size. In the fourth case the width 400 stands while the height 0
// becomes 700, which still fits in 768.
TEST(PrintWindows, TakeTheAskedSizeWithinTheScreen) {
  struct Case {
    int askedWidth, askedHeight, areaWidth, areaHeight, width, height;
  } cases[] = {
      {400, 600, 1920, 1080, 400, 600},   // the narrow receipt
      {0, 0, 1920, 1080, 900, 700},       // nothing asked
      {5000, 5000, 1920, 1040, 1920, 1040},
      {400, 0, 1366, 768, 400, 700},
      {20, 30, 1920, 1080, 100, 100},     // never a sliver
  };
  for (const auto& c : cases) {
    auto size = popupSize(c.askedWidth, c.askedHeight, c.areaWidth, c.areaHeight);
    EXPECT_EQ(std::make_pair(size.width, size.height), std::make_pair(c.width, c.height)) << c.askedWidth;
  }
  EXPECT_TRUE(popupMayLoad("about:blank") && popupMayLoad("") && popupMayLoad(nullptr));
  // Even the application's own page is refused here, although isApplicationUri accepts it.
  EXPECT_FALSE(popupMayLoad("https://example.com/") || popupMayLoad("app://localhost/index.html"));
}

TEST(TestHooks, ParsesTheTestExecutableArguments) {
  auto p = parseTestHooks({"--automation", "--test-dialogs", "/t/a.json", "--print-to-pdf", "/t/pdf", "--report-load"});
  EXPECT_TRUE(p.error.empty());
  EXPECT_TRUE(p.hooks.automation && p.hooks.reportLoad);
  EXPECT_FALSE(p.hooks.failContext);
  EXPECT_EQ(p.hooks.dialogAnswersFile, "/t/a.json");
  EXPECT_EQ(p.hooks.printToPdfDir, "/t/pdf");
  EXPECT_EQ(parseTestHooks({"--context-stack", "4096"}).hooks.contextStackSize, 4096u);
  // The whole value has to be a number; the leading 4 is not enough.
  EXPECT_EQ(parseTestHooks({"--context-stack", "4k"}).error, "--context-stack: bad value 4k");
  EXPECT_EQ(parseTestHooks({"--print-to-pdf"}).error, "--print-to-pdf needs a value");
  EXPECT_EQ(parseTestHooks({"--bogus"}).error, "unknown argument: --bogus");
}

TEST(WindowIcon, SixteenSquareRgbaWithTransparentCornerAndGoldCoin) {
  auto px = renderWindowIcon(16);
  // 16 rows of 16 pixels with 4 bytes each make 1024; the ASSERT guards the indexing below.
  ASSERT_EQ(px.size(), 1024u);
  EXPECT_EQ(px[3], 0);  // top-left corner is transparent
  // Pixels lie row by row, so at(11, 6) points to byte (6 * 16 + 11) * 4 = 428, the red value,
  // followed by green, blue and alpha.
  auto at = [&](int x, int y) { return &px[(y * 16 + x) * 4]; };
  const auto* coin = at(11, 6);  // inside the coin
  EXPECT_EQ(coin[3], 255);
  EXPECT_GT(coin[0], 200);
  EXPECT_GT(coin[1], 150);
  EXPECT_LT(coin[2], 120);
}

TEST(PageRestarts, ReloadsByItselfAtMostOnceAMinuteAndAsksInBetween) {
  using namespace std::chrono_literals;
  PageRestarts restarts;
  const auto t0 = PageRestarts::Clock::now();
  // seconds after the first end -> reload by itself (true) or ask (false)
  const std::vector<std::pair<int, bool>> ends = {{0, true}, {5, false}, {59, false}, {60, true}, {61, false}, {300, true}};
  for (const auto& [at, byItself] : ends) EXPECT_EQ(restarts.reloadByItself(t0 + std::chrono::seconds(at)), byItself) << at;
}
