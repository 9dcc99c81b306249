#include "core/play_cycle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "catalogue/file_dialog.h"
#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "core/ids.h"
#include "core/job_token.h"
#include "core/keyboard.h"
#include "core/startup.h"
#include "core/status_line.h"
#include "platform/platform.h"
#include "selection/stages.h"
#include "store/store.h"
#include "ui/main_window_layout.h"

namespace vantro {

namespace {

PlayCycleHooks g_hooks;
DriverState g_driver;
// Set while a cover loader thread started by the tick has not returned, so that a loader that
// has not yet been scheduled is never joined by a second one.
std::atomic<std::uint32_t> g_coverThreadAlive{0};

constexpr std::uint32_t kQueueRefill = 10;   // a cycle starts while fewer entries are queued
constexpr std::uint32_t kStallLimit = 10;    // non-advancing ticks that end a tune
constexpr std::uint32_t kRefreshTicks = 10;  // quiet ticks before the status refresh
constexpr std::uint32_t kCoverGiveUp = 2;

enum DeferredAction : std::uint32_t {
  kActionDetails = 1,
  kActionRating = 2,
  kActionPlayClicked = 3,
  kActionClearList = 4,
  kActionNewUser = 5,
  kActionChooseSource = 6,
  kActionImport = 7,
  kActionPlayMode = 8,
  kActionDatabaseFunction = 9,
  kActionRemove = 10,
  kActionSaveList = 11,
};

constexpr std::uint32_t kCommandDetails = 2015;
constexpr std::uint32_t kPadDelete = 1213;
constexpr std::uint32_t kPadRating0 = 1200;
constexpr std::uint32_t kPadRating10 = 1210;
constexpr std::uint32_t kFileNameColumn = 3;

// The flags that must all be clear before the driver starts the stage of a NextStage value.
bool StageFlagsClear(std::uint32_t next) noexcept {
  const AppState& s = State();
  switch (next) {
    case 10: return s.StageBuilding == 0 && s.StagePosting == 0;
    case 1: return s.StageSelecting == 0 && s.StageBuilding == 0;
    case 2: return s.StageGathering == 0 && s.StageSelecting == 0 && s.StageBuilding == 0;
    case 3: return s.StagePosting == 0 && s.StageGathering == 0;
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
  if (next == 0) {
    if (s.QueueCount < kQueueRefill && s.StageBuilding == 0 && s.StagePosting == 0) {
      return BuildEntry();
    }
    return nullptr;
  }
  return StageFlagsClear(next) ? StageFor(next) : nullptr;
}

// Every thread the driver starts (stage, cover loader, import, database function) holds a
// token for its whole life. The token exists before the thread does: a job that has not been
// scheduled yet already counts as alive, so no stage starts beside it and the status refresh
// takes no flag from it.
void StartJobThread(std::function<void()> job) {
  if (!job) return;
  auto token = std::make_shared<JobToken>();
  platform::Current().StartIdleThread([job = std::move(job), token]() mutable {
    job();
    token.reset();  // the job has ended, whatever still holds the closure
  });
}

void StartStageThread(StageEntry entry) { StartJobThread(entry); }

void LaunchStage() {
  AppState& s = State();
  if (s.BusyFlag != 0 || s.PriorityFlag != 0) return;
  // A tune start at work or waiting for the catalogue goes first; but one waiting on an empty
  // PlayQueue waits for the very entries a stage would post, and would stall the cycle for good.
  const std::uint32_t request = s.PlayRequest;
  if (request == 3 || (request == 2 && s.QueueCount != 0)) return;
  if (LiveJobs() != 0) return;
  StageEntry entry = LaunchableStage();
  if (entry == nullptr) return;
  StartStageThread(entry);
  g_driver.StatusTicks = 0;
}

std::uint32_t PlayerPosition() {
  return g_hooks.PlayerPosition ? g_hooks.PlayerPosition() : 0;
}

void PlayNextTune() {
  if (g_hooks.PlayNext) g_hooks.PlayNext();
}

// The tune is over when its position stalled for ten ticks, when it reached its end position
// (an end point inside the file counts once passed, as one-second samples rarely hit it), or
// when the player holds the position at the end of the media.
bool TuneEnded(std::uint32_t pos) {
  const AppState& s = State();
  const std::uint32_t end = s.EndPosition;
  if (s.StallTicks >= kStallLimit || pos == end) return true;
  if (end != 0 && pos > end) return true;
  if (pos != 0 && g_hooks.PlayerEnd && pos == g_hooks.PlayerEnd()) return true;
  return false;
}

void StartCoverLoader() {
  if (!g_hooks.LoadCover) return;
  const AppState& s = State();
  if (s.CoverShown != 0 || s.CoverBusy != 0 || s.MediaKind >= kMediaAvi) return;
  if (g_hooks.CoverFailures && g_hooks.CoverFailures() == kCoverGiveUp) return;
  if (s.PriorityFlag != 0 || s.BusyFlag != 0) return;
  if (g_coverThreadAlive.exchange(1) != 0) return;
  StartJobThread([load = g_hooks.LoadCover] {
    load();
    g_coverThreadAlive = 0;
  });
  g_driver.StatusTicks = 0;
}

void WatchTune(platform::Window& window) {
  AppState& s = State();
  const std::uint32_t pos = PlayerPosition();
  bool next = TuneEnded(pos) || s.PlayRequest == 1 || s.PlayRequest == 2;
  if (!next) {
    if (pos == s.LastPosition || pos == 0) {
      // The tenth tick without progress ends the tune at once, not one tick later.
      next = (s.StallTicks += 1) >= kStallLimit;
    } else {
      s.LastPosition = pos;
    }
  }
  if (next) {
    g_driver.StatusTicks = 0;
    PlayNextTune();
  }
  const std::uint32_t last = s.LastPosition;
  const std::uint32_t end = s.EndPosition;
  if (last != 0 && end != 0) {
    // Wide arithmetic: a 32-bit product overflows for media longer than about twelve hours.
    const std::uint64_t percent = std::min<std::uint64_t>(100, std::uint64_t{last} * 100 / end);
    window.SetPosition(ids::kPositionSlider, static_cast<int>(percent));
    StartCoverLoader();
  }
}

// Releases the first flag still set, in the order of the status texts, and names it.
std::string ReleaseLeftOverFlag() {
  AppState& s = State();
  struct Left {
    Word& flag;
    const char* name;
  };
  const Left order[] = {
      {s.StageBuilding, "Vantro Building"}, {s.StageSelecting, "Vantro Selecting"},
      {s.StagePosting, "Vantro Posting"},   {s.StageGathering, "Vantro Gathering"},
      {s.PriorityFlag, "Priority"},         {s.BusyFlag, "Doing"},
  };
  for (const Left& l : order) {
    if (l.flag.exchange(0) != 0) return std::string("Stopped ") + l.name;
  }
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

std::uint32_t QueueRows(platform::Window& window) {
  const int rows = window.ListRowCount(ids::kQueueList);
  return rows > 0 ? static_cast<std::uint32_t>(rows) : 0;
}

// Removes entries while BusyFlag is held by the caller.
void RemoveFirstEntriesHeld(platform::Window& window, std::uint32_t n) {
  AppState& s = State();
  n = std::min(n, QueueRows(window));
  for (std::uint32_t i = 0; i < n; ++i) {
    window.ListDeleteRow(ids::kQueueList, 0);
    if (s.QueueCount > 0) s.QueueCount -= 1;
  }
}

void StoreRating() {
  AppState& s = State();
  JobToken token;  // the "Confirm?" question runs a modal loop with the catalogue open
  s.PriorityFlag = 0;
  const StoreToken store = OpenStore(s.SourcePath.data(), 1);
  if (store != 0) {
    std::uint32_t record = s.CurrentRecord;
    if (record == 0) {
      SetText(SearchText, s.CurrentName.data());
      record = FindInField(store, FieldPath);
    }
    if (record != 0) {
      const std::uint32_t result = s.DialogResult;  // what the rating pad was closed with
      if (result == kPadDelete) {
        if (g_hooks.ConfirmDelete && g_hooks.ConfirmDelete()) DeleteRecord(store, record);
      } else if (result >= kPadRating0 && result <= kPadRating10) {
        const std::uint32_t rating = result - kPadRating0;
        s.CurrentRating = rating;
        NumberBuffer = ValueFromRating(rating);
        WriteField(store, record, CurrentUserField());
        if (platform::Window* w = platform::Current().MainWindow()) {
          const int half = platform::Current().ScreenSize().w / 2;
          w->Invalidate(platform::Rect{5, 55, std::max(0, half - 5), 20});
        }
      }
    }
    CloseStore(store);
  }
}

void TakePlayMode(platform::Window& window) {
  AppState& s = State();
  const int mode = window.ComboSelection(ids::kSourceModeCombo);
  if (mode >= 0 && mode <= static_cast<int>(kModeDataBase)) {
    s.SourceMode = static_cast<std::uint32_t>(mode);
  }
  s.NextStage = 0;
  ApplyViewAndMode(window);
}

void RemoveSelectedEntry(platform::Window& window) {
  AppState& s = State();
  const int row = window.ListSelectedRow(ids::kQueueList);
  if (row < 0 || static_cast<std::uint32_t>(row) >= QueueRows(window)) return;
  window.ListDeleteRow(ids::kQueueList, row);
  if (s.QueueCount > 0) s.QueueCount -= 1;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void SaveQueueAsPlaylist(platform::Window& window) {
  JobToken token;  // the save dialog runs a modal loop while BusyFlag is held
  PathText chosen{};
  SetText(chosen, "Playlist.m3u");
  if (FileDialog(&window, chosen, 2, kSaveDialog) == 0 || chosen[0] == '\0') return;
  const std::string path(chosen.data(), TextLen(chosen));
  std::string body;
  const std::uint32_t rows = QueueRows(window);
  for (std::uint32_t row = 0; row < rows; ++row) {
    std::string file = window.ListCell(ids::kQueueList, static_cast<int>(row), kFileNameColumn);
    if (file.size() > kPathSize - 1) file.resize(kPathSize - 1);
    body += file;
    body += "\r\n";
  }
  // Written beside the target and renamed over it, so that a failed write never leaves half a
  // playlist and a longer old file leaves nothing behind.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return;
  struct stat old {};
  ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  const bool written = WriteAll(fd, body) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
  }
}

}  // namespace

void SetPlayCycleHooks(PlayCycleHooks hooks) { g_hooks = std::move(hooks); }
const PlayCycleHooks& CurrentPlayCycleHooks() noexcept { return g_hooks; }

DriverState& Driver() noexcept { return g_driver; }
void ResetDriverState() noexcept { g_driver.StatusTicks = 0; }

StageEntry StageFor(std::uint32_t nextStage) noexcept {
  switch (nextStage) {
    case 10: return BuildEntry();
    case 1: return &SelectFromList;
    case 2: return &GatherTune;
    case 3: return &PostTune;
    default: return nullptr;
  }
}

void OnTickTimer(platform::Window& window) {
  CountDownArming();
  g_driver.StatusTicks += 1;
  LaunchStage();
  if (State().Playing != 0) WatchTune(window);
  if (g_driver.StatusTicks > kRefreshTicks) RefreshStatus();
}

void OnBlitzTimer(platform::Window& window) {
  AppState& s = State();
  // A stage thread launched before BlitzBuild began finishes first; the foreground stages
  // never work beside it.
  if (LiveJobs() == 0) {
    const std::uint32_t next = s.NextStage;
    if (next != 0 && StageFlagsClear(next)) {
      if (StageEntry entry = StageFor(next)) entry();
    }
  }
  if (s.NextStage == 0) {
    window.KillTimer(ids::kTimerBlitz);
    window.SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
  }
}

void RequestDeferredAction(platform::Window& window, std::uint32_t code, std::uint32_t periodMs) {
  State().PendingAction = code;
  window.SetTimer(ids::kTimerDeferred, periodMs);
}

void OnDeferredTimer(platform::Window& window) {
  AppState& s = State();
  const std::uint32_t code = s.PendingAction;
  if (code == kActionDetails) {
    window.PostCommand(kCommandDetails);
    window.KillTimer(ids::kTimerDeferred);
    s.PendingAction = 0;
    return;
  }
  if (code == 0 || code > kActionSaveList) {
    window.KillTimer(ids::kTimerDeferred);
    s.PendingAction = 0;
    return;
  }
  // The jobs handed to other parts take BusyFlag themselves; the rest claim it here, and a
  // claim that fails waits for the next tick like a flag found set.
  const bool handsOver =
      code == kActionChooseSource || code == kActionImport || code == kActionDatabaseFunction;
  if (handsOver ? s.BusyFlag != 0 : !ClaimFlag(s.BusyFlag)) return;
  window.KillTimer(ids::kTimerDeferred);
  s.PendingAction = 0;

  switch (code) {
    case kActionRating:
      StoreRating();
      break;
    case kActionPlayClicked:
      RemoveFirstEntriesHeld(window, s.ClickedEntry);
      ReleaseFlag(s.BusyFlag);
      window.ListEnsureVisible(ids::kQueueList, 0);
      if (s.Playing != 0) {
        PlayNextTune();
      } else {
        window.PostCommand(ids::kPlayStop);
      }
      return;
    case kActionClearList:
      RemoveFirstEntriesHeld(window, s.QueueCount);
      break;
    case kActionNewUser:
      RemoveFirstEntriesHeld(window, s.QueueCount);
      if (s.Playing != 0) s.PlayRequest = 1;
      break;
    case kActionChooseSource: {
      JobToken token;  // the chooser holds BusyFlag across its dialog
      if (g_hooks.ChooseSource) g_hooks.ChooseSource();
      return;
    }
    case kActionImport:
      StartJobThread(g_hooks.ImportJob);
      return;
    case kActionPlayMode:
      TakePlayMode(window);
      break;
    case kActionDatabaseFunction:
      StartJobThread(g_hooks.RunDatabaseFunction);
      return;
    case kActionRemove:
      RemoveSelectedEntry(window);
      break;
    case kActionSaveList:
      SaveQueueAsPlaylist(window);
      break;
    default:
      break;
  }
  ReleaseFlag(s.BusyFlag);
}

bool RemoveFirstEntries(platform::Window& window, std::uint32_t n) {
  AppState& s = State();
  if (!ClaimFlag(s.BusyFlag)) return false;
  RemoveFirstEntriesHeld(window, n);
  ReleaseFlag(s.BusyFlag);
  return true;
}

void PlayStop(platform::Window& window) {
  AppState& s = State();
  if (s.Playing == 0) {
    s.Playing = 1;
    s.PlayRequest = 1;
    if (s.QueueCount == 0 && s.StageBuilding == 0) {
      s.NextStage = s.SourceMode == kModeDataBase ? 10 : 1;
    }
    window.SetText(ids::kPlayStop, "Stop");
    window.SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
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

void Skip() noexcept { State().PlayRequest = 1; }

void BlitzBuild(platform::Window& window) {
  AppState& s = State();
  s.NextStage = 10;
  window.KillTimer(ids::kTimerTick);
  window.SetTimer(ids::kTimerBlitz, ids::kTickPeriodMs);
  s.Playing = 1;
  window.SetText(ids::kPlayStop, "Stop");
}

}  // namespace vantro
