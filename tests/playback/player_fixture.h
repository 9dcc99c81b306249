// The player control under test: the headless main window with the program's layout, the real
// player control and cover loader wired into the driver, and a catalogue or files of the test's.
#pragma once

#include <string>
#include <vector>

#include "app/play_cycle.h"
#include "catalogue/tune_schema.h"
#include "core/ids.h"
#include "playback/cover_art.h"
#include "playback/player_control.h"
#include "selection/play_queue.h"
#include "store/store.h"
#include "tests/support/selection_fixture.h"

namespace vantro::testing {

class PlayerTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    ResetPlayerControl();
    FreeCover();
    ResetCoverFailures();
    window_ = &MakeWindow();
    platform_.Pump();
    PlayCycleHooks hooks;
    hooks.PlayNext = [] { vantro::PlayNext(); };
    hooks.PlayerPosition = [] { return vantro::PlayerPosition(); };
    hooks.PlayerEnd = [] { return vantro::PlayerEnd(); };
    hooks.ClosePlayer = [] { vantro::ClosePlayer(); };
    hooks.PreloadNext = [] { vantro::PreloadNext(); };
    hooks.LoadCover = [] { vantro::LoadCover(); };
    hooks.CoverFailures = [] { return vantro::CoverFailures(); };
    SetPlayCycleHooks(hooks);
    SetTuneEndedHandler([this] { OnTuneEnded(*window_); });
    SetTuneStartedHandler([this] { OnTuneStarted(*window_); });
  }
  void TearDown() override {
    ResetPlayerControl();
    FreeCover();
    SelectionTest::TearDown();
  }

  // An entry of the PlayQueue as the post stage makes it.
  void Queue(const std::string& path) { vantro::Queue().Append(MakeQueueEntry(0, path, {})); }
  // A file the fake player knows, of ms milliseconds.
  std::string Media(const std::string& name, std::uint32_t ms, bool video = false) {
    const std::string path = Touch(name);
    platform_.SetMedia(path, {ms, true, video});
    return path;
  }
  // Writes number fields of a record (catalogue at SourcePath).
  void SetNumber(std::uint32_t slot, std::uint32_t field, std::uint32_t value) {
    ASSERT_EQ(OpenStore(State().SourcePath.data(), 1), kStoreToken);
    WriteNumber(kStoreToken, slot, field, value);
    CloseStore(kStoreToken);
  }
  std::string Cell(int row) const {
    const QueueEntry* e = vantro::Queue().At(static_cast<std::size_t>(row));
    return e != nullptr ? e->path : "";
  }
  std::string Now() const {
    return std::string(State().CurrentName.data(), TextLen(State().CurrentName));
  }
  platform::headless::PlayerState& Player() { return *platform_.LastPlayer(); }

  platform::headless::HeadlessWindow* window_ = nullptr;
};

}  // namespace vantro::testing
