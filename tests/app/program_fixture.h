// The program's own main window on the headless platform: the real layout, window events and
// command handler, the first-run settings in a scratch program folder, and a player and dialogs
// that the test steers through the program's hooks.
#pragma once

#include <string>
#include <vector>

#include "app/keyboard.h"
#include "app/main_window_events.h"
#include "app/play_cycle.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "tests/support/selection_fixture.h"
#include "tests/support/settings_writes.h"
#include "ui/dialog_entries.h"

namespace vantro::testing {

class ProgramTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    Dialogs() = {};
    const std::string programDir = dir_.string() + "/";
    SetText(State().ProgramDir, programDir.c_str());
    PlayCycleHooks hooks;
    hooks.PlayNext = [this] { PlayNext(); };
    hooks.PlayerPosition = [this] { return position_; };
    hooks.PlayerEnd = [this] { return mediaEnd_; };
    hooks.ClosePlayer = [this] {
      ++closed_;
      position_ = 0;
      mediaEnd_ = 0;
    };
    hooks.Back = [this] { ++back_; };
    hooks.Restart = [this] { ++restart_; };
    hooks.ToggleFullScreen = [this] { ++fullScreen_; };
    hooks.SeekPercent = [this](int p) { seeks_.push_back(p); };
    SetPlayCycleHooks(hooks);

    platform::MainWindowSpec desc;
    desc.className = "Vantro";
    desc.title = "Vantro";
    desc.x = 10;
    desc.y = 20;
    desc.width = 122;
    desc.height = 55;
    desc.events = &MainWindowEventsInstance();
    platform_.SetKeyHook([](std::uint32_t vk) { return HandleShortcutKey(vk); });
    platform_.CreateMainWindow(desc);
    w_ = platform_.Main();
    w_->Show(platform::ShowCommand::Normal);
    platform_.Pump();
  }

  void TearDown() override {
    Dialogs() = {};
    SelectionTest::TearDown();
  }

  // A tune start as the player does it: row 0 under BusyFlag, a position from 0.
  void PlayNext() {
    AppState& s = State();
    ++playNextCalls_;
    if (s.QueueCount == 0 || s.PlayRequest == kPlayUnderWay) return;
    if (!ClaimFlag(s.BusyFlag)) {
      s.PlayRequest = kPlayWaitsForBusy;
      return;
    }
    QueueEntry entry;
    Queue().TakeFront(&entry);
    const std::string& path = entry.path;
    started_.push_back(path);
    SetText(s.CurrentName, path.c_str());
    w_->SetText(5313, path);
    s.StallTicks = 0;
    s.EndPosition = 100000;
    position_ = 1;
    mediaEnd_ = 100000;
    ReleaseFlag(s.BusyFlag);
    s.PlayRequest = kPlayNone;
  }

  // n entries in the PlayQueue as the post stage leaves them.
  void FillQueue(int n, const std::string& prefix = "/m/e") {
    for (int i = 0; i < n; ++i) {
      const std::string path = prefix + std::to_string(Queue().Size()) + ".mp3";
      Queue().Append(MakeQueueEntry(0, path, TitledTexts("T")));
    }
  }

  // A command as a button, list or menu sends it, run to its end.
  void Command(platform::ControlId id) {
    w_->PostCommand(id);
    platform_.Pump();
  }

  int Rows() const { return w_->ListRowCount(ids::kQueueList); }

  std::string SettingsFile() const { return dir_.string() + "/dVantro.dat"; }

  platform::headless::HeadlessWindow* w_ = nullptr;
  std::uint32_t position_ = 0;
  std::uint32_t mediaEnd_ = 0;
  int playNextCalls_ = 0;
  int closed_ = 0;
  int back_ = 0;
  int restart_ = 0;
  int fullScreen_ = 0;
  std::vector<int> seeks_;
  std::vector<std::string> started_;
};

}  // namespace vantro::testing
