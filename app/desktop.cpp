#include "app/desktop.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/commands.h"
#include "app/main_window_events.h"
#include "app/play_cycle.h"
#include "app/volume.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "playback/player_control.h"

namespace vantro {

namespace {

// The tune fields of the main window that a tune start fills.
constexpr platform::ControlId kTitleField = 5342;
constexpr platform::ControlId kArtistField = 5340;
constexpr platform::ControlId kAlbumField = 5341;
constexpr platform::ControlId kPathField = 5313;

// A desktop's Next asks for the next tune at once rather than at the next tick; a caller asking
// many times a second gets one start in this many milliseconds, the rest wait for the tick.
constexpr std::uint32_t kNextSpacingMs = 300;
std::uint32_t g_lastNextStart = 0;
bool g_nextStarted = false;

std::string FieldText(platform::Window& w, platform::ControlId id) {
  std::string text = w.GetText(id);
  // What the tag reader gives for a text it did not find.
  return text == "No Data" ? std::string() : text;
}

// FNV-1a: the same tune always gives the same id, different paths almost never the same.
std::string TrackIdOf(const char* path) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char* p = path; *p != '\0'; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 1099511628211ull;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "t%016llx", static_cast<unsigned long long>(h));
  return buf;
}

void StartNextNow() {
  platform::Window* w = platform::Current().MainWindow();
  if (w == nullptr || State().Playing == 0) return;
  const std::uint32_t now = platform::Current().TickCount();
  if (g_nextStarted && now - g_lastNextStart < kNextSpacingMs) return;
  g_nextStarted = true;
  g_lastNextStart = now;
  PlayNextNow(*w);
}

void Raise(platform::Window& w) {
  if (State().InTray != 0) {
    MainWindowEventsInstance().OnTray(w, platform::TrayEvent::DoubleClick);
  } else if (w.IsMinimized()) {
    // Back to the state it had before, maximised or not.
    w.Show(platform::ShowCommand::Restore);
  } else if (!w.IsShown()) {
    w.Show(w.IsMaximized() ? platform::ShowCommand::Maximize : platform::ShowCommand::Normal);
  }
  w.BringToFront();
}

}  // namespace

platform::MediaState DesktopState() {
  const AppState& s = State();
  platform::MediaState m;
  m.playing = s.Playing != 0;
  m.paused = m.playing && s.Paused != 0;
  m.volume = PlayerVolume();
  m.canGoNext = m.playing;
  // Back plays nothing while no tune is prepared, whatever the history holds: a desktop shows
  // Previous only when it would change the tune.
  m.canGoPrevious = m.playing && s.QueueCount != 0;
  m.canPause = m.playing;
  m.canPlay = true;
  platform::Window* w = platform::Current().MainWindow();
  // A tune is loaded from its start until Stop closes the player (EndPosition 0 again).
  if (w == nullptr || s.EndPosition == 0 || s.CurrentName[0] == '\0') return m;
  m.hasTune = true;
  // The path the window shows, written by the tune start together with the texts: a client
  // reading in the middle of a start sees the old tune whole, never a new path with old texts.
  m.path = w->GetText(kPathField);
  if (m.path.empty()) m.path = s.CurrentName.data();
  m.trackId = TrackIdOf(m.path.c_str());
  m.title = FieldText(*w, kTitleField);
  m.artist = FieldText(*w, kArtistField);
  m.album = FieldText(*w, kAlbumField);
  m.lengthMs = s.EndPosition;
  m.canSeek = m.playing && TuneSeekable();
  // Only a catalogue tune has ratings.
  if (s.SourceMode == kModeDataBase)
    m.rating = static_cast<int>(std::min<std::uint32_t>(s.CurrentRating, 10));
  return m;
}

void RunMediaCommand(platform::MediaCommand command) {
  platform::Window* w = platform::Current().MainWindow();
  if (w == nullptr) return;  // shutting down
  const AppState& s = State();
  const bool playing = s.Playing != 0;
  const bool tune = playing && s.EndPosition != 0;
  using C = platform::MediaCommand;
  switch (command) {
    case C::PlayPause:
      if (tune) {
        TogglePause();
      } else {
        RunCommand(*w, ids::kPlayStop, platform::kClicked);
      }
      break;
    case C::Play:
      if (!playing) {
        RunCommand(*w, ids::kPlayStop, platform::kClicked);
      } else {
        ResumeTune();
      }
      break;
    case C::Pause:
      if (tune) PauseTune();
      break;
    case C::Stop:
      if (playing) RunCommand(*w, ids::kPlayStop, platform::kClicked);
      break;
    case C::Next:
      RunCommand(*w, ids::kSkip, platform::kClicked);
      StartNextNow();
      break;
    case C::Previous:
      // The player's own Back where the command table has no entry for it.
      if (!RunCommand(*w, ids::kBack, platform::kClicked)) {
        if (const PlayCycleHooks& hooks = CurrentPlayCycleHooks(); hooks.Back) hooks.Back();
      }
      break;
    case C::Raise: Raise(*w); break;
    case C::Quit: w->Destroy(); break;
    case C::PlayStop: RunCommand(*w, ids::kPlayStop, platform::kClicked); break;
  }
}

bool SeekFromDesktop(std::uint64_t positionMs) {
  const AppState& s = State();
  if (s.Playing == 0 || s.EndPosition == 0) return false;
  return SeekTo(static_cast<std::uint32_t>(std::min<std::uint64_t>(positionMs, s.EndPosition)));
}

void ResetMediaCommands() noexcept {
  g_nextStarted = false;
  g_lastNextStart = 0;
}

bool ConnectMediaControls(platform::MediaControls& controls) {
  platform::MediaControls::Handlers h;
  h.state = &DesktopState;
  h.positionMs = [] {
    const PlayCycleHooks& hooks = CurrentPlayCycleHooks();
    return State().EndPosition != 0 && hooks.PlayerPosition ? hooks.PlayerPosition() : 0u;
  };
  h.command = &RunMediaCommand;
  h.rate = [](std::uint32_t rating) {
    if (platform::Window* w = platform::Current().MainWindow()) RateNowPlaying(*w, rating);
  };
  h.seek = &SeekFromDesktop;
  h.setVolume = &ChangeVolume;
  return controls.Start(std::move(h));
}

namespace {

// A lock on the file at path when it is (or is made) a regular file of this user that nobody
// else may open; kLockUnavailable when it is anything else.
int LockFileAt(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return kLockUnavailable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
    ::close(fd);
    return kLockUnavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int result = errno == EWOULDBLOCK ? kLockTaken : kLockUnavailable;
    ::close(fd);
    return result;
  }
  return fd;
}

}  // namespace

std::string RuntimeLockPath(const std::string& dir, const std::string& runtimeDir) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the folder's path
  for (unsigned char c : dir) hash = (hash ^ c) * 1099511628211ull;
  char name[40];
  std::snprintf(name, sizeof name, "vantro-%016llx.lock", static_cast<unsigned long long>(hash));
  return runtimeDir + (runtimeDir.empty() || runtimeDir.back() == '/' ? "" : "/") + name;
}

int LockInstance(const std::string& dir, const std::string& runtimeDir) {
  std::string own = dir;
  if (!own.empty() && own.back() != '/') own += '/';
  const int fd = LockFileAt(own + kLockFileName);
  if (fd != kLockUnavailable || runtimeDir.empty()) return fd;
  return LockFileAt(RuntimeLockPath(dir, runtimeDir));
}

bool ClaimProgramDir(const std::string& programDir) {
  // The descriptor stays open for the whole run; close-on-exec keeps programs started from here
  // (the help page's browser) from holding the lock after the program has ended.
  static int held = -1;
  if (held >= 0) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const int fd = LockInstance(programDir, runtime != nullptr && runtime[0] == '/' ? runtime : "");
  if (fd == kLockTaken) return false;
  if (fd >= 0) held = fd;
  return true;
}

}  // namespace vantro
