#include "ui/main_window_layout.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/status_line.h"
#include "selection/play_queue.h"
#include "selection/selection_port.h"
#include "selection/selection_state.h"
#include "selection/stages.h"
#include "selection/user_pattern.h"

namespace vantro {

namespace {

using platform::ControlId;
using platform::ControlKind;
using platform::Window;

// The table's View column and the id ranges that ApplyViewAndMode uses must agree, or a view
// would show a stranger; a control created under an id already taken counts as the earlier one.
constexpr bool ViewsAgreeWithRanges() {
  for (std::size_t i = 0; i < std::size(layout::kControls); ++i) {
    const auto& e = layout::kControls[i];
    bool shared = false;
    for (std::size_t j = 0; j < i; ++j) shared = shared || layout::kControls[j].id == e.id;
    if (shared) continue;
    layout::View expected = layout::View::kAll;
    for (const auto& v : layout::kViews) {
      if (e.id >= v.first && e.id < v.end) expected = v.view;
    }
    if (e.view != expected) return false;
    if (e.view == layout::View::kAll && e.id >= layout::kViewIdsFirst &&
        e.id < layout::kViewIdsEnd) {
      return false;
    }
  }
  return true;
}
static_assert(ViewsAgreeWithRanges());
// The 76 controls of the layout, the queue list last among them, then the time label.
static_assert(std::size(layout::kControls) == 77);
static_assert(layout::kControls[75].id == ids::kQueueList);
static_assert(layout::kControls[76].id == ids::kTimeLabel);

// Written once by BuildMainWindow on the user-interface thread; read by any thread.
std::atomic<int> g_screenWidth{0};
std::atomic<int> g_screenHeight{0};

std::uint32_t BaseStyle(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
    case ControlKind::Combo: return platform::kBorder | platform::kTabStop;
    case ControlKind::Check:
    case ControlKind::Field: return platform::kTabStop;
    default: return platform::kStyleNone;
  }
}

Word* SettingWord(layout::Setting s) {
  AppState& st = State();
  using layout::Setting;
  switch (s) {
    case Setting::kViewMode: return &st.ViewMode;
    case Setting::kDatabaseFunction: return &st.DatabaseFunction;
    case Setting::kOffensiveLimit: return &st.OffensiveLimit;
    case Setting::kMinRate: return &st.MinRate;
    case Setting::kSourceMode: return &st.SourceMode;
    case Setting::kAllTypes: return &st.AllTypes;
    case Setting::kTypeMp3: return &st.TypeFlags[kTypeMp3];
    case Setting::kTypeAvi: return &st.TypeFlags[kTypeAvi];
    case Setting::kTypeWav: return &st.TypeFlags[kTypeWav];
    case Setting::kTypeMpg: return &st.TypeFlags[kTypeMpg];
    case Setting::kTypeMid: return &st.TypeFlags[kTypeMid];
    case Setting::kTypeWma: return &st.TypeFlags[kTypeWma];
    case Setting::kTypeAsf: return &st.TypeFlags[kTypeAsf];
    case Setting::kTypeWmv: return &st.TypeFlags[kTypeWmv];
    case Setting::kTrayMode: return &st.TrayMode;
    case Setting::kSavePos: return &st.SavePos;
    case Setting::kOnTop: return &st.OnTop;
    case Setting::kFullMode: return &st.FullMode;
    case Setting::kAutoPlay: return &st.AutoPlay;
    case Setting::kCoverArt: return &st.CoverArt;
    case Setting::kMinimiseOnPlay: return &st.MinimiseOnPlay;
    case Setting::kFullMovie: return &st.FullMovie;
    case Setting::kHistoryOn: return &st.HistoryOn;
    case Setting::kDirToId: return &st.DirToId;
    case Setting::kNoArtistRepeat: return &st.NoArtistRepeat;
    case Setting::kNone:
    case Setting::kFirstItem:
    case Setting::kSourcePath: return nullptr;
  }
  return nullptr;
}

// The text of a fixed array up to its terminator, never past the array even when a damaged
// settings file left it unterminated.
template <std::size_t N>
std::string_view TextOf(const std::array<char, N>& t) {
  return {t.data(), TextLen(t)};
}

// A setting read from a damaged file may name no item: such a combo then shows no selection.
void SelectIndex(Window& window, ControlId id, std::uint32_t index) {
  int count = window.ComboCount(id);
  window.ComboSelect(id, index < static_cast<std::uint32_t>(count) ? static_cast<int>(index) : -1);
}

void SetBoxes(Window& window, bool (*inGroup)(layout::Setting)) {
  for (const auto& e : layout::kControls) {
    if (e.kind == ControlKind::Check && inGroup(e.setting)) {
      window.SetCheck(e.id, SettingWord(e.setting)->load() != 0);
    }
  }
}

void AddQueueColumns(Window& window) {
  const AppState& st = State();
  for (std::size_t i = 0; i < layout::kQueueColumnTitles.size(); ++i) {
    window.ListAddColumn(ids::kQueueList, static_cast<int>(i), layout::kQueueColumnTitles[i],
                         static_cast<int>(st.ColumnWidths[i].load()));
  }
}

void CreateFromTable(Window& window, const layout::Metrics& m) {
  for (const auto& e : layout::kControls) {
    std::string_view text = e.text;
    if (e.setting == layout::Setting::kSourcePath) text = TextOf(State().SourcePath);
    window.CreateControl(
        {e.id, e.kind, text, layout::Resolve(e.rect, m), BaseStyle(e.kind) | e.extraStyle});

    if (e.kind == ControlKind::Combo && !e.items.empty()) {
      for (std::size_t i = 0; i < e.items.size(); ++i) {
        window.ComboInsert(e.id, static_cast<int>(i), e.items[i]);
      }
      if (e.setting == layout::Setting::kFirstItem) {
        window.ComboSelect(e.id, 0);
      } else if (Word* w = SettingWord(e.setting)) {
        SelectIndex(window, e.id, w->load());
      }
    }

    switch (e.after) {
      case layout::After::kNothing: break;
      case layout::After::kLargeFont: window.SetFont(e.id, layout::kLargeFont); break;
      case layout::After::kSetTypeBoxes: SetBoxes(window, layout::IsTypeBoxSetting); break;
      case layout::After::kSetMiscBoxes: SetBoxes(window, layout::IsMiscBoxSetting); break;
      case layout::After::kFillUserLists: FillUserLists(window); break;
      case layout::After::kQueueColumns: AddQueueColumns(window); break;
      case layout::After::kTrackbarRange: window.SetRange(e.id, 0, 100); break;
    }
  }
}

}  // namespace

layout::Metrics ScreenMetrics() noexcept {
  return layout::ComputeMetrics(g_screenWidth.load(std::memory_order_acquire),
                                g_screenHeight.load(std::memory_order_acquire));
}

platform::Rect CoverRegion() noexcept {
  layout::Metrics m = ScreenMetrics();
  return {m.W / 2, 25, m.W - m.W / 2, m.W / 2 - 25};
}

platform::Rect RatingRegion() noexcept {
  layout::Metrics m = ScreenMetrics();
  return {5, 55, m.W / 2 - 5, 20};
}

namespace {

// Boxes 5300, 5301 and 5303 of the main window.
void ShowStatusLines(std::string_view status, std::string_view source, std::string_view prepared) {
  Window* w = platform::Current().MainWindow();
  if (w == nullptr) return;
  w->SetText(ids::kStatusLine, status);
  w->SetText(ids::kSourceLine, source);
  w->SetText(ids::kPreparedLine, prepared);
}

// The selection's port: the queue list, the message box and the user combo of the main window.
class WindowSelectionPort final : public SelectionPort {
 public:
  void Post(const QueueEntry& entry) override {
    // One visit to the user-interface thread: the entry and QueueCount change together, so that
    // the queue and the count never disagree where that thread can see them.
    platform::Current().CallOnUiThread([&entry] { Queue().Append(entry); });
  }
  void TellUnreachable(std::string_view path) override {
    platform::Current().MessageBox(nullptr, path, "Vantro.exe");
  }
  void TellTooFew(std::string_view source, std::uint32_t found, std::uint32_t needed) override {
    std::string text = TooFewTunesText(found, needed) + " to play from a list.\n" +
                       std::string(source) +
                       "\nAdd tunes to it, or choose another playlist or folder with Open.";
    // Posted: the stage that found it does not wait for the user.
    platform::Current().PostToUiThread([text = std::move(text)] {
      platform::Current().MessageBox(platform::Current().MainWindow(), text, "Vantro 1.01");
    });
  }
  void ShowUser(std::uint32_t user) override {
    // The platform carries the change to the user-interface thread.
    if (Window* w = platform::Current().MainWindow())
      w->ComboSelect(ids::kUserCombo, static_cast<int>(user));
  }
};

WindowSelectionPort g_selectionPort;

// The PlayQueue drawn in the main window's queue list, one row an entry.
class QueueListView final : public QueueView {
 public:
  void Inserted(std::size_t row, const QueueEntry& entry) override {
    Window* w = platform::Current().MainWindow();
    if (w == nullptr) return;
    const int at =
        w->ListInsertRow(ids::kQueueList, static_cast<int>(row), entry.columns[kColumnTitle]);
    for (std::size_t c = kColumnArtist; c < kQueueColumns; ++c)
      w->ListSetCell(ids::kQueueList, at, static_cast<int>(c), entry.columns[c]);
  }
  void Removed(std::size_t first, std::size_t count) override {
    Window* w = platform::Current().MainWindow();
    if (w == nullptr) return;
    for (std::size_t i = 0; i < count; ++i)
      w->ListDeleteRow(ids::kQueueList, static_cast<int>(first));
  }
};

QueueListView g_queueView;

}  // namespace

void BuildMainWindow(Window& window) {
  SetStatusLinesView(&ShowStatusLines);
  SetSelectionPort(&g_selectionPort);
  Queue().SetView(&g_queueView);
  AppState& st = State();

  platform::Size screen = platform::Current().ScreenSize();
  g_screenWidth.store(screen.w, std::memory_order_release);
  g_screenHeight.store(screen.h, std::memory_order_release);

  CreateFromTable(window, ScreenMetrics());

  st.NextStage.store(kNextNone);
  st.CurrentRecord = 1;
  st.CoverShown.store(0);

  if (st.FullMode.load() != 0) {
    window.BringToFront();
    window.PostCommand(ids::kMaximise);
  }

  // A name no tune has, so the first pick is never refused as a repeat.
  SetLastPosted("Vantro.exe");
  SetText(st.LastPath, "Vantro.exe");

  // Its handler reads the Alt mode combo and applies the view once the window is up.
  window.PostCommand(ids::kAltModeCombo);

  if (st.SourceMode.load() == kModeDataBase && st.AltMode.load() != 0) {
    window.ComboSelect(ids::kUserCombo, static_cast<int>(StepUserPattern()));
  }

  for (ControlId id : layout::kSmallFontButtons) window.SetFont(id, layout::kSmallFont);

  for (const auto& t : layout::kTooltips) AddTooltip(window, t.id, t.text);

  st.CreatingWindow = 0;
  window.SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
}

void ApplyViewAndMode(Window& window) {
  const AppState& st = State();
  const bool dataBase = st.SourceMode.load() == kModeDataBase;
  const bool singleUser = dataBase && st.AltMode.load() == 0;

  for (ControlId id : layout::kSingleUserControls) window.EnableControl(id, singleUser);
  for (ControlId id : layout::kDataBaseControls) window.EnableControl(id, dataBase);

  for (const auto& e : layout::kControls) {
    if (e.id >= layout::kViewIdsFirst && e.id < layout::kViewIdsEnd)
      window.ShowControl(e.id, false);
  }

  // A view number no view has (a damaged settings file) leaves every view control hidden.
  const std::uint32_t view = st.ViewMode.load();
  if (view >= layout::kViews.size()) return;
  const layout::ViewRange& range = layout::kViews[view];
  for (const auto& e : layout::kControls) {
    if (e.id >= range.first && e.id < range.end) window.ShowControl(e.id, true);
  }

  if (range.view == layout::View::kFilter) {
    // The box as the user left it; its command copies the same state into AllTypes.
    const bool all = window.IsChecked(layout::kAllBox);
    for (ControlId id = layout::kFirstTypeBox; id <= layout::kLastTypeBox; ++id) {
      window.EnableControl(id, !all);
    }
  }
}

void FillUserLists(Window& window) {
  const AppState& st = State();
  // Emptied here as well as by the caller, so a second fill can never list the names twice.
  window.ComboReset(ids::kUserCombo);
  window.ComboReset(ids::kAltModeCombo);
  for (std::size_t i = 0; i < kUserCount; ++i) {
    window.ComboInsert(ids::kUserCombo, static_cast<int>(i), TextOf(st.UserNames[i]));
  }
  // Alt mode 10 has a pattern but no entry: the combo lists Alt modes 0 to 9.
  for (std::size_t i = 0; i < kUserCount; ++i) {
    window.ComboInsert(ids::kAltModeCombo, static_cast<int>(i), TextOf(st.AltNames[i]));
  }
  SelectIndex(window, ids::kUserCombo, st.CurrentUser.load());
  SelectIndex(window, ids::kAltModeCombo, st.AltMode.load());
}

void AddTooltip(Window& window, ControlId id, std::string_view text) {
  window.SetTooltip(id, text);
}

void SaveSettingsOf(platform::Window* window) {
  AppState& s = State();
  if (window != nullptr) {
    if (window->HasControl(ids::kQueueList)) {
      for (std::size_t i = 0; i < kColumnCount; ++i) {
        s.ColumnWidths[i] = static_cast<std::uint32_t>(
            window->ListColumnWidth(ids::kQueueList, static_cast<int>(i)));
      }
    }
    // A maximised or minimised window's frame is not where the user left it; the desktop puts
    // a maximised one at (0, 0), which the edge rule would store. Keep the saved corner then.
    if (!window->IsMaximized() && !window->IsMinimized()) {
      const platform::Rect r = window->FrameRect();
      s.WindowLeft = ClampSavedEdge(r.x, s.WindowLeft);
      s.WindowTop = ClampSavedEdge(r.y, s.WindowTop);
    }
  }
  SaveSettings();
}

}  // namespace vantro
