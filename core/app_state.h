// The one record of settings and run-time state that every subsystem shares.
//
// The settings are atomic words because job threads read them while the user changes them; the
// run-time words are atomic only where a job thread touches them (see AppState). Texts are fixed
// byte arrays holding zero-terminated UTF-8; a text that several threads touch is written by one
// side before it raises the flag that lets the other side read it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vantro {

using Word = std::atomic<std::uint32_t>;

inline constexpr std::size_t kPathSize = 600;  // paths, tag texts and messages (599 characters)
inline constexpr std::size_t kNameSize = 50;   // user names, Alt mode names, user patterns
inline constexpr std::size_t kUserCount = 10;
inline constexpr std::size_t kAltCount = 11;  // Alt modes 0..10
inline constexpr std::size_t kTypeCount = 8;  // mp3, avi, wav, mpg, mid, wma, asf, wmv
inline constexpr std::size_t kColumnCount = 5;
inline constexpr std::size_t kBackHistorySize = 10;

using PathText = std::array<char, kPathSize>;
using NameText = std::array<char, kNameSize>;

// Indexes into TypeFlags, in the order the settings file stores them.
enum TypeIndex : std::size_t {
  kTypeMp3 = 0,
  kTypeAvi,
  kTypeWav,
  kTypeMpg,
  kTypeMid,
  kTypeWma,
  kTypeAsf,
  kTypeWmv
};

enum SourceModes : std::uint32_t { kModePlaylist = 0, kModeDirectory = 1, kModeDataBase = 2 };

// The persisted part; the settings file lays these out byte by byte (see settings.h).
struct SettingsRecord {
  Word CoverArt{0};
  Word SourceMode{0};
  Word PrepareCount{0};
  Word AllTypes{0};
  Word FullMode{0};
  Word OnTop{0};
  Word FullMovie{0};
  Word TrayMode{0};
  PathText SourcePath{};
  Word DiscArt{0};
  Word DatabaseFunction{0};
  Word SavePos{0};
  Word WindowLeft{0};
  Word WindowTop{0};
  Word CurrentUser{0};  // 0..9; also written by the build stage when an Alt mode steps the user
  Word AltMode{0};      // 0 single user, 1..10 the UserPattern of that number
  Word AutoPlay{0};
  Word MinimiseOnPlay{0};
  Word Reserved668{0};  // a first run writes 1; never read
  std::array<Word, kTypeCount> TypeFlags{};
  Word ViewMode{0};
  Word OffensiveLimit{0};
  std::array<Word, kColumnCount> ColumnWidths{};
  std::array<NameText, kUserCount> UserNames{};
  std::array<NameText, kAltCount> AltNames{};
  std::array<NameText, kUserCount> UserPatterns{};  // slot i is the pattern of Alt mode i+1
  std::array<Word, kUserCount> RatingValues{};      // score of rating numbers 1..10
  Word TargetValue{0};
  Word ImportValue{0};
  Word HistoryOn{0};
  Word DirToId{0};
  Word MinRate{0};
  Word NoArtistRepeat{0};
};

// The words of the protocol between the user-interface thread and the job threads.
//
// NextStage: the stage the play cycle starts next.
enum NextStageCode : std::uint32_t {
  kNextNone = 0,    // the pipeline is idle (a cycle starts while the PlayQueue runs short)
  kNextSelect = 1,  // SelectFromList
  kNextGather = 2,  // GatherTune
  kNextPost = 3,    // PostTune
  kNextBuild = 10,  // BuildFromCatalogue or BuildFromList, by SourceMode
};

// PlayRequest: where a tune start stands.
enum PlayRequestCode : std::uint32_t {
  kPlayNone = 0,          // nothing asked
  kPlayWanted = 1,        // start the next tune at the next tick
  kPlayWaitsForBusy = 2,  // a tune start waits for BusyFlag
  kPlayUnderWay = 3,      // PlayNext is at work
};

// PendingAction: the deferred action timer 2 carries out.
enum DeferredAction : std::uint32_t {
  kActionNone = 0,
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

struct AppState;

// The four stage flags, in the order the status line names them and the status refresh releases
// them.
struct StageFlag {
  Word AppState::*flag;
  const char* text;
};

// Run-time state, never stored.
//
// Words that job threads touch are atomic (Word); each says who sets it and who clears it. The
// plain fields are read and written on the user-interface thread only: commands, timers, the
// player control and the dialogs all run there.
struct AppState : SettingsRecord {
  // --- The protocol between the user-interface thread and the job threads.

  // Set by Play/Stop, BlitzBuild and a starting "/s" argument, cleared by Play/Stop; all on the UI
  // thread. Jobs only read it.
  Word Playing{0};
  // The one lock on the catalogue and the PlayQueue. Claimed only by ClaimFlag (one exchange) by a
  // stage, a tune start, a list edit, a deferred action or a job; released by whoever claimed it,
  // or by the status refresh when it is left over with no job alive.
  Word BusyFlag{0};
  // The StoreToken of the catalogue made by CreateTuneCatalogue; written by its caller under
  // BusyFlag.
  Word CatalogueToken{0};
  // Set by a UI command that waits for the catalogue (Rating, Tune Info); cleared by that
  // command's deferred action, or by the status refresh. Stages and the cover loader hold back
  // while it is set.
  Word PriorityFlag{0};
  // Set to kPlayWanted by commands and the tick, to kPlayWaitsForBusy/kPlayUnderWay and back to
  // kPlayNone by the tune start; all on the UI thread, read by the tick before it starts a stage.
  Word PlayRequest{kPlayNone};
  // Rows of the PlayQueue; changed only by whoever holds BusyFlag (the post stage adds, the UI's
  // list edits and tune starts remove).
  Word QueueCount{0};
  // Set by the stages as each hands over to the next, and by UI commands that restart the cycle
  // (Play, BlitzBuild, a new source mode); the post stage sets kNextNone when the queue is full.
  Word NextStage{kNextNone};
  // Each stage sets its own flag on entry (under BusyFlag) and clears it on leaving; the status
  // refresh clears one left behind.
  Word StageBuilding{0};
  Word StageSelecting{0};
  Word StageGathering{0};
  Word StagePosting{0};
  // Media type code of the current tune: set by the tune start on the UI thread, read by the
  // cover loader.
  Word MediaKind{0};
  // Set by the cover loader when the picture is loaded (or not wanted), cleared by the tune start.
  Word CoverShown{0};
  // Set by the cover loader while it runs, cleared by it when it returns.
  Word CoverBusy{0};
  // A job writes StatusText through the UI thread, then StatusPending is set; the UI thread
  // shows the text and clears the flag.
  Word StatusPending{0};
  PathText StatusText{};
  // Set by an import or a database function for its whole run, cleared by it at the end; the
  // status refresh holds back meanwhile.
  Word JobRunning{0};
  // Set by a MessageDialog, rating pad, Database Options or Internals dialog while it is open,
  // cleared when it closes.
  Word DialogOpen{0};
  // The answer of the last dialog: 0 while one is open, 1 OK/progress button, 2 Cancel. A worker
  // importing a playlist reads it to learn that the progress dialog's button was pressed.
  Word DialogResult{0};
  // Tick count from which the build and select stages draw: set at start-up, then by each run.
  Word RandomTick{0};
  // Live records counted by the last database build, and entries of the last playlist or
  // directory list; written by the stages, read by the status line.
  Word CatalogueCount{0};
  Word SourceCount{0};

  // --- User-interface thread only.

  std::uint32_t EndPosition = 0;
  std::uint32_t InTray = 0;
  // Set by the U and A keys, lowered by the play-cycle tick.
  std::uint32_t UserArm = 0;
  std::uint32_t AltArm = 0;
  std::uint32_t PendingAction = kActionNone;  // set by commands, taken by timer 2
  std::uint32_t ClickedEntry = 0;
  std::uint32_t CurrentRecord = 0;
  PathText CurrentName{};
  std::uint32_t CurrentRating = 0;
  // How the rating pad was closed, kept for the rating's deferred action a second later: the
  // shared DialogResult may by then hold another dialog's answer.
  std::uint32_t PadResult = 0;
  // The record and path that were current when the rating pad opened: the rating goes to that
  // tune even when the player has moved on before it is stored. Set by the Rating command.
  std::uint32_t PadRecord = 0;
  PathText PadPath{};
  std::uint32_t LastPosition = 0;
  std::uint32_t StallTicks = 0;
  // The tune is held where it stands: set by the pause command, cleared by resuming, by a tune
  // start and by Stop. The end-of-tune watch leaves a paused tune alone.
  std::uint32_t Paused = 0;
  std::uint32_t BackRequest = 0;
  std::uint32_t ListMenu = 0;
  std::uint32_t CreatingWindow = 1;
  std::uint32_t TuneInfoRecord = 0;
  std::uint32_t TuneInfoAction = 0;
  // Set once by the settings load, before any job can start.
  PathText ProgramDir{};
  // NowPlaying fields kept by the player control.
  PathText LastPath{};
  std::uint32_t StartPoint = 0;
  std::array<std::uint32_t, kBackHistorySize> BackHistory{};
};

inline constexpr StageFlag kStageFlags[] = {
    {&AppState::StageBuilding, "Vantro Building"},
    {&AppState::StageSelecting, "Vantro Selecting"},
    {&AppState::StagePosting, "Vantro Posting"},
    {&AppState::StageGathering, "Vantro Gathering"},
};

// The process-wide state. Tests reset it with ResetAppState between cases.
AppState& State() noexcept;

// Zero-fills every field, then sets the non-zero initial values (CreatingWindow 1).
void ResetAppState() noexcept;

// Atomic test-and-set of a flag word: true when this caller took it from 0 to 1.
inline bool ClaimFlag(Word& flag) noexcept {
  return flag.exchange(1, std::memory_order_acq_rel) == 0;
}
inline void ReleaseFlag(Word& flag) noexcept { flag.store(0, std::memory_order_release); }

// Text helpers for the fixed arrays: copy with truncation to size-1 bytes and a terminator.
template <std::size_t N>
void SetText(std::array<char, N>& dst, const char* src) noexcept {
  std::size_t i = 0;
  if (src != nullptr) {
    for (; i + 1 < N && src[i] != '\0'; ++i) dst[i] = src[i];
  }
  dst[i] = '\0';
}

template <std::size_t N>
std::size_t TextLen(const std::array<char, N>& t) noexcept {
  std::size_t i = 0;
  while (i < N && t[i] != '\0') ++i;
  return i;
}

}  // namespace vantro
