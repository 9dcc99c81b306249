#include "playback/player_control.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/tags.h"
#include "catalogue/text_codec.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/own_settings.h"
#include "core/status_line.h"
#include "platform/platform.h"
#include "playback/cover_art.h"
#include "selection/play_queue.h"
#include "selection/stages.h"
#include "store/store.h"
#include "ui/main_window_layout.h"

namespace vantro {

namespace {

constexpr std::size_t kShortPath = 15;  // longer paths are searched again without their tail
constexpr std::size_t kTailDropped = 10;

std::unique_ptr<platform::MediaPlayer> g_player;
std::function<void()> g_tuneEnded;
std::function<void()> g_tuneStarted;
PathIndex g_paths;
// Counts the tune starts, so that a notice meant for one tune never ends the one after it.
std::uint64_t g_starts = 0;
double g_volume = 1.0;
// The tune the player has joined to the one before without a gap, until a tune start takes it.
std::string g_joinedPath;
// The playing tune shows pictures: a video kind, or another kind whose media carries them.
bool g_pictures = false;
// What the player was last given to join next.
std::string g_preloaded;
bool g_gapless = false;

std::string_view View(const PathText& t) { return {t.data(), TextLen(t)}; }

// What the window shows of the tune: a copy, so that a stage refilling TuneDetails once
// BusyFlag is free again never changes it, and so that a tag reader busy on another thread is
// never written over.
struct ShownDetails {
  std::string text[kDetailCount];
};

ShownDetails FromTuneDetails(const TuneDetails& t) {
  ShownDetails d;
  for (std::size_t i = 0; i < kDetailCount; ++i) d.text[i] = std::string(View(t[i]));
  return d;
}

ShownDetails FromTexts(const DetailTexts& t) {
  ShownDetails d;
  for (std::size_t i = 0; i < kDetailCount; ++i) d.text[i] = t[i];
  return d;
}

ShownDetails FromRecord(const RecordDetails& r) {
  ShownDetails d;
  for (auto& t : d.text) t = kNoData;
  d.text[kDetailGrouping].clear();
  d.text[kDetailName] = r.name;
  d.text[kDetailArtist] = r.artist;
  d.text[kDetailAlbum] = r.album;
  d.text[kDetailComment] = r.comment;
  return d;
}

// A file whose tags cannot be read shows its file name and "No Data".
ShownDetails Untagged(std::string_view path) {
  ShownDetails d;
  for (auto& t : d.text) t = kNoData;
  d.text[kDetailGrouping].clear();
  d.text[kDetailName] = ReadUnknownSingleByte(NameOf(path));
  return d;
}

// Reads the file's tags once. A file that cannot be opened gives the file name and "No Data".
ShownDetails TagsOf(const PathText& path) {
  TuneDetails t;
  if (ReadTags(path.data(), t) != 0) return FromTuneDetails(t);
  return Untagged(View(path));
}

// The entry's record as the selection found it, when the slot still holds a live record of the
// entry's path (a compaction or another writer may have moved it since): its numbers are read
// again, its texts are the entry's.
bool EntryRecordHolds(const QueueEntry& entry, RecordDetails* record) {
  if (entry.record == 0 || entry.path.empty()) return false;
  const StoreToken store = OpenStore(State().SourcePath.data(), 0);
  if (store == 0) return false;
  bool holds = GetStatus(store, entry.record) == StatusLive &&
               ReadText(store, entry.record, FieldPath) == entry.path;
  if (holds) {
    record->value = ReadNumber(store, entry.record, CurrentUserField());
    record->start = ReadNumber(store, entry.record, FieldStart);
    record->end = ReadNumber(store, entry.record, FieldEnd);
    record->path = entry.path;
    record->name = entry.details[kDetailName];
    record->artist = entry.details[kDetailArtist];
    record->album = entry.details[kDetailAlbum];
    record->comment = entry.details[kDetailComment];
  }
  CloseStore(store);
  return holds;
}

void PushHistory(std::uint32_t record) {
  auto& h = State().BackHistory;
  std::move_backward(h.begin(), h.end() - 1, h.end());
  h[0] = record;
}

std::uint32_t PopHistory() {
  auto& h = State().BackHistory;
  const std::uint32_t record = h[0];
  std::move(h.begin() + 1, h.end(), h.begin());
  h.back() = 0;
  return record;
}

platform::Rect PlayerRect() {
  const platform::Size screen = platform::Current().ScreenSize();
  const int w = screen.w / 2, h = screen.h / 2;
  return {w, 30, w, h};
}

// The levelling options, read again for every tune so that a change in the options shows from
// the next tune on: a few bytes of our own settings file.
void ApplyReplayGain(platform::MediaPlayer& player) {
  const bool on = OwnSetting(kReplayGainKey, true);
  const std::string fallback = OwnText(kReplayGainFallbackKey, "");
  double db = kDefaultFallbackGainDb;
  if (!fallback.empty()) {
    char* end = nullptr;
    const double parsed = std::strtod(fallback.c_str(), &end);
    // A gain beyond these is no level anyone means; a word that is no number is ignored.
    if (end != fallback.c_str() && parsed >= -60.0 && parsed <= 20.0) db = parsed;
  }
  player.SetReplayGain(on, db);
}

platform::MediaPlayer* Player(platform::Window& window) {
  if (!g_player) {
    g_player = platform::Current().CreatePlayer(window);
    if (g_player) {
      g_player->SetVolume(g_volume);
      g_player->SetStartedNext([](const std::string& path) { StartedGaplessly(path); });
      g_player->SetEndOfMedia([] {
        if (g_tuneEnded) g_tuneEnded();
      });
    }
  }
  return g_player.get();
}

// Loads a record's details with the catalogue open; false when the slot holds no live record.
bool LoadLiveRecord(StoreToken store, std::uint32_t record, RecordDetails* details) {
  if (record == 0 || GetStatus(store, record) != StatusLive) return false;
  const RecordDetails d = LoadRecordDetails(store, record);
  if (details != nullptr) *details = d;
  return true;
}

// One look in the catalogue's paths: the path, then, when that finds nothing and the path is
// long enough, the path without its last characters.
std::uint32_t FindPath(std::string_view path) {
  std::uint32_t found = g_paths.Find(path);
  if (found == 0 && path.size() > kShortPath)
    found = g_paths.Find(path.substr(0, path.size() - kTailDropped));
  return found;
}

void ShowDetails(platform::Window& w, const ShownDetails& d) {
  AppState& s = State();
  w.SetText(ids::kNowPlayingName, d.text[kDetailName]);
  w.SetText(5342, d.text[kDetailName]);
  w.SetText(5340, d.text[kDetailArtist]);
  w.SetText(5341, d.text[kDetailAlbum]);
  w.SetText(5344, d.text[kDetailComment]);
  w.SetText(5350, d.text[kDetailContentType]);
  w.SetText(5351, d.text[kDetailYear]);
  w.SetText(5314, d.text[kDetailEncoder]);
  w.SetText(5315, d.text[kDetailMediaType]);
  w.SetText(5318, std::to_string(s.StartPoint));
  w.SetText(5313, View(s.CurrentName));
}

// Said on the status line at every tune that plays to no sound device, and once a run in a
// message: a tune that "plays" in silence with no word looks like a player that is broken.
constexpr char kNoSoundStatus[] = "No sound output: the tune plays in silence";
constexpr char kNoSoundMessage[] =
    "No sound output was found, so the tunes play in silence.\n"
    "Check that the sound server (PulseAudio or PipeWire) runs and that an output device is "
    "chosen, then start Vantro again.";
bool g_toldNoSound = false;

void TellNoSoundOutput() {
  SetStatusMessage(kNoSoundStatus);
  UpdateStatusLine();
  if (g_toldNoSound) return;
  g_toldNoSound = true;
  // Posted: the message waits for its answer, and the tune start must not.
  platform::Current().PostToUiThread([] {
    platform::Current().MessageBox(platform::Current().MainWindow(), kNoSoundMessage, "Vantro");
  });
}

// A tune that could not be opened is over before it began: the next one starts at once rather
// than at the tick that finds it silent. Should the tick or the user start another tune first,
// the notice is dropped: it would end that one, which then was never heard.
void GiveUpUnplayable() {
  platform::Current().PostToUiThread([start = g_starts] {
    if (start == g_starts && g_tuneEnded) g_tuneEnded();
  });
}

}  // namespace

PathIndex& TunePaths() { return g_paths; }

std::uint32_t LookUpTune(std::string_view path, RecordDetails* details) {
  AppState& s = State();
  const char* catalogue = s.SourcePath.data();
  // The path as the store's own search takes it; the copy of the paths answers for it.
  const std::string_view search = path.substr(0, std::min(path.size(), kStoreTextSize - 1));
  const std::size_t n = search.size();

  if (g_paths.Current(catalogue)) {
    const std::uint32_t found = FindPath(search);
    if (found == 0) return 0;
    const StoreToken store = OpenStore(catalogue, 0);
    if (store == 0) return 0;
    const bool ok = LoadLiveRecord(store, found, details);
    CloseStore(store);
    return ok ? found : 0;
  }
  const StoreToken store = OpenStore(catalogue, 0);
  if (store == 0) return 0;
  g_paths.Refresh(store, catalogue);
  std::uint32_t found = 0;
  if (g_paths.Current(catalogue)) {
    found = FindPath(search);
  } else {
    // No copy could be made (the file could not be looked at): the store searches itself.
    found = FindInField(store, FieldPath, search);
    if (found == 0 && n > kShortPath) {
      found = FindInField(store, FieldPath, search.substr(0, n - kTailDropped));
    }
  }
  if (found != 0 && !LoadLiveRecord(store, found, details)) found = 0;
  CloseStore(store);
  return found;
}

std::uint32_t FindTuneRecord(std::string_view path, RecordDetails* details) {
  std::uint32_t found = 0;
  for (int attempt = 0; attempt < kLookupAttempts && found == 0; ++attempt) {
    found = LookUpTune(path, details);
    // Another attempt over the same unchanged catalogue would find the same nothing.
    if (found == 0 && g_paths.Current(State().SourcePath.data())) break;
  }
  return found;
}

void PlayNext() {
  AppState& s = State();
  platform::Window* window = platform::Current().MainWindow();
  // 1. Nothing prepared, or a start already at work: a request waiting stays for the next tick.
  if (s.QueueCount == 0 || s.PlayRequest == kPlayUnderWay || window == nullptr) return;
  // 2, 3.
  s.PlayRequest = kPlayUnderWay;
  if (!ClaimFlag(s.BusyFlag)) {
    s.PlayRequest = kPlayWaitsForBusy;
    return;
  }
  RestartCycleKeepingPick();
  // 4.
  s.CoverShown = 0;
  FreeCover();
  ResetCoverFailures();
  // 5. The first entry; it leaves the queue once its tune has started.
  QueueEntry entry;
  if (const QueueEntry* first = Queue().At(0)) entry = *first;
  SetText(s.CurrentName, entry.path.c_str());

  ShownDetails shown;
  RecordDetails record;
  bool fromRecord = false;
  if (s.SourceMode == kModeDataBase) {
    // 6.1: back to a record of the history.
    if (s.BackRequest != 0 && s.BackHistory[0] != 0) {
      s.CurrentRecord = PopHistory();
      const StoreToken store = OpenStore(s.SourcePath.data(), 0);
      if (store != 0) {
        if (LoadLiveRecord(store, s.CurrentRecord, &record)) {
          SetText(s.CurrentName, record.path.c_str());
          fromRecord = true;
        }
        CloseStore(store);
      }
    } else {
      // 6.2.
      if (s.CurrentRecord != 0 && s.CurrentRecord != s.BackHistory[0]) PushHistory(s.CurrentRecord);
      s.BackRequest = 0;
      std::uint32_t found = 0;
      if (EntryRecordHolds(entry, &record)) {
        found = entry.record;
      } else {
        // Moved, or never in the catalogue: found by its path.
        found = FindTuneRecord(View(s.CurrentName), &record);
      }
      if (found != 0) {
        s.CurrentRecord = found;
        fromRecord = true;
      } else {
        // Not in the catalogue: no record to rate or to go back to.
        s.CurrentRecord = 0;
      }
    }
    if (fromRecord) {
      // A record holds no content type, year, encoder or media type: none of another tune's.
      shown = FromRecord(record);
    } else {
      record = {};
      shown = TagsOf(s.CurrentName);
    }
  } else {
    // 7.
    if (s.BackRequest != 0) {
      s.CurrentName = s.LastPath;
    } else {
      s.LastPath = s.CurrentName;
    }
    record = {};
    // The texts the selection read, once; an entry made without them (a name is always there
    // once they were read) and the tune gone back to have their tags read now.
    const bool gathered = s.BackRequest == 0 && !entry.details[kDetailName].empty();
    shown = gathered ? FromTexts(entry.details) : TagsOf(s.CurrentName);
  }
  s.StartPoint = record.start;

  // 8.
  const std::string_view name = View(s.CurrentName);
  s.MediaKind = MediaTypeOf(name);
  bool video = s.MediaKind >= kMediaAvi;
  if (s.MediaKind > 14) window->ShowControl(ids::kDiscButton, false);

  // 9 to 11: the old tune is closed by opening the new one in the same player. The file is
  // opened by its whole path: the process keeps its working folder, which workers resolving
  // paths at the same time rely on. A tune the player has joined to the last one plays already.
  const std::string file(name);
  const bool joined = !g_joinedPath.empty() && s.BackRequest == 0 && file == g_joinedPath;
  g_joinedPath.clear();
  g_preloaded.clear();
  platform::MediaPlayer* player = Player(*window);
  const platform::Rect rect = PlayerRect();
  bool opened = joined;
  g_starts += 1;
  if (player != nullptr && !joined) {
    player->SetFullScreen(false);
    ApplyReplayGain(*player);
    opened = player->Open(file);
    player->SetGeometry(rect);
    // A file admitted only by "All" that turns out to carry pictures is shown as a video.
    if (s.MediaKind == kMediaOther && opened && player->HasVideo()) video = true;
  }
  g_pictures = video;
  // 12.
  s.EndPosition = record.end != 0 ? record.end : (player ? player->End() : 0);
  // A joined tune with a start point of its own goes there as soon as it is heard.
  if (player != nullptr && joined && s.StartPoint != 0) player->PlayFrom(s.StartPoint);
  // 13.
  if (player != nullptr && !joined) {
    if (!video) {
      player->SetTopMost(false);
      if (s.StartPoint != 0) {
        player->PlayFrom(s.StartPoint);
      } else {
        player->Play();
      }
    } else {
      player->SetTopMost(true);
      if (s.FullMovie != 0 && s.InTray == 0) {
        player->SetFullScreen(true);
      } else {
        player->SetGeometry(rect);
      }
      player->Play();
    }
  }
  // 14. The position of the tune before counts for nothing in this one.
  s.Paused = 0;
  s.StallTicks = 0;
  s.LastPosition = 0;
  // 15, 16.
  ShowDetails(*window, shown);
  s.CurrentRating = fromRecord ? RatingFromValue(record.value) : 0;
  // 17.
  if (s.BackRequest == 0) Queue().TakeFront(nullptr);
  // 18.
  ReleaseFlag(s.BusyFlag);
  // 19.
  if (!video) {
    window->Invalidate(CoverRegion());
  } else {
    s.CoverShown = 1;
  }
  // 20.
  window->Invalidate(RatingRegion());
  s.BackRequest = 0;
  UpdateStatusLine();
  s.PlayRequest = kPlayNone;
  if (player != nullptr && !opened) GiveUpUnplayable();
  if (player != nullptr && opened && player->NoSoundOutput()) TellNoSoundOutput();
  PreloadNext();
  if (g_tuneStarted) g_tuneStarted();
}

std::optional<std::string> NextTuneToPreload() {
  AppState& s = State();
  platform::Window* window = platform::Current().MainWindow();
  if (window == nullptr || !g_player || s.Playing == 0 || s.Paused != 0 || s.QueueCount == 0 ||
      s.BackRequest != 0 || s.EndPosition == 0 || s.MediaKind >= kMediaAvi)
    return std::string();
  // A tune that ends at an end point of its own is ended by the tick, not by its media.
  const std::uint32_t mediaEnd = g_player->End();
  if (mediaEnd == 0 || s.EndPosition + 50 < mediaEnd) return std::string();
  if (!ClaimFlag(s.BusyFlag)) return std::nullopt;  // the queue and the catalogue are at work
  std::string next;
  if (const QueueEntry* first = Queue().At(0)) next = first->path;
  if (next.empty() || MediaTypeOf(next) >= kMediaAvi) next.clear();
  ReleaseFlag(s.BusyFlag);
  return next;
}

void SetGapless(bool on) {
  g_gapless = on;
  g_preloaded.clear();
  if (!on && g_player) g_player->SetNextMedia(std::string());
}

bool Gapless() { return g_gapless; }

void PreloadNext() {
  // A joined tune whose start waits for the catalogue is still the queue's first entry: offered
  // again, it would follow itself.
  if (!g_player || !g_gapless || !g_joinedPath.empty()) return;
  const std::optional<std::string> next = NextTuneToPreload();
  if (!next || *next == g_preloaded) return;
  g_preloaded = *next;
  g_player->SetNextMedia(*next);
}

void StartedGaplessly(const std::string& path) {
  AppState& s = State();
  g_joinedPath = path;
  g_preloaded.clear();
  // The tune before is over: its position counts for nothing now.
  s.StallTicks = 0;
  s.LastPosition = 0;
  PlayNext();
}

void Back() {
  AppState& s = State();
  if (s.QueueCount == 0 || s.PlayRequest == kPlayUnderWay) return;
  s.BackRequest = 1;
  PlayNext();
}

void Restart() {
  AppState& s = State();
  if (!g_player) return;
  g_player->PlayFrom(s.StartPoint);
  s.Paused = 0;
  s.StallTicks = 0;
  s.LastPosition = 0;
  if (s.FullMovie != 0 && (s.MediaKind > 15 || g_pictures) && s.InTray == 0)
    g_player->SetFullScreen(true);
}

void ToggleFullScreen() {
  AppState& s = State();
  if (s.FullMovie != 0) {
    if (g_player) {
      g_player->SetFullScreen(false);
      g_player->SetGeometry(PlayerRect());
    }
    s.FullMovie = 0;
  } else {
    if (g_player) g_player->SetFullScreen(true);
    s.FullMovie = 1;
  }
}

void SeekPercent(int percent) {
  if (!g_player) return;
  const std::uint64_t p = static_cast<std::uint64_t>(std::clamp(percent, 0, 100));
  g_player->PlayFrom(static_cast<std::uint32_t>(std::uint64_t{State().EndPosition} * p / 100));
  State().Paused = 0;
}

void PauseTune() {
  AppState& s = State();
  if (!g_player || s.EndPosition == 0 || s.Paused != 0) return;
  g_player->Pause();
  if (g_player->IsPaused()) s.Paused = 1;
}

void ResumeTune() {
  AppState& s = State();
  if (s.Paused == 0) return;
  s.Paused = 0;
  // The watch starts counting afresh: the ticks spent paused were no stall.
  s.StallTicks = 0;
  if (g_player) g_player->Play();
}

void TogglePause() {
  if (State().Paused != 0) {
    ResumeTune();
  } else {
    PauseTune();
  }
}

bool TuneSeekable() { return g_player && State().EndPosition != 0 && g_player->Seekable(); }

bool SeekTo(std::uint32_t positionMs) {
  AppState& s = State();
  if (!TuneSeekable()) return false;
  const bool paused = s.Paused != 0;
  g_player->PlayFrom(std::min(positionMs, s.EndPosition));
  // A seek while paused stays paused at the new place.
  if (paused) g_player->Pause();
  s.StallTicks = 0;
  return true;
}

void SetPlayerVolume(double volume) {
  g_volume = std::clamp(volume, 0.0, 1.0);
  if (g_player) g_player->SetVolume(g_volume);
}

double PlayerVolume() { return g_volume; }

std::uint32_t PlayerPosition() { return g_player ? g_player->Position() : 0; }
std::uint32_t PlayerEnd() { return g_player ? g_player->End() : 0; }

void ClosePlayer() {
  State().Paused = 0;
  g_joinedPath.clear();
  g_preloaded.clear();
  if (!g_player) return;
  g_player->Close();
  g_player.reset();
}

void SetTuneEndedHandler(std::function<void()> handler) { g_tuneEnded = std::move(handler); }
void SetTuneStartedHandler(std::function<void()> handler) { g_tuneStarted = std::move(handler); }

void ResetPlayerControl() {
  g_player.reset();
  g_joinedPath.clear();
  g_pictures = false;
  g_preloaded.clear();
  g_tuneEnded = nullptr;
  g_tuneStarted = nullptr;
  g_paths.Clear();
  g_volume = 1.0;
  g_toldNoSound = false;
}

}  // namespace vantro
