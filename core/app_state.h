// The one record of settings and run-time state that every subsystem shares.
//
// Every word is atomic because the user-interface thread and the idle-priority job threads read
// and write them without locks; the protocol between them is written next to each word. Texts are
// fixed byte arrays holding zero-terminated UTF-8; a text that several threads touch is written by
// one side before it raises the flag that lets the other side read it.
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
inline constexpr std::size_t kAltCount = 11;   // Alt modes 0..10
inline constexpr std::size_t kTypeCount = 8;   // mp3, avi, wav, mpg, mid, wma, asf, wmv
inline constexpr std::size_t kColumnCount = 5;
inline constexpr std::size_t kBackHistorySize = 10;

using PathText = std::array<char, kPathSize>;
using NameText = std::array<char, kNameSize>;

// Indexes into TypeFlags, in the order the settings file stores them.
enum TypeIndex : std::size_t {
  kTypeMp3 = 0, kTypeAvi, kTypeWav, kTypeMpg, kTypeMid, kTypeWma, kTypeAsf, kTypeWmv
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

struct AppState : SettingsRecord {
  // Set and cleared by the command handler (Play/Stop) on the UI thread; jobs only read it.
  Word Playing{0};
  Word EndPosition{0};
  Word InTray{0};
  // The one lock on the catalogue and the PlayQueue. Claimed only by ClaimBusy (one exchange);
  // released by whoever claimed it.
  Word BusyFlag{0};
  // The StoreToken of the catalogue made by CreateTuneCatalogue; written by its caller under
  // BusyFlag.
  Word CatalogueToken{0};
  // Set by a user command that waits for the catalogue; stages and the cover loader hold back.
  Word PriorityFlag{0};
  Word PlayRequest{0};  // 0 idle, 1 wanted, 2 waits for BusyFlag, 3 PlayNext under way
  Word QueueCount{0};   // rows of the PlayQueue; changed only by whoever holds BusyFlag
  Word NextStage{0};    // 0 idle, 10 build, 1 select, 2 gather, 3 post
  Word StageBuilding{0};
  Word StageSelecting{0};
  Word StageGathering{0};
  Word StagePosting{0};
  Word UserArm{0};  // set by the U/A keys, lowered by the play-cycle tick
  Word AltArm{0};
  Word PendingAction{0};  // deferred action 1..11 waiting for timer 2
  Word ClickedEntry{0};
  Word CurrentRecord{0};
  PathText CurrentName{};
  Word CurrentRating{0};
  Word MediaKind{0};
  Word LastPosition{0};
  Word StallTicks{0};
  Word CoverShown{0};
  Word CoverBusy{0};
  Word BackRequest{0};
  // A job writes StatusText, then sets StatusPending; the UI thread shows it and clears the flag.
  Word StatusPending{0};
  PathText StatusText{};
  Word JobRunning{0};
  Word DialogOpen{0};
  // The answer of the last dialog: 0 while one is open, 1 OK/progress button, 2 Cancel. A worker
  // importing a playlist reads it to learn that the progress dialog's button was pressed.
  Word DialogResult{0};
  // Claimed by ReadTags with one exchange for as long as it fills TuneDetails.
  Word TagReaderBusy{0};
  Word ListMenu{0};
  Word CreatingWindow{1};
  Word TuneInfoRecord{0};
  Word TuneInfoAction{0};
  PathText ProgramDir{};
  Word RandomTick{0};
  // NowPlaying fields kept by the player control.
  PathText LastPath{};
  Word StartPoint{0};
  std::array<Word, kBackHistorySize> BackHistory{};
};

// The process-wide state. Tests reset it with ResetAppState between cases.
AppState& State() noexcept;

// Zero-fills every field, then sets the non-zero initial values (CreatingWindow 1).
void ResetAppState() noexcept;

// Atomic test-and-set of a flag word: true when this caller took it from 0 to 1.
inline bool ClaimFlag(Word& flag) noexcept { return flag.exchange(1, std::memory_order_acq_rel) == 0; }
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
