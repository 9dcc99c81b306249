// The command handler on the headless platform, through the program's own window: what each
// button, list, check box and menu entry does, the deferred actions it asks for, the dialogs it
// opens and what it does while one of them is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/commands.h"
#include "catalogue/tune_schema.h"
#include "catalogue/user_edits.h"
#include "store/store.h"
#include "tests/app/program_fixture.h"
#include "ui/main_window_layout.h"

namespace vantro::testing {
namespace {

namespace fs = std::filesystem;
using platform::ShowCommand;

// Sends command ids to the program's window and checks the outcome in the shared application
// state, in the window's controls and timers, and in the catalogue. A test first sets up state,
// queue or catalogue, wires the dialogs or player hooks it needs, issues the command, and then
// advances the test platform's clock so that timed work can run. Work that is put off is recorded
// in PendingAction and carried out from the deferred timer, so several tests look at the state
// both before and after that timer fires.
class CommandsTest : public ProgramTest {
 protected:
  // Opens the store for this one read and closes it again, so that the program can open the
  // catalogue afterwards. A store that does not open gives 0xFFFFFFFF, which cannot be mistaken
  // for an ordinary small value.
  std::uint32_t FieldOf(const std::string& catalogue, std::uint32_t record, std::uint32_t field) {
    if (OpenStore(catalogue.c_str(), 0) == 0) return 0xFFFFFFFF;
    const std::uint32_t v = ReadNumber(kStoreToken, record, field);
    CloseStore(kStoreToken);
    return v;
  }
};

// --- Play, Stop, Skip and the player commands.

TEST_F(CommandsTest, PlayWithAnEmptyQueueBuildsFromTheCatalogue) {
  // The source decides the first stage: the data base mode begins with kNextBuild, the playlist
  // mode with kNextSelect. Playing and NextStage are reset in each round because the round before
  // has changed them.
  for (std::uint32_t mode : {kModeDataBase, kModePlaylist}) {
    State().Playing = 0;
    State().NextStage = kNextNone;
    State().SourceMode = mode;
    Command(ids::kPlayStop);
    EXPECT_EQ(State().Playing.load(), 1u);
    EXPECT_EQ(State().PlayRequest.load(), kPlayWanted);
    EXPECT_EQ(State().NextStage.load(), mode == kModeDataBase ? kNextBuild : kNextSelect);
    EXPECT_EQ(w_->GetText(ids::kPlayStop), "Stop");
    EXPECT_EQ(w_->SystemMenuEntries().at(1).text, "Stop");
    EXPECT_EQ(w_->TimerPeriod(ids::kTimerTick), 1000u);
    // The same button stops again, so the next round starts with the button text and the tick
    // timer back in their stopped state.
    Command(ids::kPlayStop);
  }
}

TEST_F(CommandsTest, StopWhilePlayingClosesThePlayer) {
  FillQueue(2);
  Command(ids::kPlayStop);
  platform_.AdvanceTime(1000);
  ASSERT_EQ(started_.size(), 1u);
  // A tune must really be loaded here; otherwise the later check that Stop sets EndPosition to 0
  // would prove nothing.
  ASSERT_NE(State().EndPosition, 0u);
  BlitzBuild(*w_);  // timer 3 as well
  Command(ids::kPlayStop);
  EXPECT_EQ(State().Playing.load(), 0u);
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(State().EndPosition, 0u);
  EXPECT_EQ(w_->GetText(ids::kPlayStop), "Play");
  EXPECT_EQ(w_->SystemMenuEntries().at(1).text, "Play");
  EXPECT_FALSE(w_->TimerRunning(ids::kTimerTick));
  EXPECT_FALSE(w_->TimerRunning(ids::kTimerBlitz));
  // Stop with nothing loaded closes nothing (with nothing prepared, Play starts no tune).
  RemoveFirstEntries(State().QueueCount);
  // The first press is Play and the second is Stop. No tune was loaded in between, so closed_
  // keeps the 1 it got from the Stop above.
  Command(ids::kPlayStop);
  Command(ids::kPlayStop);
  EXPECT_EQ(closed_, 1);
}

TEST_F(CommandsTest, SkipWhileStoppedWaitsForPlay) {
  FillQueue(3);
  Command(ids::kSkip);
  EXPECT_EQ(State().PlayRequest.load(), kPlayWanted);
  // Three periods of the one-second tick go by and no tune starts, so the recorded request alone
  // does not begin play. After Play, a single period is enough.
  platform_.AdvanceTime(3000);
  EXPECT_TRUE(started_.empty());
  Command(ids::kPlayStop);
  platform_.AdvanceTime(1000);
  EXPECT_EQ(started_.size(), 1u);
  // Skip while playing: the next tick starts the next tune.
  Command(ids::kSkip);
  platform_.AdvanceTime(1000);
  EXPECT_EQ(started_.size(), 2u);
}

TEST_F(CommandsTest, PlayerCommandsGoToThePlayer) {
  Command(ids::kRestart);
  Command(ids::kBack);
  Command(ids::kFullScreenToggle);
  // Sent twice on purpose: each press must reach the player, giving a count of 2, rather than a
  // pair being merged or cancelled out.
  Command(ids::kFullScreenToggle);
  EXPECT_EQ(restart_, 1);
  EXPECT_EQ(back_, 1);
  EXPECT_EQ(fullScreen_, 2);
  // With no player wired they change nothing.
  SetPlayCycleHooks({});
  // Without hooks there are no calls to count, so the test compares the settings that a stray
  // toggle or play request would have changed.
  const std::uint32_t fullMovie = State().FullMovie;
  for (auto id : {ids::kRestart, ids::kBack, ids::kFullScreenToggle}) Command(id);
  EXPECT_EQ(State().FullMovie.load(), fullMovie);
  EXPECT_EQ(State().PlayRequest.load(), kPlayNone);
}

TEST_F(CommandsTest, BlitzBuildRunsTheStagesInTheForeground) {
  // Blitz build works from its own one-second timer and leaves the tick timer off. It still sets
  // Playing and the button text as Play does, so the same button serves to stop it.
  Command(ids::kBlitzBuild);
  EXPECT_EQ(State().NextStage.load(), kNextBuild);
  EXPECT_FALSE(w_->TimerRunning(ids::kTimerTick));
  EXPECT_EQ(w_->TimerPeriod(ids::kTimerBlitz), 1000u);
  EXPECT_EQ(State().Playing.load(), 1u);
  EXPECT_EQ(w_->GetText(ids::kPlayStop), "Stop");
}

TEST_F(CommandsTest, DiscSwitchesThePictureAtTheNextTick) {
  // CoverShown starts at 1 so that the press can be seen to clear it. No time is advanced: the two
  // flags change within the command itself.
  State().CoverShown = 1;
  State().DiscArt = 0;
  Command(ids::kDiscButton);
  EXPECT_EQ(State().DiscArt.load(), 1u);
  EXPECT_EQ(State().CoverShown.load(), 0u);
  Command(ids::kDiscButton);
  EXPECT_EQ(State().DiscArt.load(), 0u);
}

// --- Rating.

TEST_F(CommandsTest, RatingSevenForUserThreeIsStoredASecondLater) {
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 1), Tune("/m/b.mp3", 1)});
  // Ratings are kept per user. With CurrentUser at 2 the rating is read from field 18, while the
  // tests that leave the user alone read field 12.
  State().CurrentUser = 2;
  // The first tune of a catalogue is record 2, so the second one, /m/b.mp3, is record 3.
  State().CurrentRecord = 3;  // /m/b.mp3
  w_->SetText(5313, "/m/b.mp3");
  Command(ids::kMaximise);
  bool priorityWhileOpen = false;
  Dialogs().RatingPad = [&](platform::Window&, std::string_view) -> std::uint32_t {
    priorityWhileOpen = State().PriorityFlag != 0;
    // The pad answers with a number whose last digits are the rating: 1207 means 7, which ends up
    // in the catalogue as 64. An answer of 2 means cancelled.
    return 1207;
  };
  Command(ids::kRatingButton);
  EXPECT_TRUE(priorityWhileOpen);
  EXPECT_EQ(State().PriorityFlag.load(), 0u);
  EXPECT_STREQ(State().CurrentName.data(), "/m/b.mp3");
  EXPECT_EQ(State().PendingAction, kActionRating);
  EXPECT_EQ(w_->TimerPeriod(ids::kTimerDeferred), 1000u);
  // Forgets earlier repaint requests, so that the region found below must come from storing the
  // rating.
  w_->ClearInvalidated();
  // Stops one millisecond short of the deferred period, then takes the last one, to show that the
  // write happens at the full second and not earlier.
  platform_.AdvanceTime(999);
  EXPECT_EQ(FieldOf(cat, 3, 18), 1u) << "not before the second has passed";
  platform_.AdvanceTime(1);
  EXPECT_EQ(FieldOf(cat, 3, 18), 64u);
  // The other tune's rating for the same user must stay as it was.
  EXPECT_EQ(FieldOf(cat, 2, 18), 1u);
  EXPECT_EQ(State().CurrentRating, 7u);
  ASSERT_FALSE(w_->Invalidated().empty());
  EXPECT_EQ(w_->Invalidated().back(), RatingRegion());
  EXPECT_EQ(w_->Paint().size(), 1u + 7u);
}

// The pad names the tune it rates, and the rating goes to that tune even when the player has
// moved on to another before the rating is stored.
TEST_F(CommandsTest, ThePadRatesTheTuneItNamedWhenThePlayerMovedOn) {
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 1), Tune("/m/b.mp3", 1)});
  State().CurrentRecord = 2;  // /m/a.mp3
  State().Playing = 1;
  State().EndPosition = 3000;
  // The pad's caption is made from these window lines: 5342 holds the title and 5340 the name put
  // after the dash. The path in 5313 is used when there is no title.
  w_->SetText(5313, "/m/a.mp3");
  w_->SetText(5342, "Morning Light");
  w_->SetText(5340, "Ada Harbour");
  State().CurrentRating = 4;
  std::string caption;
  Dialogs().RatingPad = [&](platform::Window&, std::string_view c) -> std::uint32_t {
    caption = std::string(c);
    // The next tune starts while the pad is open.
    State().CurrentRecord = 3;
    // Record and name both change while the pad is open, as they would at a change of tune. A
    // rating stored from the current state would now land on record 3, so the command has to
    // remember its tune before it opens the pad.
    SetText(State().CurrentName, "/m/b.mp3");
    return 1209;
  };
  Command(ids::kRatingButton);
  EXPECT_EQ(caption, "Morning Light \u2013 Ada Harbour");
  platform_.AdvanceTime(1000);
  EXPECT_EQ(FieldOf(cat, 2, 12), ValueFromRating(9));
  // Record 3 keeps its initial 1, and CurrentRating keeps the 4 set above, because the 9 belongs
  // to a tune that is no longer the current one.
  EXPECT_EQ(FieldOf(cat, 3, 12), 1u) << "the tune now playing keeps its rating";
  EXPECT_EQ(State().CurrentRating, 4u) << "the row shows the tune now playing";

  // A tune with no title is named by its file.
  w_->SetText(5342, "No Data");
  w_->SetText(5313, "/m/b.mp3");
  Dialogs().RatingPad = [&](platform::Window&, std::string_view c) -> std::uint32_t {
    caption = std::string(c);
    // Cancels the pad, since only its caption matters here.
    return 2;
  };
  Command(ids::kRatingButton);
  // "No Data" in the title line counts as having no title, and only the last part of /m/b.mp3 is
  // shown.
  EXPECT_EQ(caption, "b.mp3");
}

TEST_F(CommandsTest, ADialogClosedBeforeTheRatingIsStoredDoesNotChangeIt) {
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 1)});
  State().CurrentRecord = 2;
  Dialogs().RatingPad = [](platform::Window&, std::string_view) -> std::uint32_t { return 1207; };
  Command(ids::kRatingButton);
  // DialogResult is shared with other dialogs. If the deferred action took the rating from it, it
  // would find 1 here instead of the 1207 that the pad returned.
  State().DialogResult = 1;  // e.g. the About box, closed with OK meanwhile
  platform_.AdvanceTime(1000);
  EXPECT_EQ(FieldOf(cat, 2, 12), 64u);
  EXPECT_EQ(State().CurrentRating, 7u);
}

TEST_F(CommandsTest, ACancelledOrMissingPadStoresNothing) {
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 1)});
  State().CurrentRecord = 2;
  // One round has a pad that answers 2, the other has no pad at all. Both must leave PriorityFlag
  // at 0, because a flag left set would make the next rating command be ignored.
  for (bool pad : {true, false}) {
    Dialogs().RatingPad = nullptr;
    if (pad)
      Dialogs().RatingPad = [](platform::Window&, std::string_view) -> std::uint32_t { return 2; };
    Command(ids::kRatingButton);
    EXPECT_EQ(State().PriorityFlag.load(), 0u);
    EXPECT_EQ(State().PendingAction, kActionNone);
    EXPECT_FALSE(w_->TimerRunning(ids::kTimerDeferred));
    // Twice the rating's deferred period, so a write that had been requested by mistake would have
    // shown up by now.
    platform_.AdvanceTime(2000);
    EXPECT_EQ(FieldOf(cat, 2, 12), 1u);
  }
}

TEST_F(CommandsTest, RatingIsIgnoredWhileAnotherCommandHoldsPriorityOrAnActionWaits) {
  int opened = 0;
  Dialogs().RatingPad = [&](platform::Window&, std::string_view) -> std::uint32_t {
    ++opened;
    return 1205;
  };
  State().PriorityFlag = 1;
  Command(ids::kRatingButton);
  // The flag was set by somebody else, so the refused command must not clear it on its way out.
  EXPECT_EQ(State().PriorityFlag.load(), 1u);
  State().PriorityFlag = 0;
  // A waiting action also blocks the rating. The commands in the deferred table further down
  // behave differently: there the newest request replaces the one that waits.
  RequestDeferredAction(*w_, kActionRemove, 1000);
  Command(ids::kRatingButton);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(State().PendingAction, kActionRemove);
}

// --- Lists.

struct ListCase {
  platform::ControlId id;
  // The setting that the list writes, as a pointer to member, so that one loop can check lists
  // with different settings.
  Word AppState::*field;
  // The index to choose. The setting must hold exactly this number afterwards, with no offset.
  int choose;
};

TEST_F(CommandsTest, ListsStoreTheirSelectionAndKeepItWhenThereIsNone) {
  const ListCase cases[] = {
      {ids::kUserCombo, &AppState::CurrentUser, 6},
      {ids::kAltModeCombo, &AppState::AltMode, 3},
      {ids::kViewCombo, &AppState::ViewMode, 5},
      {layout::kOffensiveCombo, &AppState::OffensiveLimit, 2},
      {layout::kMinRateCombo, &AppState::MinRate, 9},
  };
  for (const ListCase& c : cases) {
    // Reset for every case, because the loop itself changes both: the second case sets AltMode to
    // 3 and the third sets ViewMode to 5, which would leave the Filter page before its two lists
    // are tried.
    State().AltMode = 0;
    State().ViewMode = 2;  // the Filter page holds the offensive and rating lists
    ApplyViewAndMode(*w_);
    ASSERT_TRUE(w_->ChooseItem(c.id, c.choose)) << c.id;
    platform_.Pump();
    EXPECT_EQ((State().*c.field).load(), static_cast<std::uint32_t>(c.choose)) << c.id;
    // A notification while the list shows no selection leaves the setting alone.
    w_->ComboSelect(c.id, -1);
    Command(c.id);
    EXPECT_EQ((State().*c.field).load(), static_cast<std::uint32_t>(c.choose)) << c.id;
  }
}

TEST_F(CommandsTest, AltModeTenStaysWhenItsListIsTouched) {
  EXPECT_TRUE(platform_.PressKey('A'));
  EXPECT_TRUE(platform_.PressKey('0'));
  platform_.Pump();
  ASSERT_EQ(State().AltMode.load(), 10u);
  // Mode 10 was reached by the keys A and 0, and the list shows no selection for it. The
  // notification that follows must not store that -1 over the mode.
  EXPECT_EQ(w_->ComboSelection(ids::kAltModeCombo), -1);
  Command(ids::kAltModeCombo);
  EXPECT_EQ(State().AltMode.load(), 10u);
  // Alt mode 10 is not single-user: the rating button stays off.
  EXPECT_FALSE(w_->IsControlEnabled(ids::kRatingButton));
}

TEST_F(CommandsTest, TheViewListShowsItsPage) {
  ASSERT_TRUE(w_->ChooseItem(ids::kViewCombo, 5));
  platform_.Pump();
  EXPECT_TRUE(w_->IsControlVisible(layout::kHelpButton));
  EXPECT_FALSE(w_->IsControlVisible(layout::kDetails));
  ASSERT_TRUE(w_->ChooseItem(ids::kViewCombo, 4));
  platform_.Pump();
  // Showing the page also fills in its text; the queue is empty here, hence the 0.
  EXPECT_EQ(w_->GetText(ids::kPreparedLine), "0 tunes prepared");
}

TEST_F(CommandsTest, DataBaseInThePlayModeListTakesASecondAndKeepsTheQueue) {
  State().SourceMode = kModePlaylist;
  ApplyViewAndMode(*w_);
  FillQueue(3);
  // Puts the cycle in the middle of its stages, so that the change of source can be seen to drop
  // the stage that was due next.
  State().NextStage = kNextGather;
  ASSERT_TRUE(w_->ChooseItem(ids::kSourceModeCombo, 2));
  platform_.Pump();
  EXPECT_EQ(State().PendingAction, kActionPlayMode);
  EXPECT_EQ(w_->TimerPeriod(ids::kTimerDeferred), 1000u);
  // The choice is only a request so far. SourceMode keeps the old value until the deferred timer
  // fires.
  EXPECT_EQ(State().SourceMode.load(), kModePlaylist);
  platform_.AdvanceTime(1000);
  EXPECT_EQ(State().SourceMode.load(), kModeDataBase);
  // The tick of the same second may begin the next cycle from the new source already.
  EXPECT_TRUE(State().NextStage.load() == kNextNone || State().StageBuilding.load() == 0);
  // Only the source changes; the three tunes already queued stay in the list.
  EXPECT_EQ(Rows(), 3);
  EXPECT_TRUE(w_->IsControlEnabled(ids::kRatingButton));
}

// --- Check boxes.

struct BoxCase {
  platform::ControlId id;
  // A function rather than a pointer to member, because some boxes belong to single elements of
  // the TypeFlags array, which a pointer to member cannot name.
  Word& (*field)(AppState&);
  // The page that holds the box. The test shows it before clicking.
  std::uint32_t view;
};

Word& TypeFlag(AppState& s, std::size_t i) { return s.TypeFlags[i]; }

TEST_F(CommandsTest, EveryCheckBoxCopiesItsStateIntoItsSetting) {
  const BoxCase boxes[] = {
      {5381, [](AppState& s) -> Word& { return s.CoverArt; }, 3},
      {5382, [](AppState& s) -> Word& { return s.OnTop; }, 3},
      {5383, [](AppState& s) -> Word& { return s.MinimiseOnPlay; }, 3},
      {5384, [](AppState& s) -> Word& { return s.AutoPlay; }, 3},
      {5385, [](AppState& s) -> Word& { return s.FullMovie; }, 3},
      {5386, [](AppState& s) -> Word& { return s.FullMode; }, 3},
      {5380, [](AppState& s) -> Word& { return s.TrayMode; }, 3},
      {5387, [](AppState& s) -> Word& { return s.SavePos; }, 3},
      {5388, [](AppState& s) -> Word& { return s.HistoryOn; }, 3},
      {5389, [](AppState& s) -> Word& { return s.DirToId; }, 3},
      {5390, [](AppState& s) -> Word& { return s.NoArtistRepeat; }, 3},
      {5361, [](AppState& s) -> Word& { return s.AllTypes; }, 2},
      {5363, [](AppState& s) -> Word& { return TypeFlag(s, kTypeMp3); }, 2},
      {5362, [](AppState& s) -> Word& { return TypeFlag(s, kTypeAvi); }, 2},
      {5365, [](AppState& s) -> Word& { return TypeFlag(s, kTypeWav); }, 2},
      {5364, [](AppState& s) -> Word& { return TypeFlag(s, kTypeMpg); }, 2},
      {5366, [](AppState& s) -> Word& { return TypeFlag(s, kTypeMid); }, 2},
      {5367, [](AppState& s) -> Word& { return TypeFlag(s, kTypeWma); }, 2},
      {5369, [](AppState& s) -> Word& { return TypeFlag(s, kTypeAsf); }, 2},
      {5368, [](AppState& s) -> Word& { return TypeFlag(s, kTypeWmv); }, 2},
  };
  for (const BoxCase& b : boxes) {
    State().ViewMode = b.view;
    // All is cleared in the state and in its box for every case, because while it is ticked the
    // single type boxes are disabled and could not be clicked.
    State().AllTypes = 0;
    w_->SetCheck(layout::kAllBox, false);
    ApplyViewAndMode(*w_);
    // Two clicks cover both directions, whatever state the box starts in: one ticks it and the
    // other clears it. The setting is therefore compared with the box and not with a fixed value.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(w_->Click(b.id)) << b.id;
      platform_.Pump();
      EXPECT_EQ(b.field(State()).load(), w_->IsChecked(b.id) ? 1u : 0u) << b.id;
    }
  }
}

TEST_F(CommandsTest, OnTopAppliesAtOnceAndFullModeDoesNotResize) {
  State().ViewMode = 3;
  ApplyViewAndMode(*w_);
  w_->Show(ShowCommand::Restore);
  ASSERT_FALSE(w_->IsChecked(5382));
  ASSERT_TRUE(w_->Click(5382));
  EXPECT_TRUE(w_->IsTopMost());
  ASSERT_TRUE(w_->Click(5382));
  EXPECT_FALSE(w_->IsTopMost());

  // Full Mode is ticked from the first-run settings; clearing and ticking it never resizes.
  ASSERT_TRUE(w_->IsChecked(5386));
  ASSERT_TRUE(w_->Click(5386));
  EXPECT_EQ(State().FullMode.load(), 0u);
  ASSERT_TRUE(w_->Click(5386));
  EXPECT_EQ(State().FullMode.load(), 1u);
  EXPECT_FALSE(w_->IsMaximized());
  // The next size event takes the window's state again.
  w_->Show(ShowCommand::Minimize);
  State().TrayMode = 0;
  // The box had just set FullMode to 1, but the window comes back unmaximised, so the size event
  // writes 0 over it.
  w_->Show(ShowCommand::Restore);
  EXPECT_EQ(State().FullMode.load(), 0u);
}

TEST_F(CommandsTest, AllDisablesTheSingleTypeBoxes) {
  // State and box must both start cleared, so that the first click turns All on and the second
  // turns it off.
  State().AllTypes = 0;
  w_->SetCheck(layout::kAllBox, false);
  State().ViewMode = 2;
  ApplyViewAndMode(*w_);
  ASSERT_TRUE(w_->Click(layout::kAllBox));
  EXPECT_EQ(State().AllTypes.load(), 1u);
  for (platform::ControlId id = layout::kFirstTypeBox; id <= layout::kLastTypeBox; ++id)
    EXPECT_FALSE(w_->IsControlEnabled(id)) << id;
  ASSERT_TRUE(w_->Click(layout::kAllBox));
  for (platform::ControlId id = layout::kFirstTypeBox; id <= layout::kLastTypeBox; ++id)
    EXPECT_TRUE(w_->IsControlEnabled(id)) << id;
}

// --- Help, About, On Top, maximise, Exit.

TEST_F(CommandsTest, HelpOpensTheProgramsReadMeThroughTheDesktop) {
  const std::string page = PathIn("ReadMe.htm");
  std::ofstream(page) << "<html></html>";
  // The command, the button on the page and the F1 key lead to the same page, which accounts for
  // the three opened documents expected below.
  for (platform::ControlId id : {ids::kHelp, layout::kHelpButton}) Command(id);
  EXPECT_TRUE(platform_.PressKey(platform::keys::kF1));
  platform_.Pump();
  EXPECT_EQ(platform_.OpenedDocuments(), (std::vector<std::string>(3, page)));
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  // No program for the page, or no page: a message names it, once for each try.
  platform_.SetOpenDocumentResult(false);
  Command(ids::kHelp);
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_NE(platform_.MessageBoxes()[0].text.find("could not be opened"), std::string::npos);
  EXPECT_NE(platform_.MessageBoxes()[0].text.find(page), std::string::npos);
  platform_.SetOpenDocumentResult(true);
  std::filesystem::remove(page);
  Command(ids::kHelp);
  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  EXPECT_NE(platform_.MessageBoxes()[1].text.find("missing"), std::string::npos);
  // Three successful tries and the refused one make 4. The missing page adds nothing, so its
  // absence is noticed before the desktop is asked to open it.
  EXPECT_EQ(platform_.OpenedDocuments().size(), 4u);
}

TEST_F(CommandsTest, AboutOnlyWhileNoDialogIsOpen) {
  int shown = 0;
  Command(2006);  // no About box wired: nothing shows
  EXPECT_TRUE(platform_.Dialogs().empty());
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  Dialogs().About = [&](platform::Window&) { ++shown; };
  Command(2006);
  Command(layout::kAboutButton);
  EXPECT_EQ(shown, 2);
  // With a dialog marked as open the command is dropped, not kept for later, and the count stays
  // at 2.
  State().DialogOpen = 1;
  Command(2006);
  EXPECT_EQ(shown, 2);
}

TEST_F(CommandsTest, PopupOnTopLeavesTheBoxAsItWas) {
  ASSERT_FALSE(w_->IsChecked(5382));
  Command(2008);
  EXPECT_EQ(State().OnTop.load(), 1u);
  EXPECT_TRUE(w_->IsTopMost());
  // The menu entry changes the setting and the window but not the check box, so the two can
  // differ. A later click on the box copies the box's own new state into the setting.
  EXPECT_FALSE(w_->IsChecked(5382));
  Command(2008);
  EXPECT_EQ(State().OnTop.load(), 0u);
  EXPECT_FALSE(w_->IsTopMost());
}

TEST_F(CommandsTest, MaximiseAndExit) {
  w_->Show(ShowCommand::Restore);
  Command(ids::kMaximise);
  EXPECT_TRUE(w_->IsMaximized());
  EXPECT_EQ(State().FullMode.load(), 1u);
  // Exit destroys the window, asks the platform to quit and leaves the settings file behind.
  Command(2012);
  EXPECT_TRUE(w_->Destroyed());
  EXPECT_TRUE(platform_.QuitRequested());
  EXPECT_TRUE(fs::exists(SettingsFile()));
}

// --- Options, Advanced, Details.

TEST_F(CommandsTest, OptionsAndAdvancedOpenTheirDialogs) {
  // Not wired yet: nothing shows.
  Command(ids::kDatabaseOptions);
  Command(layout::kAdvanced);
  // Each command checks for its dialog before using it, so an unwired one is no error and puts up
  // no message.
  EXPECT_TRUE(platform_.Dialogs().empty());
  int options = 0, internals = 0;
  Dialogs().DatabaseOptions = [&](platform::Window&) { ++options; };
  Dialogs().Internals = [&](platform::Window&) { ++internals; };
  Command(ids::kDatabaseOptions);
  Command(layout::kAdvanced);
  EXPECT_EQ(options, 1);
  EXPECT_EQ(internals, 1);
}

TEST_F(CommandsTest, DetailsShowsTheTuneNowPlaying) {
  State().CurrentRecord = 7;
  std::uint32_t shownRecord = 0, action = 0;
  Command(layout::kDetails);  // no dialog wired: nothing left behind
  EXPECT_EQ(State().TuneInfoAction, 0u);
  Dialogs().TuneInfo = [&](platform::Window&) {
    // Both values are copied while the dialog is open, because the action code is 2 only during
    // that time and is back at 0 when the command returns.
    shownRecord = State().TuneInfoRecord;
    action = State().TuneInfoAction;
  };
  Command(layout::kDetails);
  EXPECT_EQ(shownRecord, 7u);
  EXPECT_EQ(action, 2u);
  EXPECT_EQ(State().TuneInfoAction, 0u);
}

TEST_F(CommandsTest, DetailsOfAnEntryFindsItsRecordByPath) {
  UseCatalogue({Tune("/m/e0.mp3", 1), Tune("/m/e1.mp3", 1), Tune("/m/e2.mp3", 1)});
  FillQueue(3);
  std::vector<std::uint32_t> shown;
  Dialogs().TuneInfo = [&](platform::Window&) {
    shown.push_back(State().TuneInfoRecord);
    EXPECT_EQ(State().BusyFlag.load(), 0u) << "the catalogue is free while the dialog shows";
  };
  // Row 2 is the third entry, /m/e2.mp3. Records start at 2 for the first tune, so its path is
  // found in record 4.
  ASSERT_TRUE(w_->SelectRow(ids::kQueueList, 2));
  Command(2015);
  ASSERT_TRUE(w_->SelectRow(ids::kQueueList, -1));
  Command(2015);  // no entry selected: record 0
  EXPECT_EQ(shown, (std::vector<std::uint32_t>{4, 0}));
  // The lookup takes priority for itself and has to give it back, also when no entry was selected.
  EXPECT_EQ(State().PriorityFlag.load(), 0u);
  // A catalogue that cannot be opened: the dialog opens with record 0.
  SetText(State().SourcePath, PathIn("missing.tdx").c_str());
  ASSERT_TRUE(w_->SelectRow(ids::kQueueList, 0));
  Command(2015);
  EXPECT_EQ(shown.back(), 0u);
}

TEST_F(CommandsTest, DetailsOfAnEntryWaitsForTheCatalogue) {
  UseCatalogue({Tune("/m/e0.mp3", 1)});
  FillQueue(1);
  ASSERT_TRUE(w_->SelectRow(ids::kQueueList, 0));
  int shownCount = 0;
  Dialogs().TuneInfo = [&](platform::Window&) { ++shownCount; };
  State().BusyFlag = 1;  // a stage works
  Command(2015);
  EXPECT_EQ(State().TuneInfoAction, 1u);
  // While it waits, the command holds the priority and keeps TuneInfoAction at 1. The deferred
  // timer then asks again each second until BusyFlag is 0.
  EXPECT_EQ(State().PriorityFlag.load(), 1u);
  EXPECT_EQ(State().PendingAction, kActionDetails);
  EXPECT_EQ(w_->TimerPeriod(ids::kTimerDeferred), 1000u);
  platform_.AdvanceTime(1000);  // asks again: still busy
  EXPECT_EQ(shownCount, 0);
  EXPECT_EQ(State().TuneInfoAction, 1u);
  EXPECT_EQ(State().PendingAction, kActionDetails);
  State().BusyFlag = 0;
  platform_.AdvanceTime(1000);
  EXPECT_EQ(shownCount, 1);
  EXPECT_EQ(State().TuneInfoRecord, 2u);
  // Once the dialog has been shown, both the priority and the catalogue must be free again, or
  // later commands would keep waiting.
  EXPECT_EQ(State().PriorityFlag.load(), 0u);
  EXPECT_EQ(State().BusyFlag.load(), 0u);
}

TEST_F(CommandsTest, DetailsOfAnEntryYieldsToAnotherCommandsPriority) {
  UseCatalogue({Tune("/m/e0.mp3", 1)});
  int shownCount = 0;
  Dialogs().TuneInfo = [&](platform::Window&) { ++shownCount; };
  State().PriorityFlag = 1;
  Command(2015);
  // Here the priority belongs to another command, so TuneInfoAction is not even set to 1 as it is
  // when the catalogue is busy. The request itself still stays pending and is tried again a second
  // later.
  EXPECT_EQ(State().TuneInfoAction, 0u);
  EXPECT_EQ(State().PendingAction, kActionDetails);
  State().PriorityFlag = 0;
  platform_.AdvanceTime(1000);
  EXPECT_EQ(shownCount, 1);
  // While the dialog is opening or open, further requests do nothing.
  State().TuneInfoAction = 3;
  Command(2015);
  Command(layout::kDetails);
  EXPECT_EQ(shownCount, 1);
}

// --- The commands that hand over to a deferred action.

struct DeferredCase {
  platform::ControlId id;
  DeferredAction action;
  // The deferred timer's period in milliseconds that the command must ask for.
  std::uint32_t period;
};

TEST_F(CommandsTest, DeferredCommandsAskWithTheirCodeAndPeriod) {
  const DeferredCase cases[] = {
      {layout::kGo, kActionDatabaseFunction, 1000},
      {ids::kOpenSource, kActionChooseSource, 100},
      {layout::kImportStart, kActionImport, 100},
      {2014, kActionClearList, 100},
      {2017, kActionRemove, 1000},
      {2018, kActionSaveList, 1000},
      {ids::kSourceModeCombo, kActionPlayMode, 1000},
  };
  for (const DeferredCase& c : cases) {
    State().BusyFlag = 1;  // keep the action waiting so the request can be read
    Command(c.id);
    EXPECT_EQ(State().PendingAction, c.action) << c.id;
    // All cases share one timer, so the period has to follow the newest request too: it goes from
    // 1000 for the first case to 100 for the second.
    EXPECT_EQ(w_->TimerPeriod(ids::kTimerDeferred), c.period) << c.id;
  }
  // The newest request replaced every earlier one.
  State().BusyFlag = 0;
}

TEST_F(CommandsTest, GoTakesTheChosenFunction) {
  State().ViewMode = 4;
  ApplyViewAndMode(*w_);
  int runs = 0;
  // Starts from the hooks already in place and changes one, because setting a fresh set would drop
  // the player hooks of the fixture.
  PlayCycleHooks hooks = CurrentPlayCycleHooks();
  hooks.RunDatabaseFunction = [&] { ++runs; };
  SetPlayCycleHooks(hooks);
  ASSERT_TRUE(w_->ChooseItem(layout::kFunctionsCombo, 4));
  ASSERT_TRUE(w_->Click(layout::kGo));
  EXPECT_EQ(State().DatabaseFunction.load(), 4u);
  platform_.AdvanceTime(1000);
  // The idle threads get their turn before runs is read, since advancing the clock alone is not
  // relied on to finish the function.
  platform_.RunIdleThreads();
  EXPECT_EQ(runs, 1);
}

TEST_F(CommandsTest, RemoveClearAndSaveWorkOnThePlayQueue) {
  FillQueue(4);
  ASSERT_TRUE(w_->SelectRow(ids::kQueueList, 1));
  Command(2017);
  platform_.AdvanceTime(1000);
  ASSERT_EQ(Rows(), 3);
  // The entry after the removed one moves up: /m/e2.mp3 was in row 2 and is now in row 1.
  EXPECT_EQ(w_->ListCell(ids::kQueueList, 1, 3), "/m/e2.mp3");
  EXPECT_EQ(State().QueueCount.load(), 3u);

  const std::string list = PathIn("out.m3u");
  // The answer must be queued before the command, because the save dialog is asked for while the
  // clock advances.
  platform_.QueueSaveFile(platform::FileDialogAnswer{list, 1});
  Command(2018);
  platform_.AdvanceTime(1000);
  // Opened as binary so that the line ends are compared exactly as written, as carriage return and
  // line feed.
  std::ifstream in(list, std::ios::binary);
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(body, "/m/e0.mp3\r\n/m/e2.mp3\r\n/m/e3.mp3\r\n");

  Command(2014);
  platform_.AdvanceTime(100);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(State().QueueCount.load(), 0u);
  // Remove with nothing selected and with nothing listed: nothing happens.
  Command(2017);
  platform_.AdvanceTime(1000);
  // An action that finds nothing to remove must still release the catalogue.
  EXPECT_EQ(State().BusyFlag.load(), 0u);
}

// --- Every command in any order, at any rate.

TEST_F(CommandsTest, CommandsInAnyOrderLeaveTheProgramWhole) {
  UseCatalogue({Tune("/m/e0.mp3", 1), Tune("/m/e1.mp3", 1)});
  SetText(State().ProgramDir, (dir_.string() + "/").c_str());
  Dialogs().RatingPad = [](platform::Window& w, std::string_view) -> std::uint32_t {
    w.PostCommand(ids::kPlayStop);  // the listener presses P meanwhile
    return 1203;
  };
  // Dialogs through which the listener sends further commands now and then.
  int opened = 0;
  Dialogs().TuneInfo = [&opened](platform::Window& w) {
    // Only every fourth opening posts a further command. This keeps a dialog that asks for itself
    // from reopening without end while messages are pumped.
    if (++opened % 4 == 0) w.PostCommand(2015);
  };
  Dialogs().About = [&opened](platform::Window& w) {
    if (++opened % 4 == 0) w.PostCommand(ids::kSkip);
  };
  platform_.SetTrayAvailable(true);
  std::vector<platform::ControlId> all;
  for (const CommandRow& row : CommandTable())
    if (row.id != 2012) all.push_back(row.id);
  // A fixed seed gives the same sequence in every run, so a failure can be repeated.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 3000; ++i) {
    const platform::ControlId id = all[rng() % all.size()];
    switch (rng() % 6) {
      case 0: FillQueue(1); break;
      // Gives rows -1 to 2, where -1 clears the selection, so commands also run with no entry
      // selected.
      case 1: w_->SelectRow(ids::kQueueList, static_cast<int>(rng() % 4) - 1); break;
      // From 0 to 1199 milliseconds, so that one step may or may not reach the one-second timers.
      case 2: platform_.AdvanceTime(rng() % 1200); break;
      case 3: w_->MoveSlider(ids::kPositionSlider, static_cast<int>(rng() % 101)); break;
      default: break;
    }
    platform_.QueueSaveFile(std::nullopt);
    w_->PostCommand(id, rng() % 2);
    // Pumps in about one round of three, so that posted commands pile up and are handled several
    // at a time.
    if (rng() % 3 == 0) platform_.Pump();
  }
  platform_.Pump();
  // Long enough for a request still waiting, with a period of at most one second, to be carried
  // out before the flags are checked.
  platform_.AdvanceTime(3000);
  platform_.RunIdleThreads();
  platform_.Pump();
  // Whatever came, the catalogue and the PlayQueue are free and agree with each other.
  EXPECT_EQ(State().BusyFlag.load(), 0u);
  EXPECT_EQ(static_cast<int>(State().QueueCount.load()), Rows());
  EXPECT_LE(State().CurrentUser.load(), 9u);
  EXPECT_LE(State().ViewMode.load(), 5u);
  // Counting begins just before Exit, so the single write expected is the one that Exit itself
  // makes.
  FileWrites writes(dir_.string(), "dVantro.dat");
  Command(2012);
  EXPECT_TRUE(platform_.QuitRequested());
  EXPECT_EQ(writes.Count(), 1);
}

}  // namespace
}  // namespace vantro::testing
