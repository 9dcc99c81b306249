#include "app/play_cycle.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/arming.h"
#include "app/system_menu.h"
#include "catalogue/file_dialog.h"
#include "catalogue/user_edits.h"
#include "core/ids.h"
#include "core/job_token.h"
#include "core/status_line.h"
#include "platform/platform.h"
#include "playback/player_control.h"
#include "selection/play_queue.h"
#include "selection/stages.h"
#include "ui/main_window_layout.h"

namespace vantro {

namespace {

PlayCycleHooks g_hooks;
DriverState g_driver;
constexpr std::uint32_t kQueueRefill = 10;   // a cycle starts while fewer entries are queued
constexpr std::uint32_t kRefreshTicks = 10;  // quiet ticks before the status refresh

constexpr std::uint32_t kCommandDetails = 2015;

// The flags that must all be clear before the driver starts the stage of a NextStage value.
bool StageFlagsClear(std::uint32_t next) noexcept {
  const AppState& s = State();
  switch (next) {
    case kNextBuild: return s.StageBuilding == 0 && s.StagePosting == 0;
    case kNextSelect: return s.StageSelecting == 0 && s.StageBuilding == 0;
    case kNextGather: return s.StageGathering == 0 && s.StageSelecting == 0 && s.StageBuilding == 0;
    case kNextPost: return s.StagePosting == 0 && s.StageGathering == 0;
    default: return false;
  }
}

StageEntry BuildEntry() noexcept {
  return State().SourceMode == kModeDataBase ? &BuildFromCatalogue : &BuildFromList;
}

// The stage NextStage asks for when the tick may start one, or none.
StageEntry LaunchableStage() noexcept {
  const AppState& s = State();
  const std::uint32_t next = s.NextStage;
  if (next == kNextNone) {
    if (s.QueueCount < kQueueRefill && s.StageBuilding == 0 && s.StagePosting == 0) {
      return BuildEntry();
    }
    return nullptr;
  }
  return StageFlagsClear(next) ? StageFor(next) : nullptr;
}

void StageFinished();

// Steps taken at once since the last tick. A chain from building to posting in Directory mode
// is select, build, select, gather, post; a file that cannot be played wants a chain more, so
// the steps of a few chains are allowed before the tick takes over: a few such files in a row
// then cost no silence, and a source that cannot be read is still tried only so often.
constexpr std::uint32_t kStepsPerChain = 6;
constexpr std::uint32_t kChainsPerTick = 4;
constexpr std::uint32_t kStepsPerTick = kStepsPerChain * kChainsPerTick;
std::uint32_t g_stepsSinceTick = 0;

bool TuneWanted() {
  const AppState& s = State();
  return s.Playing != 0 && (s.PlayRequest == kPlayWanted || s.PlayRequest == kPlayWaitsForBusy);
}

// A tune that may be joined to the one playing without a gap must be prepared before that one
// ends: with fewer than two prepared, the stages follow one another at once then as well, so
// that a joined tune's start, which takes one, leaves the next at hand.
constexpr std::uint32_t kPreparedAhead = 2;
bool NextWantedAhead() {
  const AppState& s = State();
  return s.Playing != 0 && s.PlayRequest == kPlayNone && s.QueueCount < kPreparedAhead && Gapless();
}

void LaunchStage() {
  AppState& s = State();
  if (s.BusyFlag != 0 || s.PriorityFlag != 0) return;
  // A tune start at work or waiting for the catalogue goes first; but one waiting on an empty
  // PlayQueue waits for the very entries a stage would post, and would stall the cycle for good.
  const std::uint32_t request = s.PlayRequest;
  if (request == kPlayUnderWay || (request == kPlayWaitsForBusy && s.QueueCount != 0)) return;
  if (LiveJobs() != 0) return;
  StageEntry entry = LaunchableStage();
  if (entry == nullptr) return;
  StartJobThread(entry, [] { platform::Current().PostToUiThread(&StageFinished); });
  g_driver.StatusTicks = 0;
}

// While a tune is wanted the chain of stages need not wait for the next tick: the next stage
// starts, or the first posted tune plays, as soon as a stage has ended. The stages keep their
// order and their flags, as at a tick.
void StepNow(platform::Window& window) {
  if (!window.TimerRunning(ids::kTimerTick)) return;
  const bool wanted = TuneWanted();
  if (!wanted && !NextWantedAhead()) {
    // A tune just posted may be joined to the one playing.
    if (State().Playing != 0 && State().QueueCount != 0 && g_hooks.PreloadNext) {
      g_hooks.PreloadNext();
    }
    return;
  }
  // A stage that ends at once without getting anywhere (a source that cannot be read) must not
  // be started again and again: beyond a few chains' worth of steps the tick takes over again. A
  // prepared tune that waited for the catalogue starts now all the same: each start takes an
  // entry, so it cannot go round.
  if (g_stepsSinceTick < kStepsPerTick) {
    g_stepsSinceTick += 1;
    LaunchStage();
  }
  if (wanted && State().QueueCount != 0 && g_hooks.PlayNext) {
    g_hooks.PlayNext();
    g_driver.StatusTicks = 0;
  }
}

void StageFinished() {
  if (platform::Window* w = platform::Current().MainWindow()) StepNow(*w);
}

// Releases the first flag still set, in the order of the status texts, and names it.
std::string ReleaseLeftOverFlag() {
  AppState& s = State();
  for (const StageFlag& stage : kStageFlags) {
    if ((s.*stage.flag).exchange(0) != 0) return std::string("Stopped ") + stage.text;
  }
  if (s.PriorityFlag.exchange(0) != 0) return "Stopped Priority";
  if (s.BusyFlag.exchange(0) != 0) return "Stopped Doing";
  return s.Playing != 0 ? "Vantro Playing" : "Vantro Ready";
}

void RefreshStatus() {
  if (State().JobRunning == 0) {
    if (LiveJobs() == 0) {
      SetStatusMessage(ReleaseLeftOverFlag());
    }
    // While a job is alive its flags are its own: the line shows what it does.
    UpdateStatusLine();
  }
  g_driver.StatusTicks = 0;
}

// Removes entries while BusyFlag is held by the caller.
void RemoveFirstEntriesHeld(std::uint32_t n) { Queue().RemoveFirst(n); }

void StoreRating() {
  AppState& s = State();
  JobToken token;  // the "Confirm?" question runs a modal loop with the catalogue open
  s.PriorityFlag = 0;
  const int rated = ApplyPadResult(s.SourcePath.data(), s.PadRecord, s.PadPath.data(), s.PadResult,
                                   g_hooks.ConfirmDelete);
  if (rated < 0) return;
  // The row of rating icons shows the tune now playing: it changes only when that is the one
  // rated.
  if (s.PadRecord != s.CurrentRecord ||
      std::string_view(s.PadPath.data()) != std::string_view(s.CurrentName.data()))
    return;
  s.CurrentRating = static_cast<std::uint32_t>(rated);
  if (platform::Window* w = platform::Current().MainWindow()) w->Invalidate(RatingRegion());
}

void TakePlayMode(platform::Window& window) {
  AppState& s = State();
  const int mode = window.ComboSelection(ids::kSourceModeCombo);
  if (mode >= 0 && mode <= static_cast<int>(kModeDataBase)) {
    s.SourceMode = static_cast<std::uint32_t>(mode);
  }
  s.NextStage = kNextNone;
  ApplyViewAndMode(window);
}

void RemoveSelectedEntry(platform::Window& window) {
  const int row = window.ListSelectedRow(ids::kQueueList);
  if (row >= 0) Queue().RemoveAt(static_cast<std::size_t>(row));
}

std::string PlaylistSavedText(std::size_t tunes, const std::string& path) {
  return "Playlist saved: " + std::to_string(tunes) + (tunes == 1 ? " tune" : " tunes") + " in " +
         path;
}

void SaveQueueAsPlaylist(platform::Window& window) {
  JobToken token;  // the save dialog runs a modal loop while BusyFlag is held
  PathText chosen{};
  SetText(chosen, "Playlist.m3u");
  if (FileDialog(&window, chosen, 2, kSaveDialog) == 0 || chosen[0] == '\0') return;
  const std::vector<std::string> files = Queue().Paths();
  std::uint32_t leftOut = 0;
  const std::string path(chosen.data(), TextLen(chosen));
  if (!WritePlaylist(path, files, &leftOut)) {
    SetStatusMessage("Playlist not saved: " + path + " cannot be written");
  } else if (leftOut != 0) {
    SetStatusMessage("Left out " + std::to_string(leftOut) + " paths with line breaks");
  } else {
    SetStatusMessage(PlaylistSavedText(files.size(), path));
  }
}

}  // namespace

void SetPlayCycleHooks(PlayCycleHooks hooks) {
  g_hooks = std::move(hooks);
  // The loader's end is one more moment at which the next step may start.
  g_hooks.CatalogueFreed = [] { StageFinished(); };
}
const PlayCycleHooks& CurrentPlayCycleHooks() noexcept { return g_hooks; }

DriverState& Driver() noexcept { return g_driver; }
void ResetDriverState() noexcept { g_driver.StatusTicks = 0; }

StageEntry StageFor(std::uint32_t nextStage) noexcept {
  switch (nextStage) {
    case kNextBuild: return BuildEntry();
    case kNextSelect: return &SelectFromList;
    case kNextGather: return &GatherTune;
    case kNextPost: return &PostTune;
    default: return nullptr;
  }
}

void OnTickTimer(platform::Window& window) {
  g_stepsSinceTick = 0;
  platform::AssertUiThread();
  CountDownArming();
  g_driver.StatusTicks += 1;
  LaunchStage();
  if (State().Playing != 0 && WatchTune(window, g_hooks)) g_driver.StatusTicks = 0;
  if (State().Playing != 0 && g_hooks.PreloadNext) g_hooks.PreloadNext();
  if (g_driver.StatusTicks > kRefreshTicks) RefreshStatus();
}

void OnBlitzTimer(platform::Window& window) {
  platform::AssertUiThread();
  AppState& s = State();
  // A stage thread launched before BlitzBuild began finishes first; the foreground stages
  // never work beside it.
  if (LiveJobs() == 0) {
    const std::uint32_t next = s.NextStage;
    if (next != kNextNone && StageFlagsClear(next)) {
      if (StageEntry entry = StageFor(next)) entry();
    }
  }
  if (s.NextStage == kNextNone) {
    window.KillTimer(ids::kTimerBlitz);
    window.SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
  }
}

void OnTuneEnded(platform::Window& window) {
  // The tick is the driver: without it (stopped, or BlitzBuild at work) nothing follows here.
  if (State().Playing == 0 || !window.TimerRunning(ids::kTimerTick)) return;
  g_driver.StatusTicks = 0;
  PlayNextNow(window);
}

void OnTuneStarted(platform::Window& window) {
  // With too few prepared the next is prepared at once rather than from the next tick on.
  if (NextWantedAhead() && window.TimerRunning(ids::kTimerTick))
    platform::Current().PostToUiThread([] { StageFinished(); });
}

void PlayNextNow(platform::Window& window) {
  AppState& s = State();
  if (s.Playing == 0) return;
  if (s.QueueCount == 0) {
    // Nothing prepared: the next tune is wanted now. The next stage starts at once, the stages
    // then follow one another as each ends rather than one a tick, and the first tune posted
    // plays.
    if (s.PlayRequest == kPlayNone) s.PlayRequest = kPlayWanted;
    StepNow(window);
    return;
  }
  if (g_hooks.PlayNext) g_hooks.PlayNext();
}

void RequestDeferredAction(platform::Window& window, DeferredAction code, std::uint32_t periodMs) {
  State().PendingAction = code;
  window.SetTimer(ids::kTimerDeferred, periodMs);
}

void OnDeferredTimer(platform::Window& window) {
  platform::AssertUiThread();
  AppState& s = State();
  const std::uint32_t code = s.PendingAction;
  if (code == kActionDetails) {
    window.PostCommand(kCommandDetails);
    window.KillTimer(ids::kTimerDeferred);
    s.PendingAction = kActionNone;
    return;
  }
  if (code == kActionNone || code > kActionSaveList) {
    window.KillTimer(ids::kTimerDeferred);
    s.PendingAction = kActionNone;
    return;
  }
  // The jobs handed to other parts take BusyFlag themselves; the rest claim it here, and a
  // claim that fails waits for the next tick like a flag found set.
  const bool handsOver =
      code == kActionChooseSource || code == kActionImport || code == kActionDatabaseFunction;
  if (handsOver ? s.BusyFlag != 0 : !ClaimFlag(s.BusyFlag)) return;
  window.KillTimer(ids::kTimerDeferred);
  s.PendingAction = kActionNone;

  switch (code) {
    case kActionRating: StoreRating(); break;
    case kActionPlayClicked:
      RemoveFirstEntriesHeld(s.ClickedEntry);
      ReleaseFlag(s.BusyFlag);
      window.ListEnsureVisible(ids::kQueueList, 0);
      if (s.Playing != 0) {
        if (g_hooks.PlayNext) g_hooks.PlayNext();
      } else {
        window.PostCommand(ids::kPlayStop);
      }
      return;
    case kActionClearList: RemoveFirstEntriesHeld(s.QueueCount); break;
    case kActionNewUser:
      RemoveFirstEntriesHeld(s.QueueCount);
      if (s.Playing != 0) s.PlayRequest = kPlayWanted;
      break;
    case kActionChooseSource: {
      JobToken token;  // the chooser holds BusyFlag across its dialog
      if (g_hooks.ChooseSource) g_hooks.ChooseSource();
      return;
    }
    case kActionImport: StartJobThread(g_hooks.ImportJob); return;
    case kActionPlayMode: TakePlayMode(window); break;
    case kActionDatabaseFunction: StartJobThread(g_hooks.RunDatabaseFunction); return;
    case kActionRemove: RemoveSelectedEntry(window); break;
    case kActionSaveList: SaveQueueAsPlaylist(window); break;
    default: break;
  }
  ReleaseFlag(s.BusyFlag);
  // A tune wanted while the action held the catalogue need not wait for the next tick.
  StepNow(window);
}

bool RemoveFirstEntries(std::uint32_t n) {
  AppState& s = State();
  if (!ClaimFlag(s.BusyFlag)) return false;
  RemoveFirstEntriesHeld(n);
  ReleaseFlag(s.BusyFlag);
  return true;
}

void PlayStop(platform::Window& window) {
  AppState& s = State();
  if (s.Playing == 0) {
    s.Playing = 1;
    s.PlayRequest = kPlayWanted;
    if (s.QueueCount == 0 && s.StageBuilding == 0) {
      s.NextStage = s.SourceMode == kModeDataBase ? kNextBuild : kNextSelect;
    }
    window.SetText(ids::kPlayStop, "Stop");
    window.SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
    // The first step need not wait a second for the first tick.
    platform::Current().PostToUiThread([] { StageFinished(); });
    if (s.MinimiseOnPlay != 0) window.Show(platform::ShowCommand::Minimize);
  } else {
    window.KillTimer(ids::kTimerTick);
    s.Playing = 0;
    window.KillTimer(ids::kTimerBlitz);
    window.SetText(ids::kPlayStop, "Play");
    if (s.EndPosition != 0) {
      if (g_hooks.ClosePlayer) g_hooks.ClosePlayer();
      s.EndPosition = 0;
    }
  }
  AddSystemMenuEntries(window);
  UpdateStatusLine();
}

void Skip() noexcept { State().PlayRequest = kPlayWanted; }

void BlitzBuild(platform::Window& window) {
  AppState& s = State();
  s.NextStage = kNextBuild;
  window.KillTimer(ids::kTimerTick);
  window.SetTimer(ids::kTimerBlitz, ids::kTickPeriodMs);
  s.Playing = 1;
  window.SetText(ids::kPlayStop, "Stop");
}

}  // namespace vantro
