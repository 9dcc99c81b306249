// The main window's controls on the headless platform: creation, combos and boxes from the
// settings, views, enablement by mode, the "All" box, and the creation steps.
#include "ui/main_window_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/main_window_events.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/headless/headless_platform.h"
#include "selection/selection_state.h"
#include "selection/user_pattern.h"

namespace vantro {
namespace {

using platform::ControlId;
using platform::ControlKind;
using platform::Rect;
using platform::headless::Control;
using platform::headless::HeadlessPlatform;
using platform::headless::HeadlessWindow;

// Records the commands the window receives, then lets the program's own handler run them.
class RecordingEvents : public platform::WindowEvents {
 public:
  // Ids in order of arrival, noted before the handler runs, so a command sent from within a
  // handler would come after the one that caused it.
  std::vector<ControlId> commands;
  void OnCreate(platform::Window& w) override { MainWindowEventsInstance().OnCreate(w); }
  void OnCommand(platform::Window& w, ControlId id, std::uint32_t code) override {
    commands.push_back(id);
    MainWindowEventsInstance().OnCommand(w, id, code);
  }
  void OnSize(platform::Window& w, platform::SizeEvent e) override {
    MainWindowEventsInstance().OnSize(w, e);
  }
};

// Tests change State() between SetUp() and Build(), because creation is when the controls read
// their settings.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    ResetSelectionState();
    SetFirstRunDefaults(State());
    platform_.SetScreenSize({1280, 800});
    platform::SetCurrent(&platform_);
  }
  void TearDown() override { platform::SetCurrent(nullptr); }

  // Creates the window but runs nothing that was posted, so a test sees the state exactly as
  // creation left it. Use BuildAndSettle() when the posted view refresh matters.
  HeadlessWindow& Build() {
    platform::MainWindowSpec desc;
    desc.className = "Vantro";
    desc.title = "Vantro";
    desc.width = 122;
    desc.height = 55;
    desc.events = &events_;
    platform_.CreateMainWindow(desc);
    return *platform_.Main();
  }

  // Builds, then runs what the creation posted (the first view refresh among it).
  HeadlessWindow& BuildAndSettle() {
    HeadlessWindow& w = Build();
    // Shown before pumping, so a posted maximise takes effect on a window that is already up and
    // is not undone by this normal show.
    w.Show(platform::ShowCommand::Normal);
    platform_.Pump();
    return w;
  }

  // Finds the first control whose whole text matches, so "Full Mode" is not taken for "Mode". This
  // is the way to reach "Mode", whose id leads to the "Note" label instead.
  const Control& ByText(const HeadlessWindow& w, std::string_view text) {
    for (const Control& c : w.Controls()) {
      if (c.text == text) return c;
    }
    ADD_FAILURE() << "no control reads " << text;
    // ASSERT macros need a void function, so a miss is recorded as a failure and some valid
    // control is returned. Checks after it then describe the wrong control.
    return w.Controls().front();
  }

  HeadlessPlatform platform_;
  RecordingEvents events_;
};

// The half-open range holding the controls that views show and hide. The "Mode" label's id lies in
// it too, though no view hides that label, so callers pair this with AnswersToItsId().
bool InViewIds(ControlId id) { return id >= 5300 && id < 5410; }

// Whether the control at index i is the one that lookups by its id find.
bool AnswersToItsId(const HeadlessWindow& w, std::size_t i) {
  // Compares addresses, not ids. For the "Mode" label, Find() returns the earlier "Note" control,
  // so the result is false.
  return w.Find(w.Controls()[i].id) == &w.Controls()[i];
}

// Compares the window with the program's own table row by row. Nothing is pumped, so the styles
// and texts are those given at creation.
TEST_F(MainWindowTest, CreatesEveryControlInTableOrderWithItsKindTextAndStyle) {
  SetText(State().SourcePath, "/music/Vantro.tdx");
  HeadlessWindow& w = Build();
  const auto& made = w.Controls();
  ASSERT_EQ(made.size(), std::size(layout::kControls));
  for (std::size_t i = 0; i < made.size(); ++i) {
    const auto& e = layout::kControls[i];
    SCOPED_TRACE(testing::Message() << "row " << i << " id " << e.id);
    EXPECT_EQ(made[i].id, e.id);
    EXPECT_EQ(made[i].kind, e.kind);
    if (e.id != ids::kSourcePathField) {
      EXPECT_EQ(made[i].text, e.text);
    }
    const bool hidden = (made[i].style & platform::kHidden) != 0;
    // The hidden style belongs to the "Disc" button alone. The controls of inactive views are not
    // created hidden; the view refresh hides them later.
    EXPECT_EQ(hidden, e.id == ids::kDiscButton);
    if (e.kind == ControlKind::Button || e.kind == ControlKind::Combo) {
      EXPECT_NE(made[i].style & platform::kBorder, 0u);
      EXPECT_NE(made[i].style & platform::kTabStop, 0u);
    }
    EXPECT_EQ(made[i].style & platform::kEditable, 0u) << "fields are read-only";
  }
  EXPECT_EQ(w.GetText(ids::kSourcePathField), "/music/Vantro.tdx");
  EXPECT_FALSE(w.IsControlVisible(ids::kDiscButton));
  EXPECT_EQ(w.GetText(ids::kDiscButton), "Disc");
  const Control* slider = w.Find(ids::kPositionSlider);
  ASSERT_NE(slider, nullptr);
  // The slider is given the range 0 to 100 at creation, whatever the screen size.
  EXPECT_EQ(slider->rangeMin, 0);
  EXPECT_EQ(slider->rangeMax, 100);
}

// Positions at W = 1280, H = 800: L1 620, L2 600, L3 560, L4 240, L5 242, Y 424.
struct Placement {
  ControlId id;
  Rect rect;
};
// The "Disc" button starts at 1280 - 800/2 - 60 = 820. The user combo is (640 - 155)/2 = 242 wide,
// so the Alt mode combo begins at 155 + 242 = 397. The queue list starts at 424 + 26 = 450 and is
// 800 - 450 - 20 = 330 high.
const Placement kPlacements1280x800[] = {
    {ids::kQueueList, {0, 450, 1280, 330}},
    {ids::kPositionSlider, {0, 400, 640, 20}},
    {ids::kUserCombo, {155, 424, 242, 300}},
    {ids::kAltModeCombo, {397, 424, 242, 300}},
    {ids::kDiscButton, {820, 50, 55, 55}},
    {ids::kSourcePathField, {640, 426, 640, 20}},
    {ids::kSourceModeCombo, {45, 424, 90, 180}},
    {ids::kNowPlayingName, {3, 30, 620, 25}},
    {5360, {8, 110, 620, 70}},
    {5301, {8, 110, 600, 20}},
    {5342, {55, 110, 560, 20}},
    {5349, {300, 170, 40, 20}},
    {5350, {55, 170, 240, 20}},
    {5351, {340, 170, 240, 20}},
    {ids::kPlayStop, {3, 3, 55, 25}},
    {5376, {260, 202, 40, 210}},
};

TEST_F(MainWindowTest, PlacesControlsFromTheScreenSize) {
  HeadlessWindow& w = Build();
  for (const Placement& p : kPlacements1280x800) {
    EXPECT_EQ(w.ControlRect(p.id), p.rect) << "id " << p.id;
  }
  // Looked up by text, since the label's id would return the rectangle of "Note".
  EXPECT_EQ(ByText(w, "Mode").rect, (Rect{3, 426, 40, 20}));
  EXPECT_EQ(ScreenMetrics().W, 1280);
  EXPECT_EQ(ScreenMetrics().H, 800);
  EXPECT_EQ(CoverRegion(), (Rect{640, 25, 640, 615}));
  EXPECT_EQ(RatingRegion(), (Rect{5, 55, 635, 20}));
}

TEST_F(MainWindowTest, ATinyScreenGivesEmptyControlsNotNegativeOnes) {
  // Replaces the size from SetUp() and must come before Build(). Here L4 is 20/2 - 40 = -30 and
  // the queue list's height is 100 - 100 - 20 = -20, so several formulas go below zero and have to
  // be raised to 0.
  platform_.SetScreenSize({200, 100});
  HeadlessWindow& w = Build();
  for (const Control& c : w.Controls()) {
    EXPECT_GE(c.rect.w, 0) << c.id;
    EXPECT_GE(c.rect.h, 0) << c.id;
  }
  EXPECT_EQ(w.ControlRect(ids::kUserCombo).w, 0);  // L5 = (100 - 155) / 2 < 0
}

// One combo with its full list of items and the index that should be selected, counted from 0.
struct ComboCase {
  ControlId id;
  std::vector<std::string> items;
  int selected;
};

TEST_F(MainWindowTest, CombosHoldTheirItemsInOrderAndSelectTheSettings) {
  AppState& s = State();
  // The values differ from one another where they can, and several name the last entry of their
  // list, so a combo reading the wrong setting or one item short shows up.
  s.ViewMode = 4;
  s.DatabaseFunction = 6;
  s.OffensiveLimit = 3;
  s.MinRate = 10;
  s.SourceMode = kModeDirectory;
  s.CurrentUser = 7;
  s.AltMode = 9;
  SetText(s.UserNames[7], "Rosa");
  SetText(s.AltNames[9], "Party");
  SetText(s.AltNames[10], "Eleventh");  // Alt mode 10 has no entry in the combo
  HeadlessWindow& w = Build();

  std::vector<std::string> users, alts;
  // Ten names each, matching the combos' length. The Alt name at index 10 is left out, so a combo
  // that listed it would fail the comparison.
  for (int i = 0; i < 10; ++i) {
    users.push_back(std::string(s.UserNames[i].data()));
    alts.push_back(std::string(s.AltNames[i].data()));
  }
  // Each row gives the id, the items and the selection. The selection equals the setting itself:
  // MinRate 10 picks index 10, the eleventh item. No setting made above stands behind the 0 for
  // combo 5213.
  const ComboCase cases[] = {
      {5213, {"Playlist", "Directory", "File"}, 0},
      {ids::kViewCombo, {"Tune", "File", "Filter", "Misc", "System", "Help"}, 4},
      {5305,
       {"Save DB as Playlist", "Remove duplicates", "Copy Ratings", "UpScore Songs",
        "Remove Missing files", "Reload Song Data", "ReDefault Songs"},
       6},
      {5373, {"Clean", "Muddy", "Dirty", "Really Dirty"}, 3},
      {5376, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 10},
      {ids::kSourceModeCombo, {"Playlist", "Directory", "DataBase"}, 1},
      {ids::kUserCombo, users, 7},
      {ids::kAltModeCombo, alts, 9},
  };
  for (const ComboCase& c : cases) {
    const Control* ctl = w.Find(c.id);
    ASSERT_NE(ctl, nullptr) << c.id;
    EXPECT_EQ(ctl->items, c.items) << "combo " << c.id;
    EXPECT_EQ(ctl->selection, c.selected) << "combo " << c.id;
  }
  // The expected lists were read from the state, so these two names are also checked as plain
  // text.
  EXPECT_EQ(w.ComboItem(ids::kUserCombo, 7), "Rosa");
  EXPECT_EQ(w.ComboItem(ids::kAltModeCombo, 9), "Party");
}

TEST_F(MainWindowTest, SettingsNamingNoItemLeaveTheComboWithoutSelection) {
  AppState& s = State();
  // The views run from 0 to 5, so this is the first number past the end; MinRate 11 and user 10
  // are likewise one past their lists.
  s.ViewMode = 6;
  s.MinRate = 11;
  // The largest 32-bit value, far beyond the four entries. It must not wrap round to a valid
  // index.
  s.OffensiveLimit = 0xFFFFFFFF;
  s.CurrentUser = 10;
  s.AltMode = 10;  // a real Alt mode, but the combo lists only 0 to 9
  // Settling matters here: the posted refresh is what applies view 6 and hides the view controls.
  HeadlessWindow& w = BuildAndSettle();
  for (ControlId id :
       {ids::kViewCombo, ControlId{5376}, ControlId{5373}, ids::kUserCombo, ids::kAltModeCombo}) {
    EXPECT_EQ(w.ComboSelection(id), -1) << id;
  }
  // No view has number 6: every view control stays hidden, the rest stays.
  for (std::size_t i = 0; i < w.Controls().size(); ++i) {
    const Control& c = w.Controls()[i];
    if (AnswersToItsId(w, i) && InViewIds(c.id)) {
      EXPECT_FALSE(c.visible) << c.id;
    }
  }
  EXPECT_TRUE(w.IsControlVisible(ids::kQueueList));
}

TEST_F(MainWindowTest, UnterminatedNamesFromADamagedFileStopAtTheirField) {
  AppState& s = State();
  // Fills the whole field and leaves no terminating zero, so reading it as a plain C string would
  // run on past its end.
  std::fill(s.UserNames[2].begin(), s.UserNames[2].end(), 'x');
  HeadlessWindow& w = Build();
  EXPECT_EQ(w.ComboItem(ids::kUserCombo, 2), std::string(kNameSize, 'x'));
  // The neighbouring name still reads as its default, which shows that the long name did not spill
  // into it.
  EXPECT_EQ(w.ComboItem(ids::kUserCombo, 3), "User 4");
}

TEST_F(MainWindowTest, BoxesShowTheirSettings) {
  AppState& s = State();
  // Pairs a box with the setting it shows. The pointers are taken once and used again after each
  // ResetAppState(), which relies on the state being reset in place.
  struct Box {
    ControlId id;
    Word* setting;
  };
  const Box boxes[] = {
      {5361, &s.AllTypes},
      {5363, &s.TypeFlags[kTypeMp3]},
      {5362, &s.TypeFlags[kTypeAvi]},
      {5365, &s.TypeFlags[kTypeWav]},
      {5364, &s.TypeFlags[kTypeMpg]},
      {5366, &s.TypeFlags[kTypeMid]},
      {5367, &s.TypeFlags[kTypeWma]},
      {5368, &s.TypeFlags[kTypeWmv]},
      {5369, &s.TypeFlags[kTypeAsf]},
      {5380, &s.TrayMode},
      {5387, &s.SavePos},
      {5382, &s.OnTop},
      {5386, &s.FullMode},
      {5384, &s.AutoPlay},
      {5381, &s.CoverArt},
      {5383, &s.MinimiseOnPlay},
      {5385, &s.FullMovie},
      {5388, &s.HistoryOn},
      {5389, &s.DirToId},
      {5390, &s.NoArtistRepeat},
  };
  // Two complementary patterns, so that every box is seen both ticked and clear.
  for (int pattern = 0; pattern < 2; ++pattern) {
    SCOPED_TRACE(pattern);
    ResetAppState();
    SetFirstRunDefaults(s);
    // Pattern 0 clears box 0 and ticks box 1; pattern 1 does the reverse. Neighbours in the list
    // differ in both, so a box wired to the setting next to its own fails.
    for (std::size_t i = 0; i < std::size(boxes); ++i) boxes[i].setting->store((i + pattern) % 2);
    // Boxes take their ticks at creation, so each pattern needs a new window. It gets its own
    // platform, and nothing is pumped.
    HeadlessPlatform p;
    platform::SetCurrent(&p);
    platform::MainWindowSpec desc;
    desc.events = &MainWindowEventsInstance();
    p.CreateMainWindow(desc);
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
      EXPECT_EQ(p.Main()->IsChecked(boxes[i].id), (i + pattern) % 2 == 1) << boxes[i].id;
    }
    // The local platform is destroyed at the end of this pass, so the current one goes back to the
    // fixture's first.
    platform::SetCurrent(&platform_);
  }
}

TEST_F(MainWindowTest, FontsAndTheQueueColumns) {
  AppState& s = State();
  // Five different widths, so swapped columns cannot pass unnoticed.
  const int widths[] = {111, 122, 233, 344, 55};
  for (int i = 0; i < 5; ++i) s.ColumnWidths[i] = widths[i];
  HeadlessWindow& w = Build();

  // Every control has the desktop's face; only the tune's name is larger.
  const platform::FontSpec large{false, 25};
  const platform::FontSpec system{};
  for (const Control& c : w.Controls()) {
    EXPECT_EQ(c.font, c.id == ids::kNowPlayingName ? large : system) << c.id;
  }

  const char* titles[] = {"Title", "Artist", "Album", "FileName", "Type"};
  const Control* list = w.Find(ids::kQueueList);
  ASSERT_NE(list, nullptr);
  // The loop below indexes the columns, so a wrong count has to stop the test.
  ASSERT_EQ(list->columns.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list->columns[i].title, titles[i]);
    EXPECT_EQ(list->columns[i].width, widths[i]);
  }
  EXPECT_EQ(w.ListRowCount(ids::kQueueList), 0);
}

TEST_F(MainWindowTest, TooltipsGoToTheFirstControlOfAnId) {
  HeadlessWindow& w = Build();
  // Tips are compared letter for letter, so a change of wording in the program has to be repeated
  // here.
  EXPECT_EQ(w.GetTooltip(1000), "Start/Stop Vantro");
  EXPECT_EQ(w.GetTooltip(5304), "Edit database defaults. Caution is recomended!");
  EXPECT_EQ(w.GetTooltip(5390),
            "Remember the last twenty Artists played and prevent multiple tunes from the same "
            "Artist being played");
  EXPECT_EQ(w.GetTooltip(ids::kAltModeCombo), "Current Alt Mode");
  EXPECT_FALSE(w.GetTooltip(5402).empty());
  // The second "..." shares 5223 with "Open", which carries the tip.
  EXPECT_EQ(w.Find(ids::kOpenSource)->text, "Open");
  EXPECT_EQ(w.GetTooltip(ids::kOpenSource), "Select the input Database / playlist / directory");
  // Counts the match, so that the test cannot pass merely because the second "..." was not there
  // to check.
  int secondOpen = 0;
  for (const Control& c : w.Controls()) {
    if (c.id == ids::kOpenSource && c.text == "...") {
      ++secondOpen;
      EXPECT_TRUE(c.tooltip.empty());
    }
  }
  EXPECT_EQ(secondOpen, 1);

  std::set<ControlId> tipped;
  for (const Control& c : w.Controls()) {
    if (!c.tooltip.empty()) tipped.insert(c.id);
  }
  // The set keeps each id once, so the sizes agree when each tip has its own id and that id exists
  // in the window. A tip for an unknown id would leave the set one short.
  EXPECT_EQ(tipped.size(), layout::kTooltips.size());
  for (ControlId untipped : {ControlId{5203}, ControlId{7000}, ControlId{5202}, ids::kQueueList}) {
    EXPECT_EQ(tipped.count(untipped), 0u) << untipped;
  }
}

TEST_F(MainWindowTest, CreationStepsSetTheStartingState) {
  AppState& s = State();
  // The state is first filled with values creation should replace: stage 10 becomes 0, record 0
  // becomes 1, the cover flag 1 becomes 0 and both paths lose "/old.mp3". Values left at their
  // start would prove nothing.
  s.NextStage = 10;
  s.CurrentRecord = 0;
  s.CoverShown = 1;
  SetText(s.LastPath, "/old.mp3");
  SetLastPosted("/old.mp3");
  // The flag is already 1 after the reset, before a window exists; creation clears it as it
  // finishes.
  ASSERT_EQ(s.CreatingWindow, 1u);
  HeadlessWindow& w = Build();
  EXPECT_EQ(s.NextStage.load(), 0u);
  EXPECT_EQ(s.CurrentRecord, 1u);
  EXPECT_EQ(s.CoverShown.load(), 0u);
  EXPECT_EQ(s.CreatingWindow, 0u);
  EXPECT_STREQ(s.LastPath.data(), "Vantro.exe");
  EXPECT_EQ(LastPosted(), "Vantro.exe");
  EXPECT_TRUE(w.TimerRunning(ids::kTimerTick));
  EXPECT_EQ(w.TimerPeriod(ids::kTimerTick), 1000u);
  EXPECT_TRUE(events_.commands.empty()) << "commands are posted, not run inside creation";
}

TEST_F(MainWindowTest, FullModeMaximisesOnceTheWindowIsUpAndRestoringGivesTheMiniPlayer) {
  State().FullMode = 1;
  HeadlessWindow& w = BuildAndSettle();
  // The order counts: the maximise is posted ahead of the Alt mode command, which brings the view
  // refresh.
  EXPECT_EQ(events_.commands, (std::vector<ControlId>{ids::kMaximise, ids::kAltModeCombo}));
  EXPECT_EQ(w.BringToFrontCount(), 1);
  EXPECT_TRUE(w.IsMaximized());
  EXPECT_EQ(w.ClientSize(), (platform::Size{1280, 800}));
  w.Show(platform::ShowCommand::Restore);
  EXPECT_FALSE(w.IsMaximized());
  // The restored frame has the size Build() asked for, so maximising must not overwrite the normal
  // size.
  EXPECT_EQ(w.FrameRect().w, 122);
  EXPECT_EQ(w.FrameRect().h, 55);
}

TEST_F(MainWindowTest, WithoutFullModeOnlyTheViewRefreshIsPosted) {
  State().FullMode = 0;
  // The Help view lets the test tell that the posted refresh ran: 5342 belongs to Tune and is
  // hidden, while 5400 belongs to Help and is shown.
  State().ViewMode = 5;
  HeadlessWindow& w = BuildAndSettle();
  EXPECT_EQ(events_.commands, (std::vector<ControlId>{ids::kAltModeCombo}));
  EXPECT_EQ(w.BringToFrontCount(), 0);
  EXPECT_FALSE(w.IsMaximized());
  EXPECT_FALSE(w.IsControlVisible(5342)) << "the posted refresh applied the Help view";
  EXPECT_TRUE(w.IsControlVisible(5400));
}

struct PatternCase {
  std::uint32_t mode;
  std::uint32_t alt;
  std::uint32_t expectedUser;
  std::uint32_t expectedPatternPos;
};

// WithParamInterface adds the parameter to an existing fixture; TestWithParam would bring in a
// second Test base class.
class PatternAtCreation : public MainWindowTest,
                          public ::testing::WithParamInterface<PatternCase> {};

// The default pattern of Alt mode 2 is "122": the first step reads position 1, user 2.
TEST_P(PatternAtCreation, StepsTheAltModeOnceInDataBaseModeOnly) {
  const PatternCase& c = GetParam();
  State().SourceMode = c.mode;
  State().AltMode = c.alt;
  // User 5 does not occur in the pattern "122", so a step is visible as a change and a missing
  // step leaves the 5.
  State().CurrentUser = 5;
  HeadlessWindow& w = BuildAndSettle();
  EXPECT_EQ(State().CurrentUser.load(), c.expectedUser);
  EXPECT_EQ(w.ComboSelection(ids::kUserCombo), static_cast<int>(c.expectedUser));
  // Patterns count users from 1 and CurrentUser counts from 0, so user 2 is stored as 1. A second
  // step would read position 2 and find user 2 again; the position is what shows that there was
  // one step.
  EXPECT_EQ(PatternPos(), c.expectedPatternPos);
}

// The first case is the one that steps. The second turns stepping off through Alt mode 0, the last
// two through a source mode other than DataBase.
INSTANTIATE_TEST_SUITE_P(Modes, PatternAtCreation,
                         ::testing::Values(PatternCase{kModeDataBase, 2, 1, 1},
                                           PatternCase{kModeDataBase, 0, 5, 0},
                                           PatternCase{kModePlaylist, 2, 5, 0},
                                           PatternCase{kModeDirectory, 2, 5, 0}));

class ViewTest : public MainWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(ViewTest, ShowsExactlyItsIdRangeAndLeavesTheRestAlone) {
  const int view = GetParam();
  // The view's ids run from first up to, but not including, end, as the check in the loop applies
  // them.
  const ControlId first = layout::kViews[view].first;
  const ControlId end = layout::kViews[view].end;
  // The window settles in view 0 before the switch, so the Tune controls have to be hidden again
  // by the other views.
  State().ViewMode = 0;
  HeadlessWindow& w = BuildAndSettle();
  State().ViewMode = static_cast<std::uint32_t>(view);
  ApplyViewAndMode(w);

  bool sawViewControl = false;
  for (std::size_t i = 0; i < w.Controls().size(); ++i) {
    const Control& c = w.Controls()[i];
    SCOPED_TRACE(testing::Message() << "control " << c.id << " \"" << c.text << "\"");
    if (!AnswersToItsId(w, i)) {
      // "Mode" and the second "..." are reached by nobody's id: never hidden.
      EXPECT_TRUE(c.visible);
    } else if (InViewIds(c.id)) {
      const bool inView = c.id >= first && c.id < end;
      EXPECT_EQ(c.visible, inView);
      sawViewControl = sawViewControl || inView;
    } else {
      // Outside the view ids a switch must change nothing; "Disc" is hidden for a reason of its
      // own, the missing cover.
      EXPECT_EQ(c.visible, c.id != ids::kDiscButton);
    }
  }
  // Guards against a range that matches no control, for which the loop would find nothing wrong.
  EXPECT_TRUE(sawViewControl);
  EXPECT_TRUE(ByText(w, "Mode").visible);
}

// The end of Range() is excluded, so this gives the views 0 to 5.
INSTANTIATE_TEST_SUITE_P(AllViews, ViewTest, ::testing::Range(0, 6));

TEST_F(MainWindowTest, HelpViewShowsOnlyHelpAndAbout) {
  State().ViewMode = 5;
  HeadlessWindow& w = BuildAndSettle();
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < w.Controls().size(); ++i) {
    const Control& c = w.Controls()[i];
    // "Mode" is visible in this view and its id lies in the range, so without the first condition
    // it would be listed as well.
    if (AnswersToItsId(w, i) && InViewIds(c.id) && c.visible) shown.push_back(c.text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Help", "About"}));
}

TEST_F(MainWindowTest, TheNoteLabelFollowsTheTuneViewWhileModeStays) {
  State().ViewMode = 0;
  HeadlessWindow& w = BuildAndSettle();
  // The id is shared, and lookups by it reach the label created first, "Note".
  EXPECT_EQ(w.GetText(layout::kModeLabel), "Note");
  EXPECT_TRUE(w.IsControlVisible(layout::kModeLabel));
  State().ViewMode = 3;
  ApplyViewAndMode(w);
  EXPECT_FALSE(w.IsControlVisible(layout::kModeLabel));
  EXPECT_TRUE(ByText(w, "Mode").visible);
}

// The first flag needs DataBase mode and Alt mode 0 together; the second needs DataBase mode
// alone.
struct ModeCase {
  std::uint32_t mode;
  std::uint32_t alt;
  bool singleUserEnabled;  // 5221, 5205
  bool dataBaseEnabled;    // 5000, 5373, 5376, 5352, 5304, 5305, 5306, 2013
};

class ModeTest : public MainWindowTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, EnablesByModeAndAltMode) {
  const ModeCase& c = GetParam();
  State().SourceMode = kModePlaylist;  // no pattern step at creation
  HeadlessWindow& w = BuildAndSettle();
  State().SourceMode = c.mode;
  State().AltMode = c.alt;
  // Enabling must not depend on the view, so the same ids are checked in all six, also while a
  // view keeps some of them hidden.
  for (std::uint32_t view = 0; view < 6; ++view) {
    State().ViewMode = view;
    ApplyViewAndMode(w);
    for (ControlId id : {5221u, 5205u}) {
      EXPECT_EQ(w.IsControlEnabled(id), c.singleUserEnabled) << id << " view " << view;
    }
    for (ControlId id : {5000u, 5373u, 5376u, 5352u, 5304u, 5305u, 5306u, 2013u}) {
      EXPECT_EQ(w.IsControlEnabled(id), c.dataBaseEnabled) << id << " view " << view;
    }
    // These stay enabled in all modes. Id 5223 stands for "Open" here, not for the second "...".
    for (ControlId id : {1000u, 1004u, 5200u, 5201u, 5223u, 5222u, 5213u, 5211u, 7000u}) {
      EXPECT_TRUE(w.IsControlEnabled(id)) << id << " view " << view;
    }
  }
}

// Alt mode 10 has no entry in the combo, yet it still counts as an Alt mode and disables the
// single-user controls.
INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
                         ::testing::Values(ModeCase{kModePlaylist, 0, false, false},
                                           ModeCase{kModeDirectory, 0, false, false},
                                           ModeCase{kModeDirectory, 3, false, false},
                                           ModeCase{kModeDataBase, 0, true, true},
                                           ModeCase{kModeDataBase, 3, false, true},
                                           ModeCase{kModeDataBase, 10, false, true}));

TEST_F(MainWindowTest, AllDisablesTheTypeBoxesWithoutChangingTheirTicks) {
  AppState& s = State();
  // View 2 is Filter, which shows the "All" box and the type boxes. "All" starts clear, so the
  // type boxes start enabled.
  s.ViewMode = 2;
  s.AllTypes = 0;
  // Two boxes start clear, so an "All" that ticked the types would change the list of ticks.
  s.TypeFlags[kTypeMp3] = 0;
  s.TypeFlags[kTypeWmv] = 0;
  HeadlessWindow& w = BuildAndSettle();
  const ControlId types[] = {5362, 5363, 5364, 5365, 5366, 5367, 5368, 5369};
  // Reads the ticks afresh on each call, in the order of the types array, so lists from different
  // moments can be compared directly.
  auto ticks = [&] {
    std::vector<bool> t;
    for (ControlId id : types) t.push_back(w.IsChecked(id));
    return t;
  };
  const std::vector<bool> before = ticks();
  for (ControlId id : types) EXPECT_TRUE(w.IsControlEnabled(id)) << id;

  ASSERT_TRUE(w.Click(layout::kAllBox));
  // The click changes the setting; the type boxes are then brought in line by this call, as
  // nothing is pumped here.
  ApplyViewAndMode(w);
  for (ControlId id : types) EXPECT_FALSE(w.IsControlEnabled(id)) << id;
  // The "All" box must not disable itself, or it could not be cleared again.
  EXPECT_TRUE(w.IsControlEnabled(layout::kAllBox));
  EXPECT_EQ(ticks(), before);

  ASSERT_TRUE(w.Click(layout::kAllBox));
  ApplyViewAndMode(w);
  for (ControlId id : types) EXPECT_TRUE(w.IsControlEnabled(id)) << id;
  EXPECT_EQ(ticks(), before);
}

TEST_F(MainWindowTest, RefillingTheUserListsReplacesTheNames) {
  HeadlessWindow& w = Build();
  AppState& s = State();
  SetText(s.UserNames[0], "Ada");
  SetText(s.AltNames[1], "Evening");
  s.CurrentUser = 4;
  s.AltMode = 1;
  // The combos still hold the names from creation. They are emptied first, as a normal caller
  // would do.
  w.ComboReset(ids::kUserCombo);
  w.ComboReset(ids::kAltModeCombo);
  FillUserLists(w);
  FillUserLists(w);  // a caller that forgot to empty them still gets ten names
  // Still ten after two fills, so FillUserLists() replaces the entries and does not append to
  // them.
  EXPECT_EQ(w.ComboCount(ids::kUserCombo), 10);
  EXPECT_EQ(w.ComboCount(ids::kAltModeCombo), 10);
  EXPECT_EQ(w.ComboItem(ids::kUserCombo, 0), "Ada");
  EXPECT_EQ(w.ComboItem(ids::kAltModeCombo, 1), "Evening");
  // Refilling also sets the selection again from CurrentUser and AltMode, which were changed after
  // the window was built.
  EXPECT_EQ(w.ComboSelection(ids::kUserCombo), 4);
  EXPECT_EQ(w.ComboSelection(ids::kAltModeCombo), 1);
}

}  // namespace
}  // namespace vantro
