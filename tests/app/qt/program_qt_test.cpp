// The program's window events and commands on the Qt platform, offscreen: the real popup menu,
// the painted rating row, the slider, double-clicks, the tray without a tray host, and every way
// the program ends, each run as a program of its own that the test watches from outside.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window_events.h"
#include "app/play_cycle.h"
#include "app/startup.h"
#include "app/statistics.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_testing.h"
#include "selection/play_queue.h"
#include "selection/selection_state.h"
#include "tests/support/catalogue_maker.h"
#include "tests/support/settings_writes.h"
#include "ui/main_window_layout.h"
#include "ui/platform_hooks.h"

// POSIX leaves this declaration to the program; the end test copies the variables from it for its
// child.
extern char** environ;

namespace vantro {
namespace {

namespace fs = std::filesystem;
namespace qt = platform::qt_testing;
using platform::MenuEntry;

// Not owned: main creates the platform, lends it to the tests through this pointer and clears it
// before destroying the platform.
platform::Platform* g_platform = nullptr;
// Path of this executable, which the end test starts again as its child. It stays empty if main
// cannot read the link.
std::string g_self;

// Works for any entry type with separator and text members; a separator becomes "-", so a menu's
// order and grouping compare as one list.
template <class Entry>
std::vector<std::string> Texts(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(e.separator ? "-" : std::string(e.text));
  return out;
}

// The tests share one platform and one process. SetUp therefore resets the global state and makes
// a new window, while TearDown silences the old window and hides it without destroying it.
class QtProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    ResetSelectionState();
    ResetDriverState();
    Queue().Reset();
    HookProgramToPlatform();
    SetFirstRunDefaults(State());
    State().FullMode = 0;
    State().SourceMode = kModeDataBase;
    PlayCycleHooks hooks;
    hooks.SeekPercent = [this](int p) { seeks_.push_back(p); };
    SetPlayCycleHooks(hooks);
    platform::MainWindowSpec desc;
    desc.className = "Vantro";
    desc.title = "Vantro";
    desc.x = 0;
    desc.y = 0;
    desc.width = 122;
    desc.height = 55;
    desc.events = &MainWindowEventsInstance();
    w_ = g_platform->CreateMainWindow(desc);
    ASSERT_NE(w_, nullptr);
    w_->Show(platform::ShowCommand::Normal);
    qt::ProcessEvents(50);
  }
  void TearDown() override {
    // The seek hook holds this fixture's address; a late slider event would otherwise call into a
    // destroyed test.
    SetPlayCycleHooks({});
    // Destroying the window would save the settings into the test's folder: let it go quietly.
    State().ProgramDir[0] = '\0';
    // TearDown also runs when SetUp stopped at its assertion, and then there is no window.
    if (w_ != nullptr) {
      // The window stays alive after the test, so a running timer would go on changing the global
      // state under the next one.
      for (std::uint32_t t : {ids::kTimerTick, ids::kTimerDeferred, ids::kTimerBlitz})
        w_->KillTimer(t);
      w_->Show(platform::ShowCommand::Hide);
    }
    qt::ProcessEvents(20);
  }

  void Fill(int n) {
    for (int i = 0; i < n; ++i) {
      DetailTexts texts;
      texts[kDetailName] = "T";
      Queue().Append(MakeQueueEntry(0, "/m/e" + std::to_string(i) + ".mp3", texts));
    }
  }

  void Maximise() {
    w_->Show(platform::ShowCommand::Maximize);
    // Both conditions are awaited because the window can report itself maximised before the
    // program's handler has switched FullMode.
    ASSERT_TRUE(qt::ProcessUntil([&] { return w_->IsMaximized() && State().FullMode == 1; }, 3000));
    qt::ProcessEvents(50);
  }

  platform::Window* w_ = nullptr;
  std::vector<int> seeks_;
};

TEST_F(QtProgramTest, TheListsPopupIsARealMenuWhoseChoiceArrivesAsACommand) {
  Maximise();
  Fill(3);
  std::optional<std::vector<qt::MenuItemShown>> shown;
  // Scheduled before the click, so that the menu can be read and answered while it is open, even
  // if the call that opens it waits for the choice.
  qt::After(200, [&] {
    shown = qt::PopupMenuShowing();
    qt::AnswerPopupMenu(2014);
  });
  ASSERT_TRUE(qt::RightClick(*w_, ids::kQueueList));
  ASSERT_TRUE(qt::ProcessUntil([&] { return State().PendingAction == kActionClearList; }, 3000));
  // An empty optional means the callback never ran, which differs from a menu without entries.
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(Texts(*shown),
            (std::vector<std::string>{"Help", "About", "On Top", "Full Window", "Statistics", "-", "BlitzBuild",
                                      "Save As Playlist", "Remove", "Details", "Clear List"}));
  EXPECT_EQ(State().ListMenu, 0u);
  // The choice merely sets the pending action; the rows go when the deferred timer carries it out,
  // hence a second wait.
  EXPECT_TRUE(qt::ProcessUntil([&] { return w_->ListRowCount(ids::kQueueList) == 0; }, 3000));
}

TEST_F(QtProgramTest, OnTopCarriesItsCheckMarkInTheWindowsPopup) {
  State().OnTop = 1;
  std::optional<std::vector<qt::MenuItemShown>> shown;
  qt::After(200, [&] {
    shown = qt::PopupMenuShowing();
    qt::AnswerPopupMenu(0);
  });
  w_->PostRightButtonUp();
  ASSERT_TRUE(qt::ProcessUntil([&] { return shown.has_value(); }, 3000));
  // Fatal, because the lines below index up to entry 4. This popup ends at "Statistics", without
  // the list entries of the test above.
  ASSERT_EQ(shown->size(), 5u);
  EXPECT_FALSE((*shown)[0].checked);
  EXPECT_TRUE((*shown)[2].checked);
  EXPECT_EQ((*shown)[2].text, "On Top");
  // The mini window: "Full Window" is not ticked.
  EXPECT_EQ((*shown)[3].text, "Full Window");
  EXPECT_FALSE((*shown)[3].checked);
  EXPECT_EQ((*shown)[4].text, "Statistics");
}

// "Statistics" opens a real window that paints the chart; with VANTRO_PICTURE_PNG set the
// window's picture is also saved there (how the gallery's picture is made).
TEST_F(QtProgramTest, TheStatisticsEntryOpensAWindowThatPaintsTheChart) {
  ResetStatistics();
  // The process id keeps test programs running at the same time from sharing a catalogue.
  const std::string cat = (std::filesystem::temp_directory_path() /
                           ("vantro-stats-" + std::to_string(::getpid()) + ".tdx"))
                              .string();
  std::vector<testing::TuneSpec> tunes;
  for (int i = 0; i < 400; ++i) {
    // A library as listeners rate it: most tunes in the middle, few at the ends.
    static constexpr int kRatings[] = {1, 2, 3, 3, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 9, 10, 0};
    // 7 and 20 have no common factor, so every 20 tunes visit each table entry once: tune 0 takes
    // entry 0 (rating 1), tune 1 takes entry 7 (rating 5). The 400 tunes go through the table 20
    // times, which gives 60 tunes rated 5 and 20 unrated.
    const int rating = kRatings[(i * 7) % 20];
    testing::TuneSpec t = testing::Tune("/m/t" + std::to_string(i) + ".mp3", 0);
    // RatingValues starts at index 0 for rating 1; rating 0 would index -1 and is therefore
    // handled apart.
    t.values[0] = rating == 0 ? 0 : State().RatingValues[rating - 1].load();
    tunes.push_back(t);
  }
  ASSERT_TRUE(testing::WriteCatalogue(cat, tunes));
  SetText(State().SourcePath, cat.c_str());
  qt::After(200, [] { qt::AnswerPopupMenu(ids::kStatistics); });
  w_->PostRightButtonUp();
  ASSERT_TRUE(qt::ProcessUntil([] { return g_platform->PictureShown(); }, 5000));
  qt::ProcessEvents(100);
  int width = 0, height = 0, orange = 0;
  const char* png = std::getenv("VANTRO_PICTURE_PNG");
  ASSERT_TRUE(qt::GrabPictureWindow(&width, &height, 0xd9822b, &orange, png ? png : ""));
  EXPECT_GE(width, 640);
  EXPECT_GE(height, 360);
  EXPECT_GT(orange, 500) << "the share bars are painted";
  std::filesystem::remove(cat);
}

TEST_F(QtProgramTest, TheRatingRowIsPaintedInFullMode) {
  Maximise();
  State().CurrentRating = 3;
  // Writing the rating into State directly repaints nothing, so the row is invalidated and the
  // events are run before pixels are read.
  w_->Invalidate(RatingRegion());
  qt::ProcessEvents(50);
  // The samples lie at x = 13, 33 and 53 for the three icons and at 73 for the bare row. Taking
  // the background from the window itself keeps the test independent of the theme's colours.
  const long face = qt::PixelAt(*w_, 5 + 20 * 3 + 8, 64);  // past the third icon: the row's face
  int drawn = 0;
  for (int i = 0; i < 3; ++i) drawn += qt::PixelAt(*w_, 5 + 20 * i + 8, 64) != face ? 1 : 0;
  EXPECT_EQ(drawn, 3);
  State().CurrentRating = 0;
  w_->Invalidate(RatingRegion());
  qt::ProcessEvents(50);
  // The face colour from the first painting serves again: with rating 0 the same three points must
  // have gone back to it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(qt::PixelAt(*w_, 5 + 20 * i + 8, 64), face) << i;
}

// A click on the groove puts the handle there; the tune seeks once, where the mouse lets go,
// and the tick does not pull the held handle away meanwhile.
TEST_F(QtProgramTest, TheSliderJumpsToAClickAndSeeksOnRelease) {
  Maximise();
  w_->SetPosition(ids::kPositionSlider, 10);
  // Forgets any seek that setting the position caused, so the counts below belong to the mouse
  // alone.
  seeks_.clear();
  ASSERT_TRUE(qt::PressSliderAt(*w_, ids::kPositionSlider, 0.75));
  // The tolerance of 6 leaves room for the width of the handle and the groove's margins.
  EXPECT_NEAR(w_->GetPosition(ids::kPositionSlider), 75, 6) << "not a page step from 10";
  EXPECT_TRUE(seeks_.empty()) << "nothing seeks while the button is held";
  ASSERT_TRUE(qt::DragSliderTo(*w_, ids::kPositionSlider, 0.5));
  w_->SetPosition(ids::kPositionSlider, 12);  // the tick, while the handle is held
  EXPECT_NEAR(w_->GetPosition(ids::kPositionSlider), 50, 6);
  EXPECT_TRUE(seeks_.empty());
  ASSERT_TRUE(qt::ReleaseSliderAt(*w_, ids::kPositionSlider, 0.5));
  // Exactly one entry shows that the press, the drag and the tick's SetPosition did not seek.
  ASSERT_EQ(seeks_.size(), 1u);
  EXPECT_NEAR(seeks_[0], 50, 6);
}

TEST_F(QtProgramTest, TheSliderSeeksAndADoubleClickPlaysTheEntry) {
  Maximise();
  ASSERT_TRUE(qt::MoveSlider(*w_, ids::kPositionSlider, 50));
  ASSERT_FALSE(seeks_.empty());
  // The move may pass through several positions, so the last seek is the one compared.
  EXPECT_EQ(seeks_.back(), 50);
  Fill(4);
  ASSERT_TRUE(qt::DoubleClickRow(*w_, ids::kQueueList, 2));
  // Rows count from 0, so this is the third entry. The double-click just notes the row and the
  // action; the deferred timer starts the tune later.
  EXPECT_EQ(State().ClickedEntry, 2u);
  EXPECT_EQ(State().PendingAction, kActionPlayClicked);
  EXPECT_EQ(w_->TimerPeriod(ids::kTimerDeferred), 100u);
}

TEST_F(QtProgramTest, WithoutATrayHostTheWindowMinimisesAndStaysFindable) {
  // The rest of the test has meaning only where no tray host exists.
  ASSERT_FALSE(g_platform->TrayAvailable());
  State().TrayMode = 1;
  w_->Show(platform::ShowCommand::Minimize);
  qt::ProcessEvents(100);
  // TrayMode asks for the tray, but going there without a host would hide the window with no icon
  // to bring it back.
  EXPECT_EQ(State().InTray, 0u);
  EXPECT_FALSE(qt::TrayVisible());
  w_->Show(platform::ShowCommand::Restore);
  qt::ProcessEvents(50);
  EXPECT_TRUE(w_->IsShown());
}

TEST_F(QtProgramTest, CheckBoxesOnRealWidgets) {
  Maximise();
  // RunProgramUntil reaches box 5388 through the same view, so a change to the views affects both
  // places.
  ASSERT_TRUE(qt::ChooseItem(*w_, ids::kViewCombo, 3));
  ASSERT_TRUE(qt::Click(*w_, 5382));
  EXPECT_EQ(State().OnTop.load(), 1u);
  EXPECT_TRUE(w_->IsTopMost());
  ASSERT_TRUE(qt::Click(*w_, 5388));
  // Compared with the box, not with a fixed value, so the check holds whatever the first-run
  // default is.
  EXPECT_EQ(State().HistoryOn.load(), w_->IsChecked(5388) ? 1u : 0u);
  ASSERT_TRUE(qt::Click(*w_, 5382));
  EXPECT_FALSE(w_->IsTopMost());
}

// --- Every way out, each a program of its own.

struct EndCase {
  // The name is also the folder's suffix, the child's --end argument and part of the test's name,
  // so it must consist of letters, digits or underscores.
  const char* name;
};
// GoogleTest finds this by argument-dependent lookup; without it a case would print as raw bytes
// of a pointer.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class QtEndTest : public ::testing::TestWithParam<EndCase> {};

// The parent writes a settings file, watches it, starts the child and waits for its end. It then
// checks the exit code, the number of writes and what was saved.
TEST_P(QtEndTest, WritesTheSettingsOnceAndTheProgramEnds) {
  const std::string end = GetParam().name;
  const fs::path dir =
      fs::temp_directory_path() / ("vantro-end-" + std::to_string(::getpid()) + "-" + end);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string programDir = dir.string() + "/";
  SettingsRecord start;
  SetFirstRunDefaults(start);
  start.FullMode = 0;
  start.TrayMode = 0;
  // Starts at 0 so that the child's click makes it 1; a 1 in the file at the end proves that the
  // save came after the click.
  start.HistoryOn = 0;
  ASSERT_TRUE(WriteSettingsFile(programDir + kSettingsFileName, start));

  // Created after the starting file is written, so that write is not counted.
  testing::FileWrites writes(dir.string(), kSettingsFileName);
  ASSERT_TRUE(writes.Watching());
  // The parent's own value is left out below because main points it to a configuration file, and
  // two entries of one name would leave the choice to the reader.
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must not grow or go away before posix_spawn
  // has returned.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = g_self, run = "--run-program", dirArg = programDir, endFlag = "--end",
              endArg = end;
  // Five arguments in the order main tests for; the strings are local copies because argv takes
  // non-const pointers.
  char* args[] = {self.data(), run.data(), dirArg.data(), endFlag.data(), endArg.data(), nullptr};
  pid_t child = 0;
  // posix_spawn returns the error number itself, so 0 means success.
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, args, envp.data()), 0);
  // One limit of 20 seconds covers both the wait for "ready" and the wait for the end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  if (end == "sigterm") {
    // A signal sent sooner could end the child before it had clicked the box.
    while (!fs::exists(programDir + "ready") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(programDir + "ready"));
    kill(child, SIGTERM);
  }
  int status = 0;
  pid_t done = 0;
  // With WNOHANG, waitpid gives 0 while the child runs, so the loop ends on its exit, on an error
  // or at the deadline.
  while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    // The child is killed and reaped before FAIL leaves the test, so no process stays behind.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << end << ": the program did not end";
  }
  // SIGTERM, too, must lead to an ordinary exit; a child that merely died of the signal would fail
  // here.
  ASSERT_TRUE(WIFEXITED(status)) << end << ": ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << end;
  EXPECT_EQ(writes.Count(), 1) << end;
  SettingsRecord after;
  ASSERT_TRUE(LoadSettingsFile(programDir + kSettingsFileName, after));
  EXPECT_EQ(after.HistoryOn.load(), 1u) << end << ": the box clicked before the end";
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Paths, QtEndTest,
                         ::testing::Values(EndCase{"close"}, EndCase{"exit"}, EndCase{"trayexit"},
                                           EndCase{"endsession"}, EndCase{"sigterm"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program as a child: start-up with the settings of programDir, a click on "History", then
// the way out it was asked for.
int RunProgramUntil(const std::string& programDir, const std::string& end, char* argv0) {
  // Qt keeps using argc and argv while the application lives, so both are locals that last until
  // the process ends. The test's own flags are not passed on.
  int argc = 1;
  char* argv[] = {argv0, nullptr};
  auto platform = platform::CreateQtPlatform(argc, argv);
  platform::SetCurrent(platform.get());
  platform::Window* w = StartUp(*platform, 1, argv, programDir);
  // A code other than 0 lets the parent's exit-code check report a failed start.
  if (w == nullptr) return 3;
  // Queued before Run and carried out once the event loop turns. "sigterm" matches no branch
  // below: the child then keeps running until the parent's signal comes.
  qt::After(300, [w, end, programDir] {
    qt::ChooseItem(*w, ids::kViewCombo, 3);
    qt::Click(*w, 5388);
    // Written after the click, because the parent takes it as the sign that the setting has
    // changed.
    std::ofstream(programDir + "ready") << "1";
    if (end == "close") {
      qt::UserClose(*w);
    } else if (end == "exit") {
      w->PostCommand(2012);
    } else if (end == "trayexit") {
      // The tray's right button: its popup carries "Exit".
      State().InTray = 1;
      // Queued first, as the tray handler may not return while its popup is open. The answer is
      // the same command that the "exit" case posts directly.
      qt::After(300, [] { qt::AnswerPopupMenu(2012); });
      MainWindowEventsInstance().OnTray(*w, platform::TrayEvent::RightButtonDown);
    } else if (end == "endsession") {
      MainWindowEventsInstance().OnEndSession(*w);
    }
  });
  const int code = platform->Run();
  // _Exit runs no destructors or exit handlers and need not flush streams, so the output is
  // flushed beforehand.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace
}  // namespace vantro

int main(int argc, char** argv) {
  char self[4096];
  // readlink adds no terminating zero, so the path is taken by its returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) vantro::g_self.assign(self, static_cast<std::size_t>(n));
  // Decided before GoogleTest or a platform is set up, so the child builds its own platform.
  if (argc == 5 && std::strcmp(argv[1], "--run-program") == 0 &&
      std::strcmp(argv[3], "--end") == 0) {
    return vantro::RunProgramUntil(argv[2], argv[4], argv[0]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  // A fixed 1280 by 800 screen at 96 dpi keeps the window's size and the sampled pixels the same
  // on every machine.
  const std::string config = "/tmp/vantro-app-qt-screen-" + std::to_string(::getpid()) + ".json";
  {
    // The inner block closes the file, so its content is on disk before Qt reads it.
    std::ofstream out(config);
    out << R"({"screens":[{"name":"main","x":0,"y":0,"width":1280,"height":800,)"
        << R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
  }
  const std::string qpa = "offscreen:configfile=" + config;
  // Must come before the platform is created, since Qt chooses its platform plugin at that moment.
  setenv("QT_QPA_PLATFORM", qpa.c_str(), 1);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  vantro::g_platform = platform.get();
  const int code = RUN_ALL_TESTS();
  // Both borrowed pointers are cleared before the platform goes, so nothing reaches it through
  // them during its destruction.
  vantro::platform::SetCurrent(nullptr);
  vantro::g_platform = nullptr;
  platform.reset();
  std::remove(config.c_str());
  return code;
}
