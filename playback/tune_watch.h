// Watching the tune that plays: the end-of-tune test of every play-cycle tick, the position
// slider, and the start of the cover loader.
//
// Runs on the user-interface thread. The player itself is reached through PlayerHooks, which
// whoever wires the program fills in.
#pragma once

#include <cstdint>
#include <functional>

namespace vantro::platform {
class Painter;
class Window;
}  // namespace vantro::platform

namespace vantro {

// The player and the cover art as the play cycle sees them. Each hook may be left empty: the
// cycle then does without (no player: position 0 and nothing to start; no cover loader: none is
// started).
struct PlayerHooks {
  // Start the next tune (or the previous one after Back).
  std::function<void()> PlayNext;
  // Position of the current tune and end of its media, in the player's units; 0 without one.
  std::function<std::uint32_t()> PlayerPosition;
  std::function<std::uint32_t()> PlayerEnd;
  // Stop closes the player window.
  std::function<void()> ClosePlayer;
  // The player commands of the window: go back to the previous tune, play the current one again
  // from its start point, a playing video to full screen or back, play from percent of the tune.
  std::function<void()> Back;
  std::function<void()> Restart;
  std::function<void()> ToggleFullScreen;
  std::function<void(int percent)> SeekPercent;
  // Tells the player the tune to join to this one without a gap (each tick while playing).
  std::function<void()> PreloadNext;
  // Body of the cover loader thread, and its failure count (no loader starts while it is 2).
  std::function<void()> LoadCover;
  std::function<std::uint32_t()> CoverFailures;
  // Called on this thread once the cover loader has given the catalogue back, so that a tune
  // start or a stage that found it taken goes on at once rather than at the next tick.
  std::function<void()> CatalogueFreed;
  // Paints the loaded cover picture into the window (Full Mode only); nothing when none is held.
  std::function<void(platform::Painter&)> DrawCover;
};

inline constexpr std::uint32_t kStallLimit = 10;  // non-advancing ticks that end a tune

// True when the tune is over at position pos: its position stalled for ten ticks, it reached
// its end position (an end point inside the file counts once passed, as one-second samples
// rarely hit it), or the player holds the position at the end of the media.
bool TuneEnded(const PlayerHooks& player, std::uint32_t pos);

// One tick's watch while Playing: starts the next tune when this one ended (a paused one never
// does) or a start was asked for, moves the slider, and starts the cover loader. True when it
// started something (a tune or the loader), which counts as activity for the status refresh.
bool WatchTune(platform::Window& window, const PlayerHooks& player);

}  // namespace vantro
