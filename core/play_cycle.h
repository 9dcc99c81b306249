// The PlayCycleDriver: the three timers of the main window that keep the PlayQueue filled, start
// the next tune when one ends, and carry out the user commands that must wait for the catalogue.
//
// Everything here runs on the user-interface thread. The stages it starts run on idle threads
// and meet it only through AppState words (see app_state.h) and the JobToken count.
#pragma once

#include <cstdint>
#include <functional>

#include "core/app_state.h"

namespace vantro::platform {
class Window;
}

namespace vantro {

// What the driver calls in parts of the program that sit on top of it. Each hook may be left
// empty: the driver then does without (no player: position 0 and nothing to start; no cover
// loader: none is started). Set once at start-up, before timer 1 first fires.
struct PlayCycleHooks {
  // Player control: start the next tune (or the previous one after Back).
  std::function<void()> PlayNext;
  // Position of the current tune and end of its media, in the player's units; 0 without one.
  std::function<std::uint32_t()> PlayerPosition;
  std::function<std::uint32_t()> PlayerEnd;
  // Stop closes the player window.
  std::function<void()> ClosePlayer;
  // Body of the cover loader thread, and its failure count (no loader starts while it is 2).
  std::function<void()> LoadCover;
  std::function<std::uint32_t()> CoverFailures;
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

// Fields of the driver alone.
struct DriverState {
  // Timer-1 ticks since the last thread launch, tune start or status refresh.
  Word StatusTicks{0};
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
void RequestDeferredAction(platform::Window& window, std::uint32_t code, std::uint32_t periodMs);

// Removes the first n entries of the PlayQueue (no more than it holds) under BusyFlag; false,
// and nothing removed, when BusyFlag could not be claimed.
bool RemoveFirstEntries(platform::Window& window, std::uint32_t n);

// The command handler's Play/Stop (1000), Skip (1004) and BlitzBuild (2016).
void PlayStop(platform::Window& window);
void Skip() noexcept;
void BlitzBuild(platform::Window& window);

// The stage entry that NextStage asks for, or none for 0 (see the stage table in the .cpp).
using StageEntry = void (*)();
StageEntry StageFor(std::uint32_t nextStage) noexcept;

}  // namespace vantro
