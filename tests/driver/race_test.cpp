// Stage threads, the tick and the user's commands racing for a few thousand ticks. Built to run
// under ThreadSanitizer (label "threads"): no race may be reported, the catalogue must walk
// cleanly afterwards, and QueueCount must equal the PlayQueue's rows whenever the user-interface
// thread looks.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/job_token.h"
#include "core/play_cycle.h"
#include "store/store.h"
#include "tests/driver/driver_fixture.h"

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

  // Lets the started threads finish, serving the calls they carry to this thread.
  void Settle() {
    ASSERT_TRUE(platform_.PumpUntil([] { return LiveJobs() == 0; }, 20000)) << "a stage hangs";
  }
};

TEST_F(RaceTest, StagesTickAndCommandsRace) {
  constexpr int kTunes = 150;
  std::vector<TuneSpec> tunes;
  for (int i = 0; i < kTunes; ++i) {
    tunes.push_back(Tune(Touch("m/t" + std::to_string(i) + ".mp3"), 1u << (i % 10), 900,
                         "Artist " + std::to_string(i % 30)));
  }
  const std::string cat = UseCatalogue(tunes);
  {
    std::ofstream list(PathIn("list.m3u"), std::ios::binary);
    for (const TuneSpec& t : tunes) list << t.path << "\r\n";
  }
  State().PrepareCount = 25;
  State().HistoryOn = 1;
  State().NoArtistRepeat = 1;
  tuneEnd_ = 4000;
  PlayStop(*window_);

  Lcg rng{2024};
  int listTicks = 0;
  for (int tick = 0; tick < 3000; ++tick) {
    listTicks += State().SourceMode != kModeDataBase;
    OnTickTimer(*window_);
    // While a stage thread may be at work, the user acts.
    switch (rng.Next(12)) {
      case 0:
        PlayStop(*window_);
        break;
      case 1:
        Skip();
        break;
      case 2:
        RequestDeferredAction(*window_, 4, 100);  // Clear List
        break;
      case 3:
        State().DialogResult = 1200 + rng.Next(11);
        State().CurrentRecord = 2 + rng.Next(kTunes);
        State().CurrentUser = rng.Next(10);
        RequestDeferredAction(*window_, 2, 1000);  // rating
        break;
      case 4:
        if (Rows() > 0) {
          window_->ListSelectRow(ids::kQueueList, static_cast<int>(rng.Next(Rows())));
          RequestDeferredAction(*window_, 10, 1000);  // Remove
        }
        break;
      case 5:
        if (Rows() > 0) {
          State().ClickedEntry = rng.Next(Rows());
          RequestDeferredAction(*window_, 3, 100);  // double-click
        }
        break;
      case 6:
        RequestDeferredAction(*window_, 5, 100);  // a digit key chose a user
        break;
      case 7:
        if (rng.Next(8) == 0) {
          const bool toList = State().SourceMode == kModeDataBase;
          window_->ComboSelect(ids::kSourceModeCombo, toList ? 0 : 2);
          RequestDeferredAction(*window_, 8, 1000);  // play mode
        }
        break;
      default:
        break;
    }
    OnDeferredTimer(*window_);
    position_ += 1000;
    if (rng.Next(5) == 0) position_ = State().EndPosition;  // the tune ends
    platform_.Pump();
    ASSERT_EQ(State().QueueCount, static_cast<std::uint32_t>(Rows())) << "tick " << tick;
    Settle();
    ASSERT_EQ(State().QueueCount, static_cast<std::uint32_t>(Rows())) << "tick " << tick;
    // The list-mode sources need their path, DataBase mode its catalogue; changed, as the source
    // chooser would, while no job runs.
    SetText(State().SourcePath,
            State().SourceMode == kModeDataBase ? cat.c_str() : PathIn("list.m3u").c_str());
  }
  ASSERT_TRUE(platform_.WaitIdleThreads(20000));
  EXPECT_GT(started_.size(), 100u);
  EXPECT_GT(listTicks, 300);  // the list sources had their share of the race

  // The catalogue walks cleanly: every record is where it was, live, with its own path.
  ASSERT_NE(OpenStore(cat.c_str(), 0), 0u);
  EXPECT_EQ(CountLive(kStoreToken), static_cast<std::uint32_t>(kTunes) + 1);
  std::set<std::string> seen;
  std::uint32_t plays = 0;
  for (std::uint32_t slot = FirstRecord(kStoreToken);;) {
    ReadField(kStoreToken, slot, FieldPath);
    seen.insert(TextBuffer.data());
    ReadField(kStoreToken, slot, FieldPlayCount);
    plays += NumberBuffer;
    const std::uint32_t next = NextLive(kStoreToken, slot);
    if (next == slot) break;
    slot = next;
  }
  CloseStore(kStoreToken);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kTunes));
  EXPECT_GT(plays, 0u);
}

}  // namespace
}  // namespace vantro
