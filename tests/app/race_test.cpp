// Stage threads, the tick and the user's commands racing for a few thousand ticks. Built to run
// under ThreadSanitizer (label "threads"): no race may be reported, the catalogue must walk
// cleanly afterwards, and QueueCount must equal the PlayQueue's rows whenever the user-interface
// thread looks.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/play_cycle.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/job_token.h"
#include "store/store.h"
#include "tests/support/driver_fixture.h"

namespace vantro {
namespace {

using testing::DriverTest;
using testing::Tune;
using testing::TuneSpec;

struct Lcg {
  std::uint32_t state;
  std::uint32_t Next(std::uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  }
};

class RaceTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    platform_.SetThreadMode(platform::headless::ThreadMode::Real);
  }
  void TearDown() override {
    // No thread may outlive the test's catalogue and window.
    EXPECT_TRUE(platform_.WaitIdleThreads(20000)) << "a job hangs";
    DriverTest::TearDown();
  }
};

// The ticks and the commands run on this thread beside whatever stage thread the tick started;
// nothing waits for a thread to end. Between steps this thread pumps, sometimes for a moment,
// so that the calls the threads carry to it are served and the threads move on.
TEST_F(RaceTest, StagesTickAndCommandsRace) {
  constexpr int kTunes = 300;
  std::vector<TuneSpec> tunes;
  for (int i = 0; i < kTunes; ++i) {
    tunes.push_back(Tune(Touch("m/t" + std::to_string(i) + ".mp3"), 1u << (i % 10), 900,
                         "Artist " + std::to_string(i % 30)));
  }
  const std::string cat = UseCatalogue(tunes);
  const std::string list = PathIn("list.m3u");
  {
    std::ofstream out(list, std::ios::binary);
    for (const TuneSpec& t : tunes) out << t.path << "\r\n";
  }
  State().PrepareCount = 25;
  State().HistoryOn = 1;
  State().NoArtistRepeat = 1;
  tuneEnd_ = 4000;
  PlayStop(*window_);

  int tick = 0;
  auto check = [&](const char* where) {
    ASSERT_EQ(State().QueueCount, static_cast<std::uint32_t>(Rows())) << where << ", tick " << tick;
  };
  Lcg rng{2024};
  int listTicks = 0, ticksBesideAJob = 0, commandsBesideAJob = 0;
  for (; tick < 3000; ++tick) {
    listTicks += State().SourceMode != kModeDataBase;
    // The clock moves on as it would, so that the stages draw from other positions each time.
    platform_.SetTickCount(1000u * static_cast<std::uint32_t>(tick) + rng.Next(1000));
    if (window_->TimerRunning(ids::kTimerTick)) {
      ticksBesideAJob += LiveJobs() != 0;
      OnTickTimer(*window_);
      ASSERT_NO_FATAL_FAILURE(check("after the tick"));
    }
    const std::uint32_t command = rng.Next(12);
    commandsBesideAJob += command <= 7 && LiveJobs() != 0;
    switch (command) {
      case 0: PlayStop(*window_); break;
      case 1: Skip(); break;
      case 2:
        if (rng.Next(3) == 0) RequestDeferredAction(*window_, kActionClearList, 100);  // Clear List
        break;
      case 3:
        State().PadResult = 1200 + rng.Next(11);
        State().CurrentUser = rng.Next(10);
        if (rng.Next(2) == 0) {
          State().CurrentRecord = 2 + rng.Next(kTunes);
        } else {  // a tune known by its file name only
          State().CurrentRecord = 0;
          SetText(State().CurrentName, tunes[rng.Next(kTunes)].path.c_str());
        }
        RequestDeferredAction(*window_, kActionRating, 1000);  // rating
        break;
      case 4:
        if (Rows() > 0) {
          window_->ListSelectRow(ids::kQueueList, static_cast<int>(rng.Next(Rows())));
          RequestDeferredAction(*window_, kActionRemove, 1000);  // Remove
        }
        break;
      case 5:
        if (Rows() > 0) {
          State().ClickedEntry = rng.Next(Rows());
          RequestDeferredAction(*window_, kActionPlayClicked, 100);  // double-click
        }
        break;
      case 6:
        if (rng.Next(3) == 0)
          RequestDeferredAction(*window_, kActionNewUser, 100);  // a digit key chose a user
        break;
      case 7:
        if (rng.Next(8) == 0) {
          const bool toList = State().SourceMode == kModeDataBase;
          window_->ComboSelect(ids::kSourceModeCombo, toList ? 0 : 2);
          RequestDeferredAction(*window_, kActionPlayMode, 1000);  // play mode
        }
        break;
      default: break;
    }
    ASSERT_NO_FATAL_FAILURE(check("after the command"));
    if (window_->TimerRunning(ids::kTimerDeferred)) {
      OnDeferredTimer(*window_);
      ASSERT_NO_FATAL_FAILURE(check("after the deferred action"));
    }
    // The source that fits the play mode, put in place as the source chooser would: on this
    // thread, under BusyFlag, so never while a stage reads it.
    const std::string& source = State().SourceMode == kModeDataBase ? cat : list;
    if (source != State().SourcePath.data() && ClaimFlag(State().BusyFlag)) {
      SetText(State().SourcePath, source.c_str());
      State().NextStage = 0;
      ReleaseFlag(State().BusyFlag);
    }
    position_ += 1000;
    if (rng.Next(5) == 0) position_ = State().EndPosition;  // the tune ends
    // Mostly a moment only, so that the next tick and command find the job still at work; now
    // and then until it ends, so that the pipeline moves on however busy the machine is (the
    // stages run at idle priority).
    const std::uint32_t pump = rng.Next(8);
    platform_.PumpUntil([] { return LiveJobs() == 0; },
                        pump < 6 ? static_cast<int>(pump % 2) : 20000);
    ASSERT_NO_FATAL_FAILURE(check("after pumping"));
  }
  ASSERT_TRUE(platform_.WaitIdleThreads(20000));
  ASSERT_NO_FATAL_FAILURE(check("at the end"));
  EXPECT_GT(started_.size(), 50u);
  EXPECT_GT(listTicks, 300);  // the list sources had their share of the race
  // The race was run: ticks and commands came while a job was alive.
  EXPECT_GT(ticksBesideAJob, 300);
  EXPECT_GT(commandsBesideAJob, 300);

  // The catalogue walks cleanly: every record is where it was, live, with its own path.
  ASSERT_NE(OpenStore(cat.c_str(), 0), 0u);
  EXPECT_EQ(CountLive(kStoreToken), static_cast<std::uint32_t>(kTunes) + 1);
  std::set<std::string> seen;
  std::uint32_t plays = 0;
  for (std::uint32_t slot = FirstRecord(kStoreToken);;) {
    seen.insert(ReadText(kStoreToken, slot, FieldPath));
    plays += ReadNumber(kStoreToken, slot, FieldPlayCount);
    const std::uint32_t next = NextLive(kStoreToken, slot);
    if (next == slot) break;
    slot = next;
  }
  CloseStore(kStoreToken);
  std::set<std::string> paths;
  for (const TuneSpec& t : tunes) paths.insert(t.path);
  EXPECT_EQ(seen, paths);
  EXPECT_GT(plays, 0u);
}

}  // namespace
}  // namespace vantro
