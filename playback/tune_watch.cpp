#include "playback/tune_watch.h"

#include <algorithm>
#include <atomic>

#include "catalogue/tags.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/job_token.h"
#include "platform/platform.h"

namespace vantro {

namespace {

constexpr std::uint32_t kCoverGiveUp = 2;

// Set while a cover loader thread started by the tick has not returned, so that a loader that
// has not yet been scheduled is never joined by a second one.
std::atomic<std::uint32_t> g_coverThreadAlive{0};

bool StartCoverLoader(const PlayerHooks& player) {
  if (!player.LoadCover) return false;
  const AppState& s = State();
  if (s.CoverShown != 0 || s.CoverBusy != 0 || s.MediaKind >= kMediaAvi) return false;
  if (player.CoverFailures && player.CoverFailures() == kCoverGiveUp) return false;
  if (s.PriorityFlag != 0 || s.BusyFlag != 0) return false;
  if (g_coverThreadAlive.exchange(1) != 0) return false;
  // The loader holds the catalogue for a moment; a tune start or a stage that had to wait for
  // it then follows at once rather than at the next tick.
  StartJobThread(
      [load = player.LoadCover] {
        load();
        g_coverThreadAlive = 0;
      },
      [freed = player.CatalogueFreed] {
        if (freed) platform::Current().PostToUiThread(freed);
      });
  return true;
}

}  // namespace

bool TuneEnded(const PlayerHooks& player, std::uint32_t pos) {
  const AppState& s = State();
  const std::uint32_t end = s.EndPosition;
  if (s.StallTicks >= kStallLimit || pos == end) return true;
  if (end != 0 && pos > end) return true;
  if (pos != 0 && player.PlayerEnd && pos == player.PlayerEnd()) return true;
  return false;
}

bool WatchTune(platform::Window& window, const PlayerHooks& player) {
  platform::AssertUiThread();
  AppState& s = State();
  bool active = false;
  const std::uint32_t pos = player.PlayerPosition ? player.PlayerPosition() : 0;
  const bool wanted = s.PlayRequest == kPlayWanted || s.PlayRequest == kPlayWaitsForBusy;
  // A paused tune stands still by the listener's wish: neither over nor stalled.
  const bool paused = s.Paused != 0;
  bool next = wanted || (!paused && TuneEnded(player, pos));
  if (!next && !paused) {
    if (pos == s.LastPosition || pos == 0) {
      // The tenth tick without progress ends the tune at once, not one tick later.
      next = (s.StallTicks += 1) >= kStallLimit;
    } else {
      s.LastPosition = pos;
    }
  }
  if (next) {
    active = true;
    if (player.PlayNext) player.PlayNext();
  }
  const std::uint32_t last = s.LastPosition;
  const std::uint32_t end = s.EndPosition;
  if (last != 0 && end != 0) {
    // Wide arithmetic: a 32-bit product overflows for media longer than about twelve hours.
    const std::uint64_t percent = std::min<std::uint64_t>(100, std::uint64_t{last} * 100 / end);
    window.SetPosition(ids::kPositionSlider, static_cast<int>(percent));
    if (StartCoverLoader(player)) active = true;
  }
  return active;
}

}  // namespace vantro
