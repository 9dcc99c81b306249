// Start-up on the headless platform: settings, the window, the command line, shut-down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/headless/headless_platform.h"
#include "selection/selection_state.h"

namespace vantro {
namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessPlatform;
using platform::headless::HeadlessWindow;

// Gives each test an empty folder to act as the program's own, a cleared application state and a
// headless platform set as the current one. A test may put a settings file into the folder, then
// calls Start, which runs the real StartUp with a made-up command line, and looks at the window,
// the message boxes and the global state. Saving is checked by closing the window or ending the
// session and reading the folder again. Tests that start the program several times use a local
// platform for each start and then make the fixture's platform current again.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    platform::SetCurrent(&platform_);
    // The process id and the test name keep parallel runs out of each other's folders; a leftover
    // folder of the same name is removed first.
    dir_ = fs::temp_directory_path() /
           ("vantro-startup-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The slash belongs to the value, since file names are joined to it by plain concatenation.
    programDir_ = dir_.string() + "/";
  }
  void TearDown() override {
    // Cleared here because platform_ is destroyed with the fixture and the global pointer would
    // outlive it.
    platform::SetCurrent(nullptr);
    fs::remove_all(dir_);
  }

  HeadlessWindow* Start(std::vector<std::string> args) {
    // The program name goes in before the pointers are taken, as an insertion moves the strings.
    // The arguments are held by value, so the pointers stay good for the whole StartUp call. The
    // pointer list has no closing null; its length is the count passed.
    args.insert(args.begin(), "vantro");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    platform::Window* w =
        StartUp(platform_, static_cast<int>(argv.size()), argv.data(), programDir_);
    return static_cast<HeadlessWindow*>(w);
  }

  std::uintmax_t SettingsSize() const { return fs::file_size(programDir_ + "dVantro.dat"); }

  HeadlessPlatform platform_;
  fs::path dir_;
  std::string programDir_;
};

TEST_F(StartUpTest, FirstRunWelcomesBeforeTheWindowAndSavesAtExit) {
  // Starts as true so that the later check for false can pass only if the hook ran while there was
  // no main window.
  bool windowExistedAtWelcome = true;
  platform_.SetMessageBoxHook(
      [&](const auto&) { windowExistedAtWelcome = platform_.MainWindow() != nullptr; });
  HeadlessWindow* w = Start({});
  ASSERT_NE(w, nullptr);

  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_FALSE(windowExistedAtWelcome);
  EXPECT_EQ(platform_.MessageBoxes()[0].text,
            "Thanks for trying Vantro. We hope you like it.\n\n"
            "Add music with Import: choose a source, then press '...'\n"
            "Help: choose 'Help' under View Mode, or press F1");
  EXPECT_STREQ(State().ProgramDir.data(), programDir_.c_str());

  // Save Pos is on with the corner (0, 0): the window opens at the top left, 122 × 55.
  EXPECT_FALSE(w->DefaultPosition());
  platform::Rect frame = w->FrameRect();
  EXPECT_EQ(frame.x, 0);
  EXPECT_EQ(frame.y, 0);
  EXPECT_EQ(w->Title(), "Vantro");
  EXPECT_TRUE(w->IsShown());
  EXPECT_FALSE(w->IsTopMost());
  EXPECT_TRUE(w->HasControl(ids::kPlayStop));
  EXPECT_TRUE(w->HasControl(ids::kSkip));
  EXPECT_TRUE(w->TimerRunning(ids::kTimerTick));
  EXPECT_EQ(w->TimerPeriod(ids::kTimerTick), 1000u);

  // System menu: separator, Play (1), Skip (3), Full Window (5).
  auto menu = w->SystemMenuEntries();
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_TRUE(menu[0].separator);
  EXPECT_EQ(menu[1].id, 1u);
  EXPECT_EQ(menu[1].text, "Play");
  EXPECT_EQ(menu[2].id, 3u);
  EXPECT_EQ(menu[2].text, "Skip");
  EXPECT_EQ(menu[3].id, 5u);
  EXPECT_EQ(menu[3].text, "Full Window");

  // Starting alone writes nothing; the file appears with the close below. Its 5008 bytes are the
  // eight of the magic and 5000 of the record.
  EXPECT_FALSE(fs::exists(programDir_ + "dVantro.dat"));
  w->UserClose();
  EXPECT_TRUE(platform_.QuitRequested());
  EXPECT_EQ(SettingsSize(), 5008u);
  EXPECT_FALSE(platform_.TrayShown());
}

TEST_F(StartUpTest, SavedSettingsGiveNoWelcomeAndPlaceTheWindow) {
  SettingsRecord saved;
  SetFirstRunDefaults(saved);
  saved.WindowLeft = 300;
  saved.WindowTop = 200;
  saved.OnTop = 1;
  saved.FullMode = 0;
  ASSERT_TRUE(WriteSettingsFile(programDir_ + "dVantro.dat", saved));

  HeadlessWindow* w = Start({});
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  EXPECT_EQ(w->FrameRect().x, 300);
  EXPECT_EQ(w->FrameRect().y, 200);
  EXPECT_TRUE(w->IsTopMost());
}

TEST_F(StartUpTest, ShortFileWithTheMagicIsNoFirstRun) {
  std::string bytes = "VANT1010";
  bytes += std::string(100, '\0');
  // The record starts after the eight-byte magic and the source path lies 32 bytes into it, so the
  // nine characters fill bytes 40 to 48 and the length stays 108. Fields past the end must read as
  // zero, not as first-run defaults: TargetValue is 0 here, not 1000.
  bytes.replace(8 + 32, 9, "/music/li");
  std::ofstream(programDir_ + "dVantro.dat", std::ios::binary) << bytes;
  HeadlessWindow* w = Start({});
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  EXPECT_STREQ(State().SourcePath.data(), "/music/li");
  EXPECT_STREQ(State().UserNames[0].data(), "");
  EXPECT_EQ(State().TargetValue.load(), 0u);
  EXPECT_EQ(State().RatingValues[9].load(), 0u);
}

TEST_F(StartUpTest, WrongMagicIsAFirstRun) {
  // Differs from the real magic in letter case only, and the file has the full 5008 bytes, so the
  // magic alone decides.
  std::string bytes = "vant1010";
  bytes += std::string(5000, '\0');
  std::ofstream(programDir_ + "dVantro.dat", std::ios::binary) << bytes;
  ASSERT_NE(Start({}), nullptr);
  EXPECT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(State().TargetValue.load(), 1000u);
  EXPECT_STREQ(State().UserNames[9].data(), "User 10");
}

TEST_F(StartUpTest, WithoutSavePosTheDesktopPlacesTheWindow) {
  SettingsRecord saved;
  SetFirstRunDefaults(saved);
  saved.SavePos = 0;
  // A saved corner that must be ignored while SavePos is 0.
  saved.WindowLeft = 300;
  ASSERT_TRUE(WriteSettingsFile(programDir_ + "dVantro.dat", saved));
  HeadlessWindow* w = Start({});
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->DefaultPosition());
}

TEST_F(StartUpTest, CommandLineStartsPlay) {
  struct Case {
    std::vector<std::string> args;
    bool plays;
  };
  const Case cases[] = {
      {{"/S"}, true},
      {{"-s"}, true},
      {{"s"}, true},
      {{"/home/me/Tunes"}, true},
      {{"/home/me/My List.m3u", "/s"}, true},
      {{"/home/me/My List.m3u"}, false},
      {{}, false},
      {{"", "/s"}, false},  // an empty argument ends the examination
  };
  for (const Case& c : cases) {
    // Without this, Playing would carry over from the case before and hide a command line that
    // fails to start play.
    ResetAppState();
    HeadlessPlatform platform;
    // The variable shares its name with the namespace. A name before :: is looked up among
    // namespaces and types only, so platform::SetCurrent still finds the function.
    platform::SetCurrent(&platform);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "vantro");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    platform::Window* w =
        StartUp(platform, static_cast<int>(argv.size()), argv.data(), programDir_);
    ASSERT_NE(w, nullptr);
    std::string shown = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(State().Playing.load(), c.plays ? 1u : 0u) << shown;
    EXPECT_EQ(w->GetText(ids::kPlayStop), c.plays ? "Stop" : "Play") << shown;
    EXPECT_EQ(w->SystemMenuEntries().at(1).text, c.plays ? "Stop" : "Play") << shown;
    EXPECT_TRUE(w->TimerRunning(ids::kTimerTick));
    // Must come before the local platform goes out of scope at the end of this pass, or the
    // current pointer would dangle.
    platform::SetCurrent(&platform_);
  }
}

TEST_F(StartUpTest, EndOfSessionSavesAndQuits) {
  HeadlessWindow* w = Start({});
  ASSERT_NE(w, nullptr);
  // Makes sure the file measured below was written by EndSession; removing a file that does not
  // exist is no error.
  fs::remove(programDir_ + "dVantro.dat");
  w->EndSession();
  EXPECT_TRUE(w->Destroyed());
  EXPECT_TRUE(platform_.QuitRequested());
  EXPECT_EQ(SettingsSize(), 5008u);
}

TEST_F(StartUpTest, SaveTakesColumnWidthsAndClampsTheCorner) {
  SettingsRecord saved;
  SetFirstRunDefaults(saved);
  saved.WindowLeft = 6000;  // larger than 5000: becomes 0 when the edge is off screen
  saved.WindowTop = 40;
  ASSERT_TRUE(WriteSettingsFile(programDir_ + "dVantro.dat", saved));
  HeadlessWindow* w = Start({});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->DragColumn(ids::kQueueList, 2, 321));
  // Neither coordinate is fit to save, so the loaded ones are used: the left 6000 is over 5000 and
  // becomes 0, while the top 40 is kept.
  w->UserMove({-8, 7000, 122, 55});
  w->UserClose();

  SettingsRecord after;
  ASSERT_TRUE(LoadSettingsFile(programDir_ + "dVantro.dat", after));
  EXPECT_EQ(after.ColumnWidths[2].load(), 321u);
  EXPECT_EQ(after.ColumnWidths[0].load(), 150u);
  EXPECT_EQ(after.WindowLeft.load(), 0u);
  EXPECT_EQ(after.WindowTop.load(), 40u);
}

TEST_F(StartUpTest, MaximisedOrMinimisedExitKeepsTheSavedCorner) {
  for (auto show : {platform::ShowCommand::Maximize, platform::ShowCommand::Minimize}) {
    SettingsRecord saved;
    SetFirstRunDefaults(saved);
    saved.WindowLeft = 300;
    saved.WindowTop = 200;
    saved.TrayMode = 0;
    // Written again on each pass, because the close in the pass before has rewritten the file.
    ASSERT_TRUE(WriteSettingsFile(programDir_ + "dVantro.dat", saved));
    ResetAppState();
    HeadlessPlatform platform;
    platform::SetCurrent(&platform);
    char name[] = "vantro";
    char* argv[] = {name};
    auto* w = static_cast<HeadlessWindow*>(StartUp(platform, 1, argv, programDir_));
    ASSERT_NE(w, nullptr);
    w->Show(show);
    platform.Pump();
    w->UserClose();
    SettingsRecord after;
    ASSERT_TRUE(LoadSettingsFile(programDir_ + "dVantro.dat", after));
    EXPECT_EQ(after.WindowLeft.load(), 300u);
    EXPECT_EQ(after.WindowTop.load(), 200u);
    platform::SetCurrent(&platform_);
  }
}

// The selection's memories and the back history outlive a restart: the end of the session keeps
// them beside the settings and the next start takes them back; a damaged file gives none.
TEST_F(StartUpTest, MemoriesComeBackAfterARestart) {
  // The selection's state is global and not part of AppState, so the fixture's SetUp does not
  // clear it.
  ResetSelectionState();
  HeadlessWindow* w = Start({});
  ASSERT_NE(w, nullptr);
  for (std::uint32_t i = 0; i < kHistoryCount; ++i) Selection().TuneHistory[i] = 500 + i;
  const std::string artist = "Mira Vale";
  // Copies no closing zero; the text ends properly because the reset left the rest of the entry
  // zero.
  std::copy(artist.begin(), artist.end(), Selection().ArtistMemory[0].data());
  State().BackHistory[0] = 77;
  w->EndSession();
  ASSERT_TRUE(fs::exists(programDir_ + "dVantro.mem"));

  // With both states cleared, the values checked below can only have come from the file.
  ResetAppState();
  ResetSelectionState();
  w = Start({});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Selection().TuneHistory[0], 500u);
  EXPECT_EQ(Selection().TuneHistory[99], 599u);
  EXPECT_STREQ(Selection().ArtistMemory[0].data(), "Mira Vale");
  EXPECT_EQ(State().BackHistory[0], 77u);
  w->EndSession();

  {
    // Opening for both reading and writing keeps the contents, so one byte changes and the length
    // does not. The damage must be noticed from the contents, and the whole file refused: entry 0
    // reads 0 afterwards, not 500.
    std::fstream f(programDir_ + "dVantro.mem", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(20);
    f.put('\x7f');
  }
  ResetAppState();
  ResetSelectionState();
  w = Start({});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Selection().TuneHistory[0], 0u);
  EXPECT_EQ(Selection().ArtistMemory[0][0], '\0');
  // Leaves no selection state behind for later tests in the same process.
  ResetSelectionState();
}

TEST(ProgramDir, IsTheRunningProgramsFolder) {
  std::string dir = FindProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // This test program lives in a folder we can write, so that folder is the one.
  std::string self = fs::canonical("/proc/self/exe").string();
  // One past the last slash keeps the slash itself: "/a/b/test" gives "/a/b/".
  EXPECT_EQ(dir, self.substr(0, self.find_last_of('/') + 1));
}

}  // namespace
}  // namespace vantro
