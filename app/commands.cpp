#include "app/commands.h"

#include <functional>
#include <iterator>
#include <string_view>

#include "app/play_cycle.h"
#include "app/statistics.h"
#include "app/volume.h"
#include "catalogue/tune_schema.h"
#include "catalogue/user_edits.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/status_line.h"
#include "playback/player_control.h"
#include "selection/play_queue.h"
#include "store/store.h"
#include "ui/dialog_entries.h"
#include "ui/dialog_texts.h"
#include "ui/main_window_layout.h"
#include "ui/now_playing.h"

namespace vantro {

namespace {

using platform::ControlId;
using platform::Window;

constexpr std::uint32_t kCancel = 2;

constexpr ControlId kCmdAbout = 2006;
constexpr ControlId kCmdPopupOnTop = 2008;
constexpr ControlId kCmdExit = 2012;
constexpr ControlId kCmdClearList = 2014;
constexpr ControlId kCmdDetailsOfEntry = 2015;
constexpr ControlId kCmdRemove = 2017;
constexpr ControlId kCmdSaveList = 2018;
constexpr ControlId kOnTopBox = 5382;
constexpr ControlId kNowPlayingPath = 5313;

const PlayCycleHooks& Hooks() { return CurrentPlayCycleHooks(); }

void Call(const std::function<void()>& hook) {
  if (hook) hook();
}

// A list's selection, or nothing when it shows none: a list with no selection reports -1, which
// no setting may take (a user or a view numbered 4294967295 would index past every table).
bool Selection(Window& w, ControlId id, std::uint32_t* out) {
  const int sel = w.ComboSelection(id);
  if (sel < 0) return false;
  *out = static_cast<std::uint32_t>(sel);
  return true;
}

void TakeSelection(Window& w, ControlId id, Word& setting) {
  std::uint32_t sel = 0;
  if (Selection(w, id, &sel)) setting = sel;
}

// --- Player commands.

void PlayStopCommand(Window& w, std::uint32_t) { PlayStop(w); }
void SkipCommand(Window&, std::uint32_t) { Skip(); }
void RestartCommand(Window&, std::uint32_t) { Call(Hooks().Restart); }
void BackCommand(Window&, std::uint32_t) { Call(Hooks().Back); }
void FullScreenCommand(Window&, std::uint32_t) { Call(Hooks().ToggleFullScreen); }
void BlitzBuildCommand(Window& w, std::uint32_t) { BlitzBuild(w); }
void PauseCommand(Window&, std::uint32_t) {
  if (State().Playing != 0) TogglePause();
}
void VolumeUpCommand(Window&, std::uint32_t) { StepVolume(+1); }
void VolumeDownCommand(Window&, std::uint32_t) { StepVolume(-1); }

void DiscCommand(Window&, std::uint32_t) {
  AppState& s = State();
  s.DiscArt = s.DiscArt != 0 ? 0 : 1;
  s.CoverShown = 0;  // the next tick loads the other picture
}

bool IsPadChoice(std::uint32_t result) {
  return (result >= kPadRating0 && result <= kPadRating10) || result == kPadDelete;
}

// The rating to come goes to the tune shown now, wherever the player is when it is stored.
std::string AimRatingAtShownTune(Window& w) {
  AppState& s = State();
  std::string path = w.GetText(kNowPlayingPath);
  SetText(s.CurrentName, path.c_str());
  s.PadRecord = s.CurrentRecord;
  SetText(s.PadPath, path.c_str());
  return path;
}

void RatingCommand(Window& w, std::uint32_t) {
  AppState& s = State();
  if (s.PriorityFlag != 0 || s.PendingAction != kActionNone) return;
  s.PriorityFlag = 1;  // the stages hold back while the listener chooses
  const std::string path = AimRatingAtShownTune(w);
  std::string caption = NowPlayingCaption(w);
  if (caption.empty()) caption = FileNameOf(path);
  std::uint32_t result = kCancel;
  if (Dialogs().RatingPad) result = Dialogs().RatingPad(w, caption);
  s.DialogResult = result;
  s.PadResult = result;  // what the deferred action reads
  s.PriorityFlag = 0;
  if (!IsPadChoice(result)) return;
  RequestDeferredAction(w, kActionRating, 1000);
}

}  // namespace

bool RateNowPlaying(Window& w, std::uint32_t rating) {
  AppState& s = State();
  if (rating > 10 || s.PriorityFlag != 0 || s.PendingAction != kActionNone) return false;
  // The pad's answer without the pad: the same deferred action stores it.
  AimRatingAtShownTune(w);
  s.DialogResult = kPadRating0 + rating;
  s.PadResult = kPadRating0 + rating;
  RequestDeferredAction(w, kActionRating, 1000);
  return true;
}

namespace {

// --- Lists.

void UserCommand(Window& w, std::uint32_t) {
  TakeSelection(w, ids::kUserCombo, State().CurrentUser);
}

void AltModeCommand(Window& w, std::uint32_t) {
  // Alt mode 10 has no entry in the list: it shows no selection and the mode stays.
  TakeSelection(w, ids::kAltModeCombo, State().AltMode);
  ApplyViewAndMode(w);
}

void ViewCommand(Window& w, std::uint32_t) {
  TakeSelection(w, ids::kViewCombo, State().ViewMode);
  ApplyViewAndMode(w);
  // The System page shows the status lines as soon as it is chosen.
  UpdateStatusLine();
}

void OffensiveCommand(Window& w, std::uint32_t) {
  TakeSelection(w, layout::kOffensiveCombo, State().OffensiveLimit);
}

void MinRateCommand(Window& w, std::uint32_t) {
  TakeSelection(w, layout::kMinRateCombo, State().MinRate);
}

void PlayModeCommand(Window& w, std::uint32_t) { RequestDeferredAction(w, kActionPlayMode, 1000); }

// --- Check boxes: each setting takes its box's new state.

enum class BoxAlso : std::uint8_t { kNothing, kTopMost, kView };

struct CheckBoxRow {
  ControlId id;
  Word& (*field)(AppState&);
  BoxAlso also;
};

constexpr CheckBoxRow kCheckBoxes[] = {
    {5381, [](AppState& s) -> Word& { return s.CoverArt; }, BoxAlso::kNothing},
    {kOnTopBox, [](AppState& s) -> Word& { return s.OnTop; }, BoxAlso::kTopMost},
    {5383, [](AppState& s) -> Word& { return s.MinimiseOnPlay; }, BoxAlso::kNothing},
    {5384, [](AppState& s) -> Word& { return s.AutoPlay; }, BoxAlso::kNothing},
    {5385, [](AppState& s) -> Word& { return s.FullMovie; }, BoxAlso::kNothing},
    // The window keeps its size; the next size event sets FullMode from the window again.
    {5386, [](AppState& s) -> Word& { return s.FullMode; }, BoxAlso::kNothing},
    {5380, [](AppState& s) -> Word& { return s.TrayMode; }, BoxAlso::kNothing},
    {5387, [](AppState& s) -> Word& { return s.SavePos; }, BoxAlso::kNothing},
    {5388, [](AppState& s) -> Word& { return s.HistoryOn; }, BoxAlso::kNothing},
    {5389, [](AppState& s) -> Word& { return s.DirToId; }, BoxAlso::kNothing},
    {5390, [](AppState& s) -> Word& { return s.NoArtistRepeat; }, BoxAlso::kNothing},
    {layout::kAllBox, [](AppState& s) -> Word& { return s.AllTypes; }, BoxAlso::kView},
    {5363, [](AppState& s) -> Word& { return s.TypeFlags[kTypeMp3]; }, BoxAlso::kNothing},
    {5362, [](AppState& s) -> Word& { return s.TypeFlags[kTypeAvi]; }, BoxAlso::kNothing},
    {5365, [](AppState& s) -> Word& { return s.TypeFlags[kTypeWav]; }, BoxAlso::kNothing},
    {5364, [](AppState& s) -> Word& { return s.TypeFlags[kTypeMpg]; }, BoxAlso::kNothing},
    {5366, [](AppState& s) -> Word& { return s.TypeFlags[kTypeMid]; }, BoxAlso::kNothing},
    {5367, [](AppState& s) -> Word& { return s.TypeFlags[kTypeWma]; }, BoxAlso::kNothing},
    {5369, [](AppState& s) -> Word& { return s.TypeFlags[kTypeAsf]; }, BoxAlso::kNothing},
    {5368, [](AppState& s) -> Word& { return s.TypeFlags[kTypeWmv]; }, BoxAlso::kNothing},
};
static_assert(std::size(kCheckBoxes) == 20);

void CheckBoxCommand(Window& w, ControlId id) {
  for (const CheckBoxRow& row : kCheckBoxes) {
    if (row.id != id) continue;
    const bool on = w.IsChecked(id);
    row.field(State()) = on ? 1 : 0;
    switch (row.also) {
      case BoxAlso::kNothing: break;
      case BoxAlso::kTopMost: w.SetTopMost(on); break;
      case BoxAlso::kView: ApplyViewAndMode(w); break;
    }
    return;
  }
}

template <ControlId Id>
void Box(Window& w, std::uint32_t) {
  CheckBoxCommand(w, Id);
}

// --- Dialogs, files and the rest.

void HelpCommand(Window&, std::uint32_t) {
  // Opened by the desktop's own program for the page; no shell ever sees the path.
  OpenHelpPage(ProgramFile("ReadMe.htm"));
}

void AboutCommand(Window& w, std::uint32_t) {
  if (State().DialogOpen != 0) return;
  if (Dialogs().About) Dialogs().About(w);
}

void PopupOnTopCommand(Window& w, std::uint32_t) {
  // The setting and the window change; the "On Top" box keeps showing what the user last ticked.
  AppState& s = State();
  s.OnTop = s.OnTop == 1 ? 0 : 1;
  w.SetTopMost(s.OnTop == 1);
}

void MaximiseCommand(Window& w, std::uint32_t) { w.Show(platform::ShowCommand::Maximize); }

// From the mini window to the full layout and back.
void FullWindowCommand(Window& w, std::uint32_t) {
  w.Show(w.IsMaximized() ? platform::ShowCommand::Normal : platform::ShowCommand::Maximize);
}

void ExitCommand(Window& w, std::uint32_t) { w.Destroy(); }

void OptionsCommand(Window& w, std::uint32_t) {
  if (Dialogs().DatabaseOptions) Dialogs().DatabaseOptions(w);
}

void AdvancedCommand(Window& w, std::uint32_t) {
  if (Dialogs().Internals) Dialogs().Internals(w);
}

void OpenTuneInfo(Window& w) {
  AppState& s = State();
  if (Dialogs().TuneInfo) Dialogs().TuneInfo(w);
  // The dialog is modal and has closed by now; without one nothing opened at all.
  s.TuneInfoAction = 0;
}

void DetailsCommand(Window& w, std::uint32_t) {
  AppState& s = State();
  if (s.TuneInfoAction >= 2) return;  // opening or open already
  s.TuneInfoRecord = s.CurrentRecord;
  s.TuneInfoAction = 2;
  OpenTuneInfo(w);
}

// Asks for Details again a second later, unless another deferred action already waits.
void RetryDetails(Window& w) {
  if (State().PendingAction == kActionNone) RequestDeferredAction(w, kActionDetails, 1000);
}

void DetailsOfEntryCommand(Window& w, std::uint32_t) {
  AppState& s = State();
  if (s.TuneInfoAction >= 2) return;
  if (s.PriorityFlag != 0 && s.TuneInfoAction != 1) {
    RetryDetails(w);  // another command holds priority
    return;
  }
  s.TuneInfoAction = 2;
  s.PriorityFlag = 1;
  if (!ClaimFlag(s.BusyFlag)) {
    s.TuneInfoAction = 1;  // waiting for the catalogue
    RetryDetails(w);
    return;
  }
  s.PriorityFlag = 0;
  const int row = w.ListSelectedRow(ids::kQueueList);
  const QueueEntry* entry = row >= 0 ? Queue().At(static_cast<std::size_t>(row)) : nullptr;
  const std::string path = entry != nullptr ? entry->path : "";
  std::uint32_t record = 0;
  if (OpenStore(s.SourcePath.data(), 0) != 0) {
    record = path.empty() ? 0 : FindInField(kStoreToken, FieldPath, path);
    CloseStore(kStoreToken);
  }
  s.TuneInfoRecord = record;
  ReleaseFlag(s.BusyFlag);
  OpenTuneInfo(w);
}

void GoCommand(Window& w, std::uint32_t) {
  TakeSelection(w, layout::kFunctionsCombo, State().DatabaseFunction);
  RequestDeferredAction(w, kActionDatabaseFunction, 1000);
}

void OpenCommand(Window& w, std::uint32_t) { RequestDeferredAction(w, kActionChooseSource, 100); }
void ImportCommand(Window& w, std::uint32_t) { RequestDeferredAction(w, kActionImport, 100); }
void ClearListCommand(Window& w, std::uint32_t) { RequestDeferredAction(w, kActionClearList, 100); }
void RemoveCommand(Window& w, std::uint32_t) { RequestDeferredAction(w, kActionRemove, 1000); }
void SaveListCommand(Window& w, std::uint32_t) { RequestDeferredAction(w, kActionSaveList, 1000); }

void StatisticsCommand(Window&, std::uint32_t) { ShowStatistics(); }

constexpr CommandRow kCommands[] = {
    // Player commands and the tune.
    {ids::kPlayStop, &PlayStopCommand},
    {ids::kSkip, &SkipCommand},
    {ids::kRestart, &RestartCommand},
    {ids::kBack, &BackCommand},
    {ids::kPauseResume, &PauseCommand},
    {ids::kVolumeUp, &VolumeUpCommand},
    {ids::kVolumeDown, &VolumeDownCommand},
    {ids::kFullScreenToggle, &FullScreenCommand},
    {ids::kBlitzBuild, &BlitzBuildCommand},
    {ids::kRatingButton, &RatingCommand},
    {ids::kDiscButton, &DiscCommand},
    // Lists.
    {ids::kUserCombo, &UserCommand},
    {ids::kAltModeCombo, &AltModeCommand},
    {ids::kViewCombo, &ViewCommand},
    {layout::kOffensiveCombo, &OffensiveCommand},
    {layout::kMinRateCombo, &MinRateCommand},
    {ids::kSourceModeCombo, &PlayModeCommand},
    // Check boxes.
    {5381, &Box<5381>},
    {kOnTopBox, &Box<kOnTopBox>},
    {5383, &Box<5383>},
    {5384, &Box<5384>},
    {5385, &Box<5385>},
    {5386, &Box<5386>},
    {5380, &Box<5380>},
    {5387, &Box<5387>},
    {5388, &Box<5388>},
    {5389, &Box<5389>},
    {5390, &Box<5390>},
    {layout::kAllBox, &Box<layout::kAllBox>},
    {5363, &Box<5363>},
    {5362, &Box<5362>},
    {5365, &Box<5365>},
    {5364, &Box<5364>},
    {5366, &Box<5366>},
    {5367, &Box<5367>},
    {5369, &Box<5369>},
    {5368, &Box<5368>},
    // Dialogs, files and the rest.
    {ids::kHelp, &HelpCommand},
    {layout::kHelpButton, &HelpCommand},
    {kCmdAbout, &AboutCommand},
    {layout::kAboutButton, &AboutCommand},
    {kCmdPopupOnTop, &PopupOnTopCommand},
    {ids::kMaximise, &MaximiseCommand},
    {ids::kFullWindow, &FullWindowCommand},
    {kCmdExit, &ExitCommand},
    {ids::kDatabaseOptions, &OptionsCommand},
    {layout::kAdvanced, &AdvancedCommand},
    {layout::kDetails, &DetailsCommand},
    {kCmdDetailsOfEntry, &DetailsOfEntryCommand},
    {layout::kGo, &GoCommand},
    {ids::kOpenSource, &OpenCommand},
    {layout::kImportStart, &ImportCommand},
    {kCmdClearList, &ClearListCommand},
    {kCmdRemove, &RemoveCommand},
    {kCmdSaveList, &SaveListCommand},
    {ids::kStatistics, &StatisticsCommand},
};

// Every check box has its row in the command table, and no id has two rows.
constexpr bool TableIsWhole() {
  for (const CheckBoxRow& box : kCheckBoxes) {
    int rows = 0;
    for (const CommandRow& c : kCommands) rows += c.id == box.id ? 1 : 0;
    if (rows != 1) return false;
  }
  for (std::size_t i = 0; i < std::size(kCommands); ++i)
    for (std::size_t j = i + 1; j < std::size(kCommands); ++j)
      if (kCommands[i].id == kCommands[j].id) return false;
  return true;
}
static_assert(TableIsWhole());

}  // namespace

std::span<const CommandRow> CommandTable() noexcept { return kCommands; }

bool RunCommand(Window& window, ControlId id, std::uint32_t code) {
  platform::AssertUiThread();
  for (const CommandRow& row : kCommands) {
    if (row.id == id) {
      row.run(window, code);
      return true;
    }
  }
  return false;
}

}  // namespace vantro
