#include "app/main_window_events.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app/commands.h"
#include "app/import_job.h"
#include "app/play_cycle.h"
#include "app/statistics.h"
#include "core/ids.h"
#include "core/job_token.h"
#include "core/own_settings.h"
#include "core/settings.h"
#include "selection/memory_file.h"
#include "ui/main_window_layout.h"
#include "ui/now_playing.h"

namespace vantro {

namespace {

using platform::MenuEntry;
using platform::Window;

// When a popup entry is offered.
enum class Shown : std::uint8_t {
  kAlways,
  kTrayOrList,         // in the tray, or else for the PlayQueue
  kTray,               // in the tray
  kTrayPlaying,        // in the tray while playing
  kList,               // for the PlayQueue, not in the tray
  kListWithEntries,    // the same, with entries in the PlayQueue
  kListWithEntriesDb,  // the same, in DataBase mode
};

struct PopupRow {
  std::uint32_t id;  // 0: a separator
  std::string_view text;
  std::string_view playingText;  // the text while playing, when it differs
  Shown shown;
  bool checkedByOnTop;
  std::string_view pausedText = {};  // the text while the tune is paused, when it differs
};

constexpr PopupRow kPopupRows[] = {
    {2000, "Help", {}, Shown::kAlways, false},
    {2006, "About", {}, Shown::kAlways, false},
    {2008, "On Top", {}, Shown::kAlways, true},
    // Ticked while the full layout shows; the way between the two sizes that needs no help from
    // the window manager.
    {ids::kFullWindow, "Full Window", {}, Shown::kAlways, false},
    {ids::kStatistics, "Statistics", {}, Shown::kAlways, false},
    {0, {}, {}, Shown::kTrayOrList, false},
    {ids::kPlayStop, "Play", "Stop", Shown::kTray, false},
    {ids::kPauseResume, "Pause", {}, Shown::kTrayPlaying, false, "Resume"},
    {ids::kSkip, "Skip", {}, Shown::kTray, false},
    {2012, "Exit", {}, Shown::kTray, false},
    {ids::kBlitzBuild, "BlitzBuild", {}, Shown::kList, false},
    {2018, "Save As Playlist", {}, Shown::kListWithEntries, false},
    {2017, "Remove", {}, Shown::kListWithEntries, false},
    {2015, "Details", {}, Shown::kListWithEntriesDb, false},
    {2014, "Clear List", {}, Shown::kListWithEntries, false},
};

bool IsShown(Shown shown, const AppState& s) {
  const bool tray = s.InTray != 0;
  const bool list = s.ListMenu != 0 && !tray;
  switch (shown) {
    case Shown::kAlways: return true;
    case Shown::kTrayOrList: return tray || s.ListMenu != 0;
    case Shown::kTray: return tray;
    case Shown::kTrayPlaying: return tray && s.Playing != 0;
    case Shown::kList: return list;
    case Shown::kListWithEntries: return list && s.QueueCount > 0;
    case Shown::kListWithEntriesDb:
      return list && s.QueueCount > 0 && s.SourceMode == kModeDataBase;
  }
  return false;
}

// Set once the settings were written on the way out: the end of the session saves, then
// destroys the window, whose destruction must not write them a second time.
bool g_savedAtExit = false;
// The tip the tray icon was last given, so the tick changes it only when the tune does.
std::string g_tipShown;
// The title the window was last given, for the same reason.
std::string g_titleShown;

// The label beside the slider, as it was last given.
std::string g_timeShown;

void RefreshTitle(Window& w) {
  std::string time = TimeLabelNow();
  if (time != g_timeShown) {
    w.SetText(ids::kTimeLabel, time);
    g_timeShown = std::move(time);
  }
  std::string title = WindowTitleNow(w);
  if (title == g_titleShown) return;
  w.SetTitle(title);
  g_titleShown = std::move(title);
}

void SaveOnceAtExit() { SaveSettingsOnceAtExit(); }

// Ends the message loop once no job holds the catalogue any more, so that an import or a stage
// never stops in the middle of a write; a job that does not end in time is not waited for.
void QuitWhenJobsEnd() {
  platform::Platform& p = platform::Current();
  if (LiveJobs() == 0) {
    p.Quit(0);
    return;
  }
  p.StartIdleThread([&p] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitWaitMs);
    while (LiveJobs() != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    p.Quit(0);
  });
}

// Close, destroy and the end of the session: the file reflects the state at exit, the tray icon
// goes (harmless when none is shown) and the message loop ends.
void ShutDown(Window& w) {
  AppState& s = State();
  SaveOnceAtExit();
  platform::Current().TrayDelete();
  g_tipShown.clear();
  // Nothing new starts on the way out: no stage, no deferred action, no tune.
  w.KillTimer(ids::kTimerTick);
  w.KillTimer(ids::kTimerDeferred);
  w.KillTimer(ids::kTimerBlitz);
  if (LiveJobs() != 0) {
    // The loop lives on for a moment while a job finishes: the program is gone for the user.
    w.Show(platform::ShowCommand::Hide);
    if (s.EndPosition != 0 && CurrentPlayCycleHooks().ClosePlayer)
      CurrentPlayCycleHooks().ClosePlayer();
  }
  QuitWhenJobsEnd();
}

void RefreshTrayTip() {
  const std::string tip(TrayTipNow());
  if (tip == g_tipShown) return;
  g_tipShown = tip;
  platform::Current().TrayModify(tip);
}

// Back from the tray: the icon goes and the window shows as it was.
void LeaveTray(Window& w) {
  State().InTray = 0;
  platform::Current().TrayDelete();
  g_tipShown.clear();
  w.Show(platform::ShowCommand::Restore);
  w.BringToFront();
}

}  // namespace

void SaveSettingsOnceAtExit() {
  if (g_savedAtExit) return;
  g_savedAtExit = true;
  SaveSettingsOf(platform::Current().MainWindow());
  SaveMemories(std::string(State().ProgramDir.data()) + kMemoriesFileName);
  SaveOwnSettings(State().ProgramDir.data());
}

MainWindowEvents& MainWindowEventsInstance() {
  static MainWindowEvents events;
  return events;
}

std::string TrayTipNow() {
  const AppState& s = State();
  if (s.Playing == 0) return std::string(kTrayTip);
  if (const Window* w = platform::Current().MainWindow()) {
    std::string caption = NowPlayingCaption(*w);
    if (!caption.empty()) return caption;
  }
  return {s.CurrentName.data(), TextLen(s.CurrentName)};
}

std::string WindowTitleNow(const Window& w) {
  std::string caption = NowPlayingCaption(w);
  return caption.empty() ? std::string(kWindowTitle) : caption;
}

std::vector<MenuEntry> PopupEntries(const AppState& s) {
  std::vector<MenuEntry> entries;
  for (const PopupRow& row : kPopupRows) {
    if (!IsShown(row.shown, s)) continue;
    if (row.id == 0) {
      entries.push_back({0, {}, false, true});
      continue;
    }
    // Views of the table's own texts, which live as long as the program.
    std::string_view text = s.Playing != 0 && !row.playingText.empty() ? row.playingText : row.text;
    if (s.Paused != 0 && !row.pausedText.empty()) text = row.pausedText;
    const bool checked =
        (row.checkedByOnTop && s.OnTop == 1) || (row.id == ids::kFullWindow && s.FullMode != 0);
    entries.push_back({row.id, text, checked, false});
  }
  return entries;
}

void MainWindowEvents::OnCreate(Window& w) {
  g_savedAtExit = false;
  g_tipShown.clear();
  g_titleShown = std::string(kWindowTitle);
  g_timeShown.clear();
  BuildMainWindow(w);
}

void MainWindowEvents::OnCommand(Window& w, platform::ControlId id, std::uint32_t code) {
  RunCommand(w, id, code);
}

void MainWindowEvents::OnTimer(Window& w, std::uint32_t timerId) {
  switch (timerId) {
    case ids::kTimerTick:
      OnTickTimer(w);
      RefreshTitle(w);
      RefreshStatistics();
      if (State().InTray != 0) {
        // A tray host that went away would leave the window hidden for good: bring it back.
        if (!platform::Current().TrayAvailable()) {
          LeaveTray(w);
        } else {
          // The desktop tells nothing about the mouse over the icon: the tick keeps the tip.
          RefreshTrayTip();
        }
      }
      break;
    case ids::kTimerDeferred: OnDeferredTimer(w); break;
    case ids::kTimerBlitz: OnBlitzTimer(w); break;
    default: break;
  }
}

void MainWindowEvents::OnClose(Window& w) { ShutDown(w); }

void MainWindowEvents::OnDestroy(Window& w) { ShutDown(w); }

void MainWindowEvents::OnEndSession(Window& w) {
  SaveOnceAtExit();
  w.Destroy();
}

void MainWindowEvents::OnSize(Window& w, platform::SizeEvent event) {
  AppState& s = State();
  if (event == platform::SizeEvent::Minimized && s.TrayMode != 0 && s.InTray == 0 &&
      platform::Current().TrayAvailable()) {
    w.Show(platform::ShowCommand::Hide);
    platform::Current().TrayAdd(kTrayTip);
    g_tipShown = std::string(kTrayTip);
    s.InTray = 1;
    s.FullMode = 0;
    return;
  }
  // Without a tray host a minimised window stays on the task bar, where the user finds it.
  s.FullMode = w.IsMaximized() ? 1 : 0;
}

void MainWindowEvents::OnPaint(Window&, platform::Painter& painter) {
  const AppState& s = State();
  if (s.FullMode == 0) return;
  if (CurrentPlayCycleHooks().DrawCover) CurrentPlayCycleHooks().DrawCover(painter);
  painter.FillButtonFace(RatingRegion());
  // Ratings run from 0 to 10; a larger number from a damaged record draws the row full.
  const std::uint32_t icons = std::min<std::uint32_t>(s.CurrentRating, 10);
  for (std::uint32_t i = 0; i < icons; ++i) {
    painter.DrawIcon(platform::kIconProgram, {static_cast<int>(5 + 20 * i), 56, 16, 16});
  }
}

void MainWindowEvents::OnSlider(Window&, platform::ControlId id, int position) {
  if (id != ids::kPositionSlider) return;
  if (CurrentPlayCycleHooks().SeekPercent)
    CurrentPlayCycleHooks().SeekPercent(std::clamp(position, 0, 100));
}

void MainWindowEvents::OnSystemCommand(Window& w, std::uint32_t entryId) {
  if (entryId == ids::kSysMenuPlay) w.PostCommand(ids::kPlayStop);
  if (entryId == ids::kSysMenuSkip) w.PostCommand(ids::kSkip);
  if (entryId == ids::kSysMenuFullWindow) w.PostCommand(ids::kFullWindow);
}

void MainWindowEvents::OnContextMenu(Window& w, platform::ControlId) {
  AppState& s = State();
  if (s.CreatingWindow != 0) return;
  s.ListMenu = 1;
  w.PostRightButtonUp();
}

void MainWindowEvents::OnRightButtonUp(Window& w) {
  AppState& s = State();
  if (s.CreatingWindow != 0) return;
  const std::vector<MenuEntry> entries = PopupEntries(s);
  w.BringToFront();
  const std::uint32_t chosen = w.PopupMenu(entries);
  s.ListMenu = 0;
  if (chosen != 0) w.PostCommand(chosen);
}

void MainWindowEvents::OnListDoubleClick(Window& w, platform::ControlId id) {
  AppState& s = State();
  // A rating or a Details lookup waiting holds priority: the double-click is ignored.
  if (id != ids::kQueueList || s.PriorityFlag != 0) return;
  const int row = w.ListSelectedRow(ids::kQueueList);
  if (row < 0) return;
  s.ClickedEntry = static_cast<std::uint32_t>(row);
  RequestDeferredAction(w, kActionPlayClicked, 100);
}

void MainWindowEvents::OnDrop(Window& w, const std::vector<std::string>& paths) {
  // An import already on its way or running keeps its own source; the drop is not kept for later.
  if (State().JobRunning != 0 || State().PendingAction == kActionImport) return;
  SetDroppedPaths(paths);
  // The same road as the Import button: the deferred action, then the job with its progress.
  w.PostCommand(layout::kImportStart);
}

void MainWindowEvents::OnTray(Window& w, platform::TrayEvent event) {
  RefreshTrayTip();
  switch (event) {
    case platform::TrayEvent::MouseMove: break;
    case platform::TrayEvent::DoubleClick: LeaveTray(w); break;
    case platform::TrayEvent::RightButtonDown: w.PostRightButtonUp(); break;
  }
}

}  // namespace vantro
