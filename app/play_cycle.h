// The PlayCycleDriver: the three timers of the main window that keep the PlayQueue filled, start
// the next tune when one ends, and carry out the user commands that must wait for the catalogue.
//
// Everything here runs on the user-interface thread. The stages it starts run on idle threads
// and meet it only through AppState words (see app_state.h) and the JobToken count.
#pragma once

#include <cstdint>
#include <functional>

#include "core/app_state.h"
#include "playback/tune_watch.h"

namespace vantro::platform {
class Window;
}

namespace vantro {

// What the driver calls in parts of the program that sit beside it: the player and the cover art
// (PlayerHooks), and the deferred actions handed to the dialogs and jobs. Each hook may be left
// empty: the driver then does without. Set once at start-up, before timer 1 first fires.
struct PlayCycleHooks : PlayerHooks {
  // Asks "Confirm?" with OK and Cancel; true for OK.
  std::function<bool()> ConfirmDelete;
  // Deferred actions handed to other parts: choose a source (on this thread), the import and
  // the database function (each on an idle thread of its own).
  std::function<void()> ChooseSource;
  std::function<void()> ImportJob;
  std::function<void()> RunDatabaseFunction;
};

void SetPlayCycleHooks(PlayCycleHooks hooks);
const PlayCycleHooks& CurrentPlayCycleHooks() noexcept;

// Fields of the driver alone (user-interface thread).
struct DriverState {
  // Timer-1 ticks since the last thread launch, tune start or status refresh.
  std::uint32_t StatusTicks = 0;
};
DriverState& Driver() noexcept;
void ResetDriverState() noexcept;

// Timer 1, every 1000 ms: stage launch, end-of-tune watch, slider, cover loader, arming
// count-down, status refresh.
void OnTickTimer(platform::Window& window);
// Timer 2, 100 or 1000 ms: the deferred action in PendingAction.
void OnDeferredTimer(platform::Window& window);
// Timer 3, 1000 ms while BlitzBuild runs: one stage in the foreground per tick.
void OnBlitzTimer(platform::Window& window);

// Asks for a deferred action: PendingAction := code and timer 2 at periodMs (a newer request
// replaces one still waiting).
void RequestDeferredAction(platform::Window& window, DeferredAction code, std::uint32_t periodMs);

// Removes the first n entries of the PlayQueue (no more than it holds) under BusyFlag; false,
// and nothing removed, when BusyFlag could not be claimed.
bool RemoveFirstEntries(std::uint32_t n);

// The player's notice that the tune's media has ended: the end-of-tune path of the tick, at
// once, so that the next tune follows without a gap. The tick's tests stay as the fallback.
void OnTuneEnded(platform::Window& window);

// The next tune now, as a desktop's Next asks: the first prepared one, or with none prepared the
// stages one after another at once and the first tune they post (only while the tick drives).
void PlayNextNow(platform::Window& window);
// After each tune start: a tune to be joined to it is prepared at once when none is at hand.
void OnTuneStarted(platform::Window& window);

// The command handler's Play/Stop (1000), Skip (1004) and BlitzBuild (2016).
void PlayStop(platform::Window& window);
void Skip() noexcept;
void BlitzBuild(platform::Window& window);

// The stage entry that NextStage asks for, or none for 0 (see the stage table in the .cpp).
using StageEntry = void (*)();
StageEntry StageFor(std::uint32_t nextStage) noexcept;  // a NextStageCode

}  // namespace vantro
