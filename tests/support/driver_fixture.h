// The driver under test: the headless main window with the program's layout, the System page
// shown, and a player that the test steers through the driver's hooks.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/play_cycle.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "selection/play_queue.h"
#include "tests/support/selection_fixture.h"

namespace vantro::testing {

class DriverTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    window_ = &MakeWindow();
    platform_.Pump();
    events_.commands.clear();
    PlayCycleHooks hooks;
    hooks.PlayNext = [this] { PlayNext(); };
    hooks.PlayerPosition = [this] { return position_; };
    hooks.PlayerEnd = [this] { return mediaEnd_; };
    hooks.ClosePlayer = [this] { ++closed_; };
    SetPlayCycleHooks(hooks);
  }

  // What the player control does with the PlayQueue when a tune starts: takes row 0 under
  // BusyFlag, or asks again later while the flag is taken.
  void PlayNext() {
    AppState& s = State();
    ++playNextCalls_;
    if (s.QueueCount == 0 || s.PlayRequest == 3) return;
    s.PlayRequest = 3;
    if (!ClaimFlag(s.BusyFlag)) {
      s.PlayRequest = 2;
      return;
    }
    if (s.NextStage != 0 && s.NextStage != 2 && s.NextStage != 3) s.NextStage = 10;
    QueueEntry entry;
    Queue().TakeFront(&entry);
    started_.push_back(entry.path);
    s.StallTicks = 0;
    s.EndPosition = tuneEnd_;
    ReleaseFlag(s.BusyFlag);
    s.PlayRequest = 0;
  }

  // Puts n entries in the PlayQueue as the post stage would.
  void FillQueue(int n) {
    for (int i = 0; i < n; ++i) {
      const std::string path = "/m/e" + std::to_string(Queue().Size()) + ".mp3";
      Queue().Append(MakeQueueEntry(0, path, TitledTexts("T")));
    }
  }

  int Rows() const { return window_->ListRowCount(ids::kQueueList); }
  std::string Line(platform::ControlId id) const { return window_->GetText(id); }

  // One tick of timer 1 with the stage threads it started run to their end.
  void Tick() {
    OnTickTimer(*window_);
    platform_.RunIdleThreads();
    platform_.Pump();
  }

  platform::headless::HeadlessWindow* window_ = nullptr;
  std::uint32_t position_ = 0;
  std::uint32_t mediaEnd_ = 0;
  std::uint32_t tuneEnd_ = 0;  // EndPosition that the next started tune gets
  int playNextCalls_ = 0;
  int closed_ = 0;
  std::vector<std::string> started_;
};

}  // namespace vantro::testing
