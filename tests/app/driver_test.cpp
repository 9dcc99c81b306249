#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/play_cycle.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/job_token.h"
#include "core/status_line.h"
#include "selection/stages.h"
#include "store/store.h"
#include "tests/support/driver_fixture.h"

namespace vantro {
namespace {

using testing::DriverTest;
using testing::ReadNumberAt;
using testing::Tune;
using testing::TuneSpec;

std::vector<TuneSpec> ManyTunes(int n) {
  std::vector<TuneSpec> tunes;
  for (int i = 0; i < n; ++i) tunes.push_back(Tune("/m/t" + std::to_string(i) + ".mp3", 512, 2000));
  return tunes;
}

TEST_F(DriverTest, ACycleStartsWhileFewerThanTenArePrepared) {
  UseCatalogue(ManyTunes(20));
  FillQueue(10);
  OnTickTimer(*window_);
  EXPECT_EQ(platform_.IdleThreadsQueued(), 0u);
  RemoveFirstEntries(1);
  ASSERT_EQ(State().QueueCount, 9u);
  OnTickTimer(*window_);
  EXPECT_EQ(platform_.IdleThreadsQueued(), 1u);
  OnTickTimer(*window_);  // the stage has not run yet: no second one beside it
  EXPECT_EQ(platform_.IdleThreadsQueued(), 1u);
  platform_.RunIdleThreads();
  EXPECT_EQ(State().NextStage, 2u);
}

TEST_F(DriverTest, RefillGoesUpToPrepareCountThenRests) {
  struct Case {
    std::uint32_t prepare;
    std::uint32_t filled;
  };
  for (const Case c : {Case{200, 200}, Case{5, 10}}) {
    UseCatalogue(ManyTunes(300));
    RemoveFirstEntries(State().QueueCount);
    State().PrepareCount = c.prepare;
    State().NextStage = 0;
    for (int i = 0; i < 1000 && !(State().QueueCount == c.filled && State().NextStage == 0); ++i)
      Tick();
    EXPECT_EQ(State().QueueCount, c.filled) << "prepare " << c.prepare;
    EXPECT_EQ(Rows(), static_cast<int>(c.filled));
    // Resting: nothing starts until fewer than ten remain.
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(State().QueueCount, c.filled);
    RemoveFirstEntries(c.filled - 10);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(State().QueueCount, 10u);
    RemoveFirstEntries(1);
    Tick();
    EXPECT_EQ(State().NextStage, 2u) << "a build ran";
  }
}

TEST_F(DriverTest, PositionStuckAtZeroEndsTheTuneAtTheTenthTick) {
  FillQueue(3);
  State().NextStage = 0;
  State().QueueCount = 3;
  State().Playing = 1;
  tuneEnd_ = 5000;
  State().PrepareCount = 0;
  Tick();  // pos 0 equals EndPosition 0: nothing is loaded, so the first tune starts
  ASSERT_EQ(started_.size(), 1u);
  position_ = 0;
  for (int i = 1; i <= 9; ++i) {
    Tick();
    ASSERT_EQ(started_.size(), 1u) << "tick " << i;
  }
  Tick();
  EXPECT_EQ(started_.size(), 2u);
}

TEST_F(DriverTest, PausingTwiceForFiveTicksEndsAtTheTenthStall) {
  FillQueue(3);
  State().Playing = 1;
  State().PrepareCount = 0;
  tuneEnd_ = 100000;
  Tick();
  ASSERT_EQ(started_.size(), 1u);
  // Moves, stands for five ticks, moves, stands for five ticks.
  const std::vector<std::uint32_t> positions{1000, 1000, 1000, 1000, 1000, 1000,
                                             2000, 2000, 2000, 2000, 2000, 2000};
  int endedAt = -1;
  for (std::size_t i = 0; i < positions.size() && endedAt < 0; ++i) {
    position_ = positions[i];
    Tick();
    if (started_.size() == 2) endedAt = static_cast<int>(i);
  }
  EXPECT_EQ(endedAt, 11);
}

TEST_F(DriverTest, CleanEndNeverWaitsForTheStallRule) {
  struct Case {
    const char* what;
    std::uint32_t endPosition;  // EndPosition of the tune
    std::uint32_t mediaEnd;     // where the player holds the position at the end
    std::vector<std::uint32_t> positions;
    int endsAt;  // index of the tick that starts the next tune
  };
  const Case cases[] = {
      {"held at the end", 4000, 4000, {1000, 2000, 3000, 4000, 4000}, 3},
      {"end point passed between samples", 2500, 4000, {1000, 2000, 3000, 4000}, 2},
      {"media shorter than reported", 4200, 4000, {1000, 2000, 3000, 4000}, 3},
  };
  for (const Case& c : cases) {
    RemoveFirstEntries(State().QueueCount);
    started_.clear();
    FillQueue(3);
    State().Playing = 1;
    State().PrepareCount = 0;
    tuneEnd_ = c.endPosition;
    mediaEnd_ = c.mediaEnd;
    position_ = 0;
    State().EndPosition = 0;
    State().LastPosition = 0;
    Tick();
    ASSERT_EQ(started_.size(), 1u);
    int endedAt = -1;
    for (std::size_t i = 0; i < c.positions.size() && endedAt < 0; ++i) {
      position_ = c.positions[i];
      Tick();
      if (started_.size() == 2) endedAt = static_cast<int>(i);
    }
    EXPECT_EQ(endedAt, c.endsAt) << c.what;
  }
}

TEST_F(DriverTest, SliderFollowsThePosition) {
  FillQueue(2);
  State().Playing = 1;
  tuneEnd_ = 5000;
  Tick();
  position_ = 2500;
  Tick();
  EXPECT_EQ(window_->GetPosition(ids::kPositionSlider), 50);
  position_ = 4999;
  Tick();
  EXPECT_EQ(window_->GetPosition(ids::kPositionSlider), 99);
}

TEST_F(DriverTest, DoubleClickOnTheFifthEntryPlaysIt) {
  FillQueue(7);
  State().Playing = 1;
  State().ClickedEntry = 4;
  RequestDeferredAction(*window_, kActionPlayClicked, 100);
  OnDeferredTimer(*window_);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], "/m/e4.mp3");
  EXPECT_EQ(State().QueueCount, 2u);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(window_->Find(ids::kQueueList)->ensuredVisibleRow, 0);
  EXPECT_FALSE(window_->TimerRunning(ids::kTimerDeferred));

  // With play off it asks for Play instead.
  State().Playing = 0;
  State().ClickedEntry = 1;
  RequestDeferredAction(*window_, kActionPlayClicked, 100);
  OnDeferredTimer(*window_);
  platform_.Pump();
  EXPECT_EQ(State().QueueCount, 1u);
  EXPECT_EQ(events_.commands, (std::vector<platform::ControlId>{ids::kPlayStop}));
}

TEST_F(DriverTest, FlagsLeftByAnEndedJobAreReleasedOneAtATime) {
  State().StageBuilding = 1;
  State().BusyFlag = 1;
  for (int i = 0; i < 10; ++i) OnTickTimer(*window_);
  EXPECT_EQ(State().StageBuilding, 1u);
  OnTickTimer(*window_);
  EXPECT_EQ(Line(ids::kStatusLine), "Stopped Vantro Building");
  EXPECT_EQ(State().StageBuilding, 0u);
  EXPECT_EQ(State().BusyFlag, 1u);
  for (int i = 0; i < 11; ++i) OnTickTimer(*window_);
  EXPECT_EQ(Line(ids::kStatusLine), "Stopped Doing");
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(DriverTest, FlagsOfAJobStillAtWorkAreLeftAlone) {
  State().StageGathering = 1;
  State().BusyFlag = 1;
  {
    JobToken working;  // the gathering thread waits for its message box to be closed
    for (int i = 0; i < 40; ++i) OnTickTimer(*window_);
    EXPECT_EQ(State().StageGathering, 1u);
    EXPECT_EQ(State().BusyFlag, 1u);
    EXPECT_EQ(Line(ids::kStatusLine), "Vantro Gathering");
  }
  for (int i = 0; i < 11; ++i) OnTickTimer(*window_);
  EXPECT_EQ(Line(ids::kStatusLine), "Stopped Vantro Gathering");
}

// The cover loader, the import and the database function are jobs like the stages: from the
// moment the driver starts one until it returns, the refresh takes no flag from it, even if it
// holds BusyFlag through eleven quiet ticks, and no stage starts beside it, even before it has
// been scheduled and claimed anything.
TEST_F(DriverTest, OtherJobThreadsAreAliveUntilTheyReturn) {
  enum class Starter { Cover, Import, DatabaseFunction };
  for (const Starter starter : {Starter::Cover, Starter::Import, Starter::DatabaseFunction}) {
    SCOPED_TRACE(static_cast<int>(starter));
    ResetAppState();
    SetFirstRunDefaults(State());
    State().ViewMode = 4;
    ResetDriverState();
    Queue().Clear();
    FillQueue(10);  // no cycle is due
    State().Playing = 1;
    State().EndPosition = 100000;
    State().LastPosition = 1000;
    position_ = 1000;

    // The long job claims the catalogue and works through more than eleven ticks of the clock,
    // which go on on the user-interface thread meanwhile.
    bool longJob = true;
    bool heldThroughout = true;
    std::string statusDuringJob;
    auto job = [&] {
      if (!longJob) return;
      ASSERT_TRUE(ClaimFlag(State().BusyFlag));
      for (int i = 0; i < 25; ++i) {
        position_ += 1000;
        OnTickTimer(*window_);
        heldThroughout = heldThroughout && State().BusyFlag != 0;
      }
      statusDuringJob = Line(ids::kStatusLine);
      ReleaseFlag(State().BusyFlag);
    };
    PlayCycleHooks hooks = CurrentPlayCycleHooks();
    hooks.LoadCover = starter == Starter::Cover ? std::function<void()>(job) : nullptr;
    hooks.ImportJob = job;
    hooks.RunDatabaseFunction = job;
    SetPlayCycleHooks(hooks);
    auto start = [&] {
      const std::size_t before = platform_.IdleThreadsStarted();
      switch (starter) {
        case Starter::Cover:
          position_ += 1000;
          OnTickTimer(*window_);  // the position is known: the loader starts
          break;
        case Starter::Import:
          RequestDeferredAction(*window_, kActionImport, 100);
          OnDeferredTimer(*window_);
          break;
        case Starter::DatabaseFunction:
          RequestDeferredAction(*window_, kActionDatabaseFunction, 1000);
          OnDeferredTimer(*window_);
          break;
      }
      ASSERT_EQ(platform_.IdleThreadsStarted(), before + 1);
    };

    start();
    EXPECT_EQ(platform_.RunIdleThreads(), 1u);
    EXPECT_TRUE(heldThroughout);
    EXPECT_EQ(statusDuringJob.rfind("Stopped", 0), std::string::npos) << statusDuringJob;
    EXPECT_EQ(State().BusyFlag, 0u);

    longJob = false;
    start();
    const std::size_t started = platform_.IdleThreadsStarted();
    State().NextStage = 10;  // a build asked for waits for the job
    position_ += 1000;
    OnTickTimer(*window_);
    EXPECT_EQ(platform_.IdleThreadsStarted(), started);
    EXPECT_EQ(platform_.RunIdleThreads(), 1u);
    if (starter == Starter::Cover) State().CoverShown = 1;  // as a loader that found its picture
    OnTickTimer(*window_);  // the job has returned: the build starts
    EXPECT_EQ(platform_.IdleThreadsStarted(), started + 1);
    platform_.RunIdleThreads();
    platform_.Pump();
  }
}

TEST_F(DriverTest, JobRunningSuppressesTheRefresh) {
  State().JobRunning = 1;
  State().StageBuilding = 1;
  window_->SetText(ids::kStatusLine, "before");
  for (int i = 0; i < 30; ++i) OnTickTimer(*window_);
  EXPECT_EQ(Line(ids::kStatusLine), "before");
  EXPECT_EQ(State().StageBuilding, 1u);
  EXPECT_LE(Driver().StatusTicks, 10u);
}

// A tune start that found the catalogue taken waits (PlayRequest 2). If the list is then emptied,
// the waiting start has nothing to start until the pipeline posts again, so it must not keep
// the pipeline from running.
TEST_F(DriverTest, ATuneStartWaitingOnAnEmptiedListLetsTheRefillRun) {
  UseCatalogue(ManyTunes(5));
  FillQueue(1);
  State().Playing = 1;
  State().BusyFlag = 1;  // a stage holds the catalogue as the tune ends
  OnTickTimer(*window_);
  ASSERT_EQ(State().PlayRequest, 2u);
  State().BusyFlag = 0;
  RequestDeferredAction(*window_, kActionClearList, 100);  // Clear List
  OnDeferredTimer(*window_);
  ASSERT_EQ(Rows(), 0);
  for (int i = 0; i < 6 && started_.empty(); ++i) Tick();
  ASSERT_EQ(started_.size(), 1u) << "the pipeline stalled";
  EXPECT_EQ(State().PlayRequest, 0u);
}

TEST_F(DriverTest, ClearListWaitsForTheStageToLetGo) {
  FillQueue(4);
  State().BusyFlag = 1;  // a stage works
  RequestDeferredAction(*window_, kActionClearList, 100);
  EXPECT_EQ(window_->TimerPeriod(ids::kTimerDeferred), 100u);
  OnDeferredTimer(*window_);
  OnDeferredTimer(*window_);
  EXPECT_EQ(Rows(), 4);
  EXPECT_TRUE(window_->TimerRunning(ids::kTimerDeferred));
  State().BusyFlag = 0;
  OnDeferredTimer(*window_);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(State().QueueCount, 0u);
  EXPECT_EQ(State().PendingAction, 0u);
  EXPECT_FALSE(window_->TimerRunning(ids::kTimerDeferred));
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(DriverTest, NewUserEmptiesTheQueueAndAsksForATune) {
  FillQueue(3);
  State().Playing = 1;
  RequestDeferredAction(*window_, kActionNewUser, 100);
  OnDeferredTimer(*window_);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(State().PlayRequest, 1u);
}

TEST_F(DriverTest, RemoveTakesTheSelectedEntry) {
  FillQueue(3);
  window_->ListSelectRow(ids::kQueueList, 1);
  RequestDeferredAction(*window_, kActionRemove, 1000);
  OnDeferredTimer(*window_);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(State().QueueCount, 2u);
  EXPECT_EQ(window_->ListCell(ids::kQueueList, 1, 3), "/m/e2.mp3");
}

TEST_F(DriverTest, NewPlayModeIsTaken) {
  FillQueue(2);
  State().NextStage = 2;
  window_->ComboSelect(ids::kSourceModeCombo, 1);
  RequestDeferredAction(*window_, kActionPlayMode, 1000);
  OnDeferredTimer(*window_);
  EXPECT_EQ(State().SourceMode, 1u);
  EXPECT_EQ(State().NextStage, 0u);
  EXPECT_EQ(Rows(), 2);  // the PlayQueue keeps its entries
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(DriverTest, SaveAsPlaylistWritesOnePathPerLine) {
  FillQueue(3);
  const std::string target = PathIn("out.m3u");
  std::ofstream(target) << std::string(5000, 'z');  // a longer old file
  platform_.QueueSaveFile(platform::FileDialogAnswer{target, 2});
  RequestDeferredAction(*window_, kActionSaveList, 1000);
  OnDeferredTimer(*window_);
  std::ifstream in(target, std::ios::binary);
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(body, "/m/e0.mp3\r\n/m/e1.mp3\r\n/m/e2.mp3\r\n");
  EXPECT_EQ(std::string(State().StatusText.data()), "Playlist saved: 3 tunes in " + target);
  ASSERT_EQ(platform_.FileDialogs().size(), 1u);
  EXPECT_EQ(platform_.FileDialogs()[0].request.proposedName, "Playlist.m3u");
  EXPECT_EQ(platform_.FileDialogs()[0].request.filterIndex, 2);
  EXPECT_EQ(State().BusyFlag, 0u);
  // Only the playlist is left in the folder: no temporary beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // A cancelled dialog, and a folder that cannot take the file: nothing is written.
  RequestDeferredAction(*window_, kActionSaveList, 1000);
  OnDeferredTimer(*window_);
  platform_.QueueSaveFile(platform::FileDialogAnswer{PathIn("no/such/dir/x.m3u"), 2});
  RequestDeferredAction(*window_, kActionSaveList, 1000);
  OnDeferredTimer(*window_);
  EXPECT_FALSE(std::filesystem::exists(PathIn("no")));
  EXPECT_EQ(std::string(State().StatusText.data()),
            "Playlist not saved: " + PathIn("no/such/dir/x.m3u") + " cannot be written");
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(DriverTest, RatingFoundByFileNameWhenNoRecordIsKnown) {
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 32, 0), Tune("/m/b.mp3", 32, 0)});
  State().CurrentRecord = 0;
  SetText(State().CurrentName, "/m/b.mp3");
  // What the Rating command kept when the pad opened.
  State().PadRecord = 0;
  SetText(State().PadPath, "/m/b.mp3");
  State().CurrentUser = 2;   // user 3
  State().PriorityFlag = 1;  // held while the rating pad was open
  State().PadResult = 1207;
  RequestDeferredAction(*window_, kActionRating, 1000);
  OnDeferredTimer(*window_);
  EXPECT_EQ(ReadNumberAt(cat, 3, 18), 64u);
  EXPECT_EQ(ReadNumberAt(cat, 2, 18), 32u);
  EXPECT_EQ(State().CurrentRating, 7u);
  EXPECT_EQ(State().PriorityFlag, 0u);
  EXPECT_EQ(State().BusyFlag, 0u);
  EXPECT_FALSE(window_->Invalidated().empty());
}

TEST_F(DriverTest, DeleteAfterConfirmRemovesTheRecord) {
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 32, 0), Tune("/m/b.mp3", 32, 0)});
  for (bool confirm : {false, true}) {
    PlayCycleHooks hooks = CurrentPlayCycleHooks();
    hooks.ConfirmDelete = [confirm] { return confirm; };
    SetPlayCycleHooks(hooks);
    State().CurrentRecord = 2;
    State().PadRecord = 2;
    State().PadResult = 1213;
    RequestDeferredAction(*window_, kActionRating, 1000);
    OnDeferredTimer(*window_);
    ASSERT_NE(OpenStore(cat.c_str(), 0), 0u);
    EXPECT_EQ(GetStatus(kStoreToken, 2), confirm ? 5u : 10u);
    CloseStore(kStoreToken);
  }
}

TEST_F(DriverTest, RatingWithoutACatalogueStoresNothing) {
  SetText(State().SourcePath, PathIn("none.tdx").c_str());
  State().CurrentRecord = 0;
  State().PadResult = 1205;
  RequestDeferredAction(*window_, kActionRating, 1000);
  OnDeferredTimer(*window_);
  EXPECT_EQ(State().CurrentRating, 0u);
  EXPECT_EQ(State().BusyFlag, 0u);
  EXPECT_FALSE(std::filesystem::exists(PathIn("none.tdx")));
}

TEST_F(DriverTest, DetailsIsPostedAgainWhateverHoldsTheCatalogue) {
  State().BusyFlag = 1;
  RequestDeferredAction(*window_, kActionDetails, 1000);
  OnDeferredTimer(*window_);
  platform_.Pump();
  EXPECT_EQ(events_.commands, (std::vector<platform::ControlId>{2015}));
  EXPECT_EQ(State().PendingAction, 0u);
  EXPECT_FALSE(window_->TimerRunning(ids::kTimerDeferred));
}

TEST_F(DriverTest, StageLaunchFollowsTheFlagTable) {
  struct Case {
    std::uint32_t next;
    std::vector<Word*> blocking;  // each one alone keeps the stage from starting
  };
  AppState& s = State();
  const Case cases[] = {
      {10, {&s.StageBuilding, &s.StagePosting, &s.BusyFlag, &s.PriorityFlag}},
      {1, {&s.StageSelecting, &s.StageBuilding}},
      {2, {&s.StageGathering, &s.StageSelecting, &s.StageBuilding}},
      {3, {&s.StagePosting, &s.StageGathering}},
      {0, {&s.StageBuilding, &s.StagePosting}},
  };
  s.SourceMode = kModePlaylist;
  FillQueue(1);  // a tune start waiting for the catalogue has an entry to start
  for (const Case& c : cases) {
    for (Word* flag : c.blocking) {
      s.NextStage = c.next;
      *flag = 1;
      OnTickTimer(*window_);
      EXPECT_EQ(platform_.IdleThreadsQueued(), 0u) << "stage " << c.next;
      *flag = 0;
    }
    s.NextStage = c.next;
    for (const std::uint32_t request : {2u, 3u}) {  // a tune start waits, or is at work
      s.PlayRequest = request;
      OnTickTimer(*window_);
      EXPECT_EQ(platform_.IdleThreadsQueued(), 0u);
    }
    s.PlayRequest = 1;
    OnTickTimer(*window_);
    EXPECT_EQ(platform_.IdleThreadsQueued(), 1u) << "stage " << c.next;
    platform_.RunIdleThreads();
  }
}

TEST_F(DriverTest, PlayAndStop) {
  UseCatalogue(ManyTunes(30));
  State().MinimiseOnPlay = 1;
  PlayStop(*window_);
  EXPECT_EQ(State().Playing, 1u);
  EXPECT_EQ(State().PlayRequest, 1u);
  EXPECT_EQ(State().NextStage, 10u);
  EXPECT_EQ(window_->GetText(ids::kPlayStop), "Stop");
  EXPECT_EQ(window_->TimerPeriod(ids::kTimerTick), 1000u);
  EXPECT_TRUE(window_->IsMinimized());
  ASSERT_EQ(window_->SystemMenuEntries().size(), 4u);
  EXPECT_EQ(window_->SystemMenuEntries()[1].text, "Stop");
  // While the first tune is wanted each stage starts as soon as the one before has ended, and
  // the first posted tune plays at once: no tick is needed for any of it.
  tuneEnd_ = 3000;
  for (int i = 0; i < 20 && started_.empty(); ++i) {
    platform_.RunIdleThreads();
    platform_.Pump();
  }
  EXPECT_EQ(started_.size(), 1u);
  // Build, gather, post, and with the post the next build, started before the tune as at a tick.
  EXPECT_EQ(platform_.IdleThreadsStarted(), 4u);
  // Once it plays, the refill goes at the pace of the tick again.
  platform_.RunIdleThreads();
  platform_.Pump();
  EXPECT_EQ(platform_.IdleThreadsQueued(), 0u);
  Tick();
  EXPECT_EQ(platform_.IdleThreadsStarted(), 5u);
  PlayStop(*window_);
  EXPECT_EQ(State().Playing, 0u);
  EXPECT_FALSE(window_->TimerRunning(ids::kTimerTick));
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(State().EndPosition, 0u);
  EXPECT_EQ(window_->GetText(ids::kPlayStop), "Play");
  EXPECT_EQ(window_->SystemMenuEntries()[1].text, "Play");
}

TEST_F(DriverTest, ATuneEndingWithNothingPreparedStartsTheStagesAtOnce) {
  UseCatalogue(ManyTunes(30));
  PlayStop(*window_);
  tuneEnd_ = 3000;
  for (int i = 0; i < 20 && started_.empty(); ++i) {
    platform_.RunIdleThreads();
    platform_.Pump();
  }
  ASSERT_EQ(started_.size(), 1u);
  // While the tune plays a tick passes and the refill under way ends; then nothing is left.
  Tick();
  platform_.RunIdleThreads();
  platform_.Pump();
  RemoveFirstEntries(State().QueueCount);
  ASSERT_EQ(platform_.IdleThreadsQueued(), 0u);
  // The media ends between ticks: the next stage starts now, and each one after it as the one
  // before ends, up to the tune they post, which plays at once.
  OnTuneEnded(*window_);
  EXPECT_EQ(State().PlayRequest, 1u);
  EXPECT_EQ(platform_.IdleThreadsQueued(), 1u);
  for (int i = 0; i < 20 && started_.size() < 2; ++i) {
    platform_.RunIdleThreads();
    platform_.Pump();
  }
  EXPECT_EQ(started_.size(), 2u);
  EXPECT_EQ(State().PlayRequest, 0u);
}

TEST_F(DriverTest, PlayInListModeWithoutAListBuildsOne) {
  std::vector<std::string> lines;
  for (int i = 0; i < 25; ++i) lines.push_back(Touch("t" + std::to_string(i) + ".mp3"));
  {
    std::ofstream out(PathIn("p.m3u"), std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
  }
  State().SourceMode = kModePlaylist;
  SetText(State().SourcePath, PathIn("p.m3u").c_str());
  PlayStop(*window_);
  EXPECT_EQ(State().NextStage, 1u);
  Tick();  // the selection finds no list and asks for a build
  EXPECT_EQ(State().NextStage, 10u);
  Tick();
  EXPECT_EQ(State().NextStage, 1u);
  for (int i = 0; i < 4 && started_.empty(); ++i) Tick();
  // Posted and, as a tune was wanted, started at once.
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(State().QueueCount, 0u);
}

TEST_F(DriverTest, BlitzBuildRunsTheStagesInTheForeground) {
  UseCatalogue(ManyTunes(30));
  State().PrepareCount = 5;
  BlitzBuild(*window_);
  EXPECT_EQ(State().Playing, 1u);
  EXPECT_TRUE(window_->TimerRunning(ids::kTimerBlitz));
  EXPECT_FALSE(window_->TimerRunning(ids::kTimerTick));
  int ticks = 0;
  while (window_->TimerRunning(ids::kTimerBlitz) && ticks < 100) {
    OnBlitzTimer(*window_);
    ++ticks;
  }
  EXPECT_EQ(ticks, 15);
  EXPECT_EQ(State().QueueCount, 5u);
  EXPECT_EQ(platform_.IdleThreadsStarted(), 0u);
  EXPECT_TRUE(window_->TimerRunning(ids::kTimerTick));
}

TEST_F(DriverTest, ArmingCountsDownWithTheTick) {
  State().UserArm = 2;
  State().AltArm = 1;
  OnTickTimer(*window_);
  EXPECT_EQ(State().UserArm, 1u);
  EXPECT_EQ(State().AltArm, 0u);
}

TEST_F(DriverTest, CoverLoaderStartsOnceThePositionIsKnown) {
  int loads = 0;
  std::uint32_t failures = 0;
  PlayCycleHooks hooks = CurrentPlayCycleHooks();
  hooks.LoadCover = [&] {
    ++loads;
    State().CoverShown = 1;
  };
  hooks.CoverFailures = [&] { return failures; };
  SetPlayCycleHooks(hooks);
  FillQueue(3);
  State().Playing = 1;
  tuneEnd_ = 9000;
  Tick();  // starts the tune; no position yet
  EXPECT_EQ(loads, 0);
  State().MediaKind = 16;  // a video gets no cover
  position_ = 1000;
  Tick();
  EXPECT_EQ(loads, 0);
  State().MediaKind = 1;
  failures = 2;
  position_ = 2000;
  Tick();
  EXPECT_EQ(loads, 0);
  failures = 0;
  State().PriorityFlag = 1;
  position_ = 3000;
  Tick();
  EXPECT_EQ(loads, 0);
  State().PriorityFlag = 0;
  position_ = 4000;
  Tick();
  EXPECT_EQ(loads, 1);
  position_ = 5000;
  Tick();
  EXPECT_EQ(loads, 1);  // shown now
}

// A tune that ends while the cover loader holds the catalogue wants a stage that cannot start;
// it starts as soon as the loader gives the catalogue back, not at the next tick.
TEST_F(DriverTest, TheCoverLoadersEndStartsTheStageThatWaitedForIt) {
  PlayCycleHooks hooks = CurrentPlayCycleHooks();
  hooks.LoadCover = [] {
    State().CoverShown = 1;
    ReleaseFlag(State().BusyFlag);  // as the loader gives the catalogue back
  };
  SetPlayCycleHooks(hooks);
  window_->SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
  FillQueue(1);
  State().Playing = 1;
  tuneEnd_ = 9000;
  CurrentPlayCycleHooks().PlayNext();
  ASSERT_EQ(started_.size(), 1u);
  State().StageBuilding = 1;  // no stage of the tick's own
  position_ = 1000;
  OnTickTimer(*window_);
  State().StageBuilding = 0;
  ASSERT_EQ(platform_.IdleThreadsQueued(), 1u) << "the loader";
  State().BusyFlag = 1;  // taken by the loader
  OnTuneEnded(*window_);
  EXPECT_EQ(platform_.IdleThreadsQueued(), 1u) << "a stage started beside the loader";
  platform_.RunIdleThreads();
  platform_.Pump();
  EXPECT_EQ(platform_.IdleThreadsQueued(), 1u) << "no stage followed the loader";
  EXPECT_EQ(State().PlayRequest, kPlayWanted);
}

TEST_F(DriverTest, StatusLines) {
  State().CatalogueCount = 250;
  State().QueueCount = 37;
  UpdateStatusLine();
  EXPECT_EQ(Line(ids::kStatusLine), "Vantro Ready");
  EXPECT_EQ(Line(ids::kSourceLine), "DataBase Mode (250 entries)");
  EXPECT_EQ(Line(ids::kPreparedLine), "37 tunes prepared");
  State().SourceMode = kModeDirectory;
  State().SourceCount = 21;
  State().Playing = 1;
  State().StageGathering = 1;
  State().StagePosting = 1;
  UpdateStatusLine();
  EXPECT_EQ(Line(ids::kStatusLine), "Vantro Posting");
  EXPECT_EQ(Line(ids::kSourceLine), "Directory Mode (21 entries)");
  SetStatusMessage("Cannot open list");
  UpdateStatusLine();
  EXPECT_EQ(Line(ids::kStatusLine), "Cannot open list");
  UpdateStatusLine();  // shown once
  EXPECT_EQ(Line(ids::kStatusLine), "Vantro Posting");

  // Another page: nothing is written and a waiting message is lost.
  State().ViewMode = 0;
  SetStatusMessage("Too many unreachable files");
  State().QueueCount = 1;
  UpdateStatusLine();
  EXPECT_EQ(State().StatusPending, 0u);
  EXPECT_EQ(Line(ids::kPreparedLine), "37 tunes prepared");
  State().ViewMode = 4;
  UpdateStatusLine();
  EXPECT_EQ(Line(ids::kStatusLine), "Vantro Posting");
}

}  // namespace
}  // namespace vantro
