// The main window's events on the headless platform: the popup menu, the tray, the size events,
// painting, the slider, the system-menu entries, double-clicks in the PlayQueue, and every way
// the program ends.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/import_job.h"
#include "app/keyboard.h"
#include "core/job_token.h"
#include "tests/app/program_fixture.h"
#include "ui/main_window_layout.h"
#include "ui/now_playing.h"

namespace vantro::testing {
namespace {

using platform::MenuEntry;
using platform::ShowCommand;
using platform::TrayEvent;
using platform::headless::PaintCall;
using platform::headless::TrayOp;

// Works for both kinds of entry the tests compare: those PopupEntries builds and those the
// platform recorded as shown. A separator becomes "-", so an expected list also fixes where the
// separator stands.
template <class Entry>
std::vector<std::string> Texts(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(e.separator ? "-" : std::string(e.text));
  return out;
}

class EventsTest : public ProgramTest {
 protected:
  // Minimises the window with "Tray" on and a tray host present.
  void ToTray() {
    // The tray host must be there before the minimise: without one, TrayMode 1 only minimises the
    // window and InTray stays 0.
    platform_.SetTrayAvailable(true);
    State().TrayMode = 1;
    w_->Show(ShowCommand::Minimize);
    platform_.Pump();
  }
  // Call this only after checking that a menu was shown, since back() on an empty vector is
  // undefined.
  const std::vector<platform::headless::MenuItemShown>& LastMenu() const {
    return platform_.PopupMenus().back();
  }
};

// --- The popup menu.

struct PopupCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
  // letters and digits.
  const char* name;
  // Tested before onList; with both false the click goes to the bare window.
  bool inTray;
  bool onList;  // a right-click on the PlayQueue rather than on the window
  std::uint32_t mode;
  // Rows put into the PlayQueue before the click. With 0 the list's menu keeps only BlitzBuild
  // after the separator.
  int entries;
  bool playing;
  std::vector<std::string> menu;
};

class PopupTest : public EventsTest, public ::testing::WithParamInterface<PopupCase> {};

// Sets the state first and opens the menu last, because the entries are worked out from the state.
// The three branches are the three places a menu can be asked for with the mouse.
TEST_P(PopupTest, OffersTheEntriesOfItsPlace) {
  const PopupCase& c = GetParam();
  State().SourceMode = c.mode;
  State().Playing = c.playing ? 1 : 0;
  FillQueue(c.entries);
  if (c.inTray) {
    ToTray();
    w_->TrayEvent(TrayEvent::RightButtonDown);
  } else if (c.onList) {
    ASSERT_TRUE(w_->RightClick(ids::kQueueList));
  } else {
    w_->RightClickWindow();
  }
  platform_.Pump();
  // Has to stop the test when it fails, as LastMenu needs a recorded menu.
  ASSERT_EQ(platform_.PopupMenus().size(), 1u);
  EXPECT_EQ(Texts(LastMenu()), c.menu);
  // PopupEntries picks the list's entries by this flag, so it must not outlive the menu it was set
  // for.
  EXPECT_EQ(State().ListMenu, 0u) << "cleared when the menu closes";
}

// The first five entries are the same everywhere; the cases pin what follows them. A playing tune
// turns the tray's Play into Stop and Pause, Details appears only with kModeDataBase, and the
// queue's three rows add nothing to the menu of the tray or the bare window.
INSTANTIATE_TEST_SUITE_P(
    Places, PopupTest,
    ::testing::Values(
        PopupCase{
            "Tray",
            true,
            false,
            kModeDataBase,
            3,
            false,
            {"Help", "About", "On Top", "Full Window", "Statistics", "-", "Play", "Skip", "Exit"}},
        PopupCase{"TrayWhilePlaying",
                  true,
                  false,
                  kModeDataBase,
                  0,
                  true,
                  {"Help", "About", "On Top", "Full Window", "Statistics", "-", "Stop", "Pause",
                   "Skip", "Exit"}},
        PopupCase{"ListDataBase",
                  false,
                  true,
                  kModeDataBase,
                  3,
                  false,
                  {"Help", "About", "On Top", "Full Window", "Statistics", "-", "BlitzBuild",
                   "Save As Playlist", "Remove", "Details", "Clear List"}},
        PopupCase{"ListPlaylist",
                  false,
                  true,
                  kModePlaylist,
                  3,
                  false,
                  {"Help", "About", "On Top", "Full Window", "Statistics", "-", "BlitzBuild",
                   "Save As Playlist", "Remove", "Clear List"}},
        PopupCase{"ListDirectory",
                  false,
                  true,
                  kModeDirectory,
                  1,
                  false,
                  {"Help", "About", "On Top", "Full Window", "Statistics", "-", "BlitzBuild",
                   "Save As Playlist", "Remove", "Clear List"}},
        PopupCase{"EmptyList",
                  false,
                  true,
                  kModeDataBase,
                  0,
                  false,
                  {"Help", "About", "On Top", "Full Window", "Statistics", "-", "BlitzBuild"}},
        PopupCase{"BareWindow",
                  false,
                  false,
                  kModeDataBase,
                  3,
                  false,
                  {"Help", "About", "On Top", "Full Window", "Statistics"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The tray's Pause holds the tune and then offers to resume it; the entry runs the command of
// the Space key.
TEST_F(EventsTest, TheTrayPauseEntryTurnsToResumeWhilePaused) {
  State().InTray = 1;
  State().Playing = 1;
  // Builds the entries anew on each call, so it sees the state as it is then. It filters by id
  // because the caption changes while the id stays, and it collects into a vector so that a
  // missing or doubled entry shows up too.
  auto texts = [] {
    std::vector<std::string> t;
    for (const MenuEntry& e : PopupEntries(State())) {
      if (e.id == ids::kPauseResume) t.emplace_back(e.text);
    }
    return t;
  };
  EXPECT_EQ(texts(), std::vector<std::string>{"Pause"});
  State().Paused = 1;
  EXPECT_EQ(texts(), std::vector<std::string>{"Resume"});
  // With nothing playing there is nothing to hold, so the entry is gone rather than greyed or left
  // as "Pause".
  State().Playing = 0;
  State().Paused = 0;
  EXPECT_TRUE(texts().empty());
}

// Checks PopupEntries directly, by setting the flags it reads instead of opening a menu. In the
// collected ids a separator counts as 0.
TEST_F(EventsTest, PopupEntriesCarryTheirIdsAndOnTopItsCheckMark) {
  State().InTray = 1;
  State().OnTop = 1;
  State().FullMode = 1;
  std::vector<MenuEntry> menu = PopupEntries(State());
  std::vector<std::uint32_t> idsSeen;
  for (const MenuEntry& e : menu) idsSeen.push_back(e.separator ? 0 : e.id);
  // Ids in the order of the captions in the "Tray" case: 2008 is On Top, 2025 Full Window, 1000
  // Play, 1004 Skip and 2012 Exit.
  EXPECT_EQ(idsSeen,
            (std::vector<std::uint32_t>{2000, 2006, 2008, 2025, 2030, 0, 1000, 1004, 2012}));
  // Two entries carry a mark here: 2008 follows OnTop and 2025 follows FullMode. The others must
  // stay unmarked even while both flags are set.
  for (const MenuEntry& e : menu)
    EXPECT_EQ(e.checked, e.id == 2008 || e.id == 2025) << std::string(e.text);
  State().OnTop = 0;
  State().FullMode = 0;
  for (const MenuEntry& e : PopupEntries(State())) EXPECT_FALSE(e.checked) << std::string(e.text);
  // The list entries in the order of their table.
  State().InTray = 0;
  // The list's entries need InTray at 0, this flag at 1 and a QueueCount above 0; no real rows are
  // needed, as the count alone is read.
  State().ListMenu = 1;
  State().QueueCount = 2;
  State().SourceMode = kModeDataBase;
  idsSeen.clear();
  for (const MenuEntry& e : PopupEntries(State())) idsSeen.push_back(e.separator ? 0 : e.id);
  // The second group is BlitzBuild, Save As Playlist, Remove, Details and Clear List. Its ids are
  // not in numeric order, so the menu must not be sorted by id.
  EXPECT_EQ(idsSeen, (std::vector<std::uint32_t>{2000, 2006, 2008, 2025, 2030, 0, 2016, 2018, 2017,
                                                 2015, 2014}));
}

TEST_F(EventsTest, TheChosenEntryArrivesAsItsCommand) {
  FillQueue(3);
  // The answer, Clear List, is queued before the click so that it is waiting when the menu opens.
  platform_.QueuePopupAnswer(2014);
  ASSERT_TRUE(w_->RightClick(ids::kQueueList));
  platform_.Pump();
  // The command only notes the action and starts the deferred timer. The rows go when its 100 ms
  // have passed, so the state has to be checked both before and after AdvanceTime.
  EXPECT_EQ(State().PendingAction, kActionClearList);
  EXPECT_EQ(w_->TimerPeriod(ids::kTimerDeferred), 100u);
  platform_.AdvanceTime(100);
  // The list control and QueueCount are separate records of the queue and have to be emptied
  // together.
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(State().QueueCount.load(), 0u);
}

TEST_F(EventsTest, TheMKeyOpensTheWindowsPopup) {
  EXPECT_TRUE(platform_.PressKey('M'));
  platform_.Pump();
  ASSERT_EQ(platform_.PopupMenus().size(), 1u);
  EXPECT_EQ(Texts(LastMenu()),
            (std::vector<std::string>{"Help", "About", "On Top", "Full Window", "Statistics"}));
}

// The clicks still reach the window, and RightClick reports success, but neither opens a menu nor
// leaves ListMenu set.
TEST_F(EventsTest, NoMenuWhileTheWindowIsBeingBuilt) {
  State().CreatingWindow = 1;
  ASSERT_TRUE(w_->RightClick(ids::kQueueList));
  w_->RightClickWindow();
  platform_.Pump();
  EXPECT_TRUE(platform_.PopupMenus().empty());
  EXPECT_EQ(State().ListMenu, 0u);
}

// --- Size, tray and Full Mode.

TEST_F(EventsTest, FullModeFollowsTheMaximisedWindow) {
  w_->Show(ShowCommand::Restore);
  EXPECT_EQ(State().FullMode.load(), 0u);
  Command(ids::kMaximise);
  EXPECT_TRUE(w_->IsMaximized());
  EXPECT_EQ(State().FullMode.load(), 1u);
  // With "Tray" off, minimising keeps the window shown in the platform's sense. FullMode still
  // drops to 0, because the window is no longer maximised.
  State().TrayMode = 0;
  w_->Show(ShowCommand::Minimize);
  EXPECT_EQ(State().FullMode.load(), 0u);
  EXPECT_TRUE(w_->IsShown());
  EXPECT_EQ(State().InTray, 0u);
}

// Starts maximised so that the fall of FullMode to 0 on the way into the tray can be seen.
TEST_F(EventsTest, MinimisingWithTrayHidesTheWindowBehindTheTrayIcon) {
  Command(ids::kMaximise);
  ASSERT_EQ(State().FullMode.load(), 1u);
  ToTray();
  EXPECT_FALSE(w_->IsShown());
  EXPECT_TRUE(platform_.TrayShown());
  EXPECT_EQ(platform_.TrayTip(), "Vantro 1.01");
  EXPECT_EQ(State().InTray, 1u);
  EXPECT_EQ(State().FullMode.load(), 0u);

  // The mouse over the icon while a tune plays: the tip names the tune, cut to 127 bytes.
  const std::string longPath = "/music/" + std::string(200, 'x') + ".mp3";
  SetText(State().CurrentName, longPath.c_str());
  State().Playing = 1;
  w_->TrayEvent(TrayEvent::MouseMove);
  // The path has 7 + 200 + 4 = 211 bytes; the tip keeps "/music/" and the first 120 of the x's.
  EXPECT_EQ(platform_.TrayTip(), longPath.substr(0, 127));
  // CurrentName still holds the path, so the program's own tip must come back because of Playing
  // alone.
  State().Playing = 0;
  w_->TrayEvent(TrayEvent::MouseMove);
  EXPECT_EQ(platform_.TrayTip(), "Vantro 1.01");

  // A double-click brings the window back.
  w_->TrayEvent(TrayEvent::DoubleClick);
  platform_.Pump();
  EXPECT_TRUE(w_->IsShown());
  EXPECT_FALSE(w_->IsMinimized());
  EXPECT_FALSE(platform_.TrayShown());
  EXPECT_EQ(State().InTray, 0u);
  EXPECT_GE(w_->BringToFrontCount(), 1);
}

// No mouse event is sent here: the tick alone has to bring the tip up to date.
TEST_F(EventsTest, TheTickKeepsTheTipWithTheTune) {
  ToTray();
  State().Playing = 1;
  SetText(State().CurrentName, "/music/a.mp3");
  w_->FireTimer(ids::kTimerTick);
  platform_.Pump();
  EXPECT_EQ(platform_.TrayTip(), "/music/a.mp3");
}

// The mini window and the full layout are one command apart, from the popup, the system menu
// or the W key, whatever the window manager offers.
TEST_F(EventsTest, FullWindowGoesToTheFullLayoutAndBack) {
  // Each way is a toggle, so the loop needs a window that is not maximised to begin with.
  w_->Show(ShowCommand::Restore);
  ASSERT_FALSE(w_->IsMaximized());
  struct Way {
    const char* name;
    std::function<void()> ask;
  } const ways[] = {
      {"popup",
       [&] {
         // Each call queues its own answer, as this way opens the menu twice, once to go to the
         // full layout and once to come back.
         platform_.QueuePopupAnswer(ids::kFullWindow);
         w_->RightClickWindow();
       }},
      {"system menu", [&] { w_->ChooseSystemMenu(ids::kSysMenuFullWindow); }},
      {"key", [&] { EXPECT_TRUE(platform_.PressKey('W')); }},
  };
  // Asking twice returns the window to where it was, so the next way starts from the same place.
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.ask();
    platform_.Pump();
    EXPECT_TRUE(w_->IsMaximized());
    EXPECT_EQ(State().FullMode.load(), 1u);
    way.ask();
    platform_.Pump();
    EXPECT_FALSE(w_->IsMaximized());
    EXPECT_EQ(State().FullMode.load(), 0u);
  }
  // From the task bar, minimised: straight to the full layout.
  w_->Show(ShowCommand::Minimize);
  Command(ids::kFullWindow);
  EXPECT_TRUE(w_->IsMaximized());
  EXPECT_FALSE(w_->IsMinimized());
}

// While a tune plays the window title and the tray tip name it; stopped, the title is the
// program's again.
TEST_F(EventsTest, TheTitleAndTheTipNameTheTuneThatPlays) {
  // A null shown means that no title is known: the window keeps the program's title and only the
  // tip falls back to the path. "No Data" counts as a missing value, so in the second case the
  // artist and the dash are both left out.
  struct Case {
    const char* title;
    const char* artist;
    const char* shown;
  } const cases[] = {
      {"Morning Light", "Ada Harbour", "Morning Light \u2013 Ada Harbour"},
      {"Morning Light", "No Data", "Morning Light"},
      {"No Data", "Ada Harbour", nullptr},  // no title known: the path in the tip
  };
  SetText(State().CurrentName, "/music/x.mp3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Title and artist are read from these two controls of the window, while the path for the tip
    // comes from CurrentName.
    w_->SetText(5342, c.title);
    w_->SetText(5340, c.artist);
    State().Playing = 1;
    State().EndPosition = 5000;
    w_->FireTimer(ids::kTimerTick);
    platform_.Pump();
    EXPECT_EQ(w_->Title(), c.shown ? c.shown : "Vantro");
    EXPECT_EQ(TrayTipNow(), c.shown ? c.shown : "/music/x.mp3");
    // The test leaves the two controls filled, so the program's title and tip have to return
    // without their being emptied.
    State().Playing = 0;
    State().EndPosition = 0;
    w_->FireTimer(ids::kTimerTick);
    platform_.Pump();
    EXPECT_EQ(w_->Title(), "Vantro");
    EXPECT_EQ(TrayTipNow(), "Vantro 1.01");
  }
}

// Times are in milliseconds and cut to whole seconds: 65'400 gives 65 s, shown as 1:05. Hours
// appear only when there are some, and are not padded. The largest value is 4294967 s, which is
// 1193 h, 2 min and 47 s, and must not overflow on the way.
TEST(TimeTextTest, ElapsedAndTotal) {
  struct Case {
    std::uint32_t elapsed, total;
    const char* text;
  } const cases[] = {
      {0, 0, "0:00 / 0:00"},
      {65'400, 200'000, "1:05 / 3:20"},
      {3'723'000, 4'000'000, "1:02:03 / 1:06:40"},
      {9'000, 5'000, "0:05 / 0:05"},  // a position past the end shows the end
      {0xFFFFFFFFu, 0xFFFFFFFFu, "1193:02:47 / 1193:02:47"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeText(c.elapsed, c.total), c.text);
}

TEST_F(EventsTest, TheLabelBesideTheSliderShowsTheTimeWhileATunePlays) {
  ASSERT_TRUE(w_->HasControl(ids::kTimeLabel));
  State().Playing = 1;
  State().EndPosition = 200'000;
  // The elapsed part of the label comes from LastPosition and the total from EndPosition, both in
  // milliseconds.
  State().LastPosition = 65'000;
  w_->FireTimer(ids::kTimerTick);
  platform_.Pump();
  EXPECT_EQ(w_->GetText(ids::kTimeLabel), "1:05 / 3:20");
  State().Playing = 0;
  State().EndPosition = 0;
  w_->FireTimer(ids::kTimerTick);
  platform_.Pump();
  // Stopped, the label is emptied rather than set to "0:00 / 0:00".
  EXPECT_EQ(w_->GetText(ids::kTimeLabel), "");
}

// A drop on the window starts the import the Import button starts; one made while an import
// runs is not kept for a later one.
TEST_F(EventsTest, ADropOnTheWindowStartsTheImport) {
  // The refused drop comes first, so the checks after it would catch paths that were stored
  // although no import was started.
  State().JobRunning = 1;
  w_->DropPaths({"/music/dropped"});
  platform_.Pump();
  EXPECT_FALSE(HasDroppedPaths());
  EXPECT_NE(State().PendingAction, kActionImport);
  State().JobRunning = 0;
  w_->DropPaths({"/music/dropped"});
  platform_.Pump();
  EXPECT_TRUE(HasDroppedPaths());
  EXPECT_EQ(State().PendingAction, kActionImport);
  // The dropped paths are kept outside the window, behind free functions, so the test empties them
  // itself.
  SetDroppedPaths({});
}

TEST_F(EventsTest, WithoutATrayHostMinimisingMinimises) {
  platform_.SetTrayAvailable(false);
  State().TrayMode = 1;
  w_->Show(ShowCommand::Minimize);
  platform_.Pump();
  EXPECT_TRUE(w_->IsShown());
  EXPECT_TRUE(w_->IsMinimized());
  EXPECT_EQ(State().InTray, 0u);
  // No icon was added and then taken away either: the record of tray operations has to be empty.
  EXPECT_TRUE(platform_.TrayOps().empty());
}

// A hidden window whose icon is gone could not be reached by the user, so the tick that follows
// the loss of the host has to show it again.
TEST_F(EventsTest, ATrayHostThatGoesAwayGivesTheWindowBack) {
  ToTray();
  ASSERT_FALSE(w_->IsShown());
  platform_.SetTrayAvailable(false);
  w_->FireTimer(ids::kTimerTick);
  platform_.Pump();
  EXPECT_TRUE(w_->IsShown());
  EXPECT_EQ(State().InTray, 0u);
  EXPECT_FALSE(platform_.TrayShown());
}

// The play command minimises because of MinimiseOnPlay, and TrayMode turns that into hiding, with
// no separate minimise by the test.
TEST_F(EventsTest, PlayWithMinimiseAndTrayGoesStraightToTheTray) {
  platform_.SetTrayAvailable(true);
  State().TrayMode = 1;
  State().MinimiseOnPlay = 1;
  Command(ids::kPlayStop);
  EXPECT_FALSE(w_->IsShown());
  EXPECT_EQ(State().InTray, 1u);
}

// --- Painting.

TEST_F(EventsTest, TheRatingRowShowsOneIconPerRatingInFullMode) {
  int coverDrawn = 0;
  // Takes a copy of the hooks in use and replaces one, so the others keep working as the fixture
  // set them.
  PlayCycleHooks hooks = CurrentPlayCycleHooks();
  hooks.DrawCover = [&](platform::Painter&) { ++coverDrawn; };
  SetPlayCycleHooks(hooks);
  Command(ids::kMaximise);
  ASSERT_EQ(State().FullMode.load(), 1u);
  const layout::Metrics m = ScreenMetrics();

  for (std::uint32_t rating : {0u, 7u, 10u}) {
    State().CurrentRating = rating;
    std::vector<PaintCall> calls = w_->Paint();
    // Must stop the test on failure, since calls[0] is read next.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].kind, PaintCall::Kind::FillButtonFace);
    // The background is filled before the icons are drawn; otherwise icons of a higher rating
    // painted earlier would stay visible.
    EXPECT_EQ(calls[0].rect, (platform::Rect{5, 55, m.W / 2 - 5, 20}));
    ASSERT_EQ(calls.size(), 1u + rating);
    for (std::uint32_t i = 0; i < rating; ++i) {
      EXPECT_EQ(calls[1 + i].kind, PaintCall::Kind::DrawIcon);
      EXPECT_EQ(calls[1 + i].iconId, 500u);
      // Icons are 16 wide and 20 apart from x = 5, so the tenth, with i = 9, begins at 5 + 180 =
      // 185.
      EXPECT_EQ(calls[1 + i].rect, (platform::Rect{static_cast<int>(5 + 20 * i), 56, 16, 16}));
    }
    if (rating == 10) {
      EXPECT_EQ(calls.back().rect.x, 185);
    }
  }
  // The cover is drawn once per paint whatever the rating, even for 0: three paints, three calls.
  EXPECT_EQ(coverDrawn, 3);

  // A damaged record's rating never draws past the row.
  State().CurrentRating = 4000000000u;
  // One fill and ten icons: the rating is capped at 10 before it is used as a count.
  EXPECT_EQ(w_->Paint().size(), 11u);
  EXPECT_EQ(coverDrawn, 4);

  // The mini player paints nothing of its own.
  w_->Show(ShowCommand::Restore);
  ASSERT_EQ(State().FullMode.load(), 0u);
  // A rating that would show icons in Full Mode, so the empty paint is due to the mode and not to
  // a rating of 0.
  State().CurrentRating = 5;
  EXPECT_TRUE(w_->Paint().empty());
  EXPECT_EQ(coverDrawn, 4);
}

// --- Slider, system menu, double-click.

TEST_F(EventsTest, EverySliderNotificationSeeks) {
  // The repeated 50 shows that an unchanged position is not filtered out, and 0 and 100 are the
  // two ends of the range.
  for (int p : {50, 50, 0, 100}) ASSERT_TRUE(w_->MoveSlider(ids::kPositionSlider, p));
  EXPECT_EQ(seeks_, (std::vector<int>{50, 50, 0, 100}));
  // With no seek at hand (no player wired) a slider move does nothing.
  PlayCycleHooks hooks = CurrentPlayCycleHooks();
  // The handler has to test the hook before calling it; the move itself still counts as handled.
  hooks.SeekPercent = nullptr;
  SetPlayCycleHooks(hooks);
  EXPECT_TRUE(w_->MoveSlider(ids::kPositionSlider, 30));
}

TEST_F(EventsTest, SystemEntriesOneAndThreeArePlayAndSkip) {
  w_->ChooseSystemMenu(1);
  platform_.Pump();
  EXPECT_EQ(State().Playing.load(), 1u);
  EXPECT_EQ(w_->SystemMenuEntries().at(1).text, "Stop");
  // Cleared so that the kPlayWanted checked below can only come from entry 3.
  State().PlayRequest = kPlayNone;
  w_->ChooseSystemMenu(3);
  platform_.Pump();
  EXPECT_EQ(State().PlayRequest.load(), kPlayWanted);
  w_->ChooseSystemMenu(2);  // any other entry is the desktop's
  platform_.Pump();
  EXPECT_EQ(State().Playing.load(), 1u);
}

// A tune is already playing, and the clicked entry takes over all the same. Rows count from 0, so
// row 4 is "/m/e4.mp3".
TEST_F(EventsTest, DoubleClickPlaysThatEntryNow) {
  FillQueue(6);
  State().Playing = 1;
  ASSERT_TRUE(w_->DoubleClickRow(ids::kQueueList, 4));
  EXPECT_EQ(State().ClickedEntry, 4u);
  EXPECT_EQ(State().PendingAction, kActionPlayClicked);
  EXPECT_EQ(w_->TimerPeriod(ids::kTimerDeferred), 100u);
  platform_.AdvanceTime(100);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], "/m/e4.mp3");
  // One of the six rows is left, so more than the clicked row leaves the queue.
  EXPECT_EQ(Rows(), 1);
}

TEST_F(EventsTest, DoubleClickIsIgnoredWithPriorityOrNoSelection) {
  FillQueue(3);
  State().PriorityFlag = 1;
  ASSERT_TRUE(w_->DoubleClickRow(ids::kQueueList, 1));
  EXPECT_EQ(State().PendingAction, kActionNone);
  // Taken back so that the missing row is the only reason left for ignoring the second
  // double-click.
  State().PriorityFlag = 0;
  ASSERT_TRUE(w_->DoubleClickRow(ids::kQueueList, -1));
  EXPECT_EQ(State().PendingAction, kActionNone);
  EXPECT_FALSE(w_->TimerRunning(ids::kTimerDeferred));
}

// --- Ending.

enum class End { kClose, kExit, kTrayExit, kEndSession };
// GoogleTest finds this by the enum's namespace and uses it when it prints a parameter; kTrayExit
// prints as 2.
void PrintTo(End e, std::ostream* os) { *os << static_cast<int>(e); }

class EndTest : public EventsTest, public ::testing::WithParamInterface<End> {};

TEST_P(EndTest, WritesTheSettingsOnceRemovesTheTrayIconAndQuits) {
  // Created before the ending starts, so that every write of the file is counted.
  FileWrites writes(dir_.string(), "dVantro.dat");
  // Without a working watch the count below would prove nothing.
  ASSERT_TRUE(writes.Watching());
  State().HistoryOn = 1;  // a change the file must hold afterwards
  switch (GetParam()) {
    case End::kClose: w_->UserClose(); break;
    case End::kExit: Command(2012); break;
    case End::kTrayExit:
      // The popup offers Exit only in the tray, so the window has to go there before the answer
      // 2012 can be chosen.
      ToTray();
      platform_.QueuePopupAnswer(2012);
      w_->TrayEvent(TrayEvent::RightButtonDown);
      platform_.Pump();
      break;
    case End::kEndSession: w_->EndSession(); break;
  }
  platform_.Pump();
  EXPECT_TRUE(platform_.QuitRequested());
  EXPECT_EQ(platform_.QuitCode(), 0);
  // An ending can pass through several handlers, but the settings may be written only once among
  // them.
  EXPECT_EQ(writes.Count(), 1);
  // Holds for the paths that never entered the tray as well: the icon's removal is asked for
  // whether or not one is shown.
  ASSERT_FALSE(platform_.TrayOps().empty());
  EXPECT_EQ(platform_.TrayOps().back().kind, TrayOp::Kind::Delete);
  EXPECT_FALSE(platform_.TrayShown());
  EXPECT_FALSE(w_->TimerRunning(ids::kTimerTick));
  SettingsRecord saved;
  // Reads the file back, so the check covers what was stored and not just that something was
  // written.
  ASSERT_TRUE(LoadSettingsFile(SettingsFile(), saved));
  EXPECT_EQ(saved.HistoryOn.load(), 1u);
  if (GetParam() != End::kClose) {
    EXPECT_TRUE(w_->Destroyed());
  }
}

// The lambda gives the tests readable suffixes in place of numbers. A new way to end needs a value
// here, a name, and a branch in the test's own switch.
INSTANTIATE_TEST_SUITE_P(Paths, EndTest,
                         ::testing::Values(End::kClose, End::kExit, End::kTrayExit,
                                           End::kEndSession),
                         [](const auto& info) {
                           switch (info.param) {
                             case End::kClose: return "WindowClose";
                             case End::kExit: return "Exit";
                             case End::kTrayExit: return "TrayExit";
                             case End::kEndSession: return "EndOfSession";
                           }
                           return "Unknown";
                         });

// The ending comes in two steps: settings, window and timer are dealt with at once, while the quit
// waits for the last job.
TEST_F(EventsTest, EndingWhileAJobWorksWaitsForItBeforeTheLoopEnds) {
  FileWrites writes(dir_.string(), "dVantro.dat");
  // The token counts as a running job for as long as it lives; the pointer lets the test choose
  // the moment it ends.
  auto job = std::make_unique<JobToken>();  // an import still writing
  w_->UserClose();
  platform_.Pump();
  EXPECT_EQ(writes.Count(), 1);
  EXPECT_FALSE(platform_.QuitRequested());
  EXPECT_FALSE(w_->IsShown()) << "gone for the user meanwhile";
  EXPECT_FALSE(w_->TimerRunning(ids::kTimerTick)) << "no stage starts on the way out";
  job.reset();
  // The waiting runs outside the message loop, so it has to get its turn first; the pump then
  // handles what it leaves for the window.
  platform_.RunIdleThreads();
  platform_.Pump();
  EXPECT_TRUE(platform_.QuitRequested());
  // Still one: the delayed quit must not write the settings a second time.
  EXPECT_EQ(writes.Count(), 1);
}

}  // namespace
}  // namespace vantro::testing
