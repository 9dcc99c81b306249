// BuildFromList and SelectFromList: the Playlist and Directory sources. The build reads the
// whole playlist or folder once into the CandidateList; each selection draws one entry of it
// whose file can be opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "catalogue/import.h"
#include "catalogue/tags.h"
#include "core/app_state.h"
#include "core/program_hooks.h"
#include "core/status_line.h"
#include "selection/candidate_list.h"
#include "selection/memories.h"
#include "selection/selection_port.h"
#include "selection/selection_state.h"
#include "selection/stage_flags.h"
#include "selection/stages.h"

namespace vantro {

namespace {

constexpr std::uint32_t kFewestEntries = 21;  // a list of 20 or fewer is refused
constexpr std::uint32_t kDrawLimit = 100;

class ListSink final : public CandidateSink {
 public:
  bool AddCandidate(std::string_view entry) override { return Candidates().Append(entry); }
};

std::string_view Text(const PathText& t) noexcept { return std::string_view(t.data(), TextLen(t)); }

// The user hears of a source with too few tunes once, not at every build that finds it so;
// the same source with another count (tunes added or removed) is told again.
void TellTooFewOnce(std::string_view source, std::uint32_t found) {
  static std::mutex lock;
  static std::string told;
  const std::string key = std::to_string(found) + "|" + std::string(source);
  {
    std::lock_guard<std::mutex> g(lock);
    if (told == key) return;
    told = key;
  }
  if (SelectionPort* port = CurrentSelectionPort()) port->TellTooFew(source, found, kFewestEntries);
}

// The full path of list entry `entry`: an entry holding a '/' stands as it is; a playlist's
// other entries lie in the playlist's folder, a directory's in the directory.
std::string JoinedPath(std::string_view entry) {
  const AppState& s = State();
  if (entry.find('/') != std::string_view::npos) return std::string(entry);
  const std::string_view source = Text(s.SourcePath);
  if (s.SourceMode == kModeDirectory) {
    std::string joined(source);
    joined += '/';
    joined += entry;
    return joined;
  }
  // A playlist named without a folder lies in the current directory, and so do its entries.
  const std::size_t slash = source.rfind('/');
  if (slash == std::string_view::npos) return std::string(entry);
  std::string joined(source.substr(0, slash + 1));
  joined += entry;
  return joined;
}

// The draws of the selection. Only the selecting stage uses it, under BusyFlag, so it needs no
// lock of its own. Seeded once, from the clock, the first time it is needed.
std::mt19937& Draws() {
  static std::mt19937 draws(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^
      std::chrono::system_clock::now().time_since_epoch().count()));
  return draws;
}

// A file is reachable when it can be opened for reading and is not a folder.
bool CanOpen(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return file;
}

}  // namespace

void SeedListDraws(std::uint32_t seed) { Draws().seed(seed); }

std::string TooFewTunesText(std::uint32_t found, std::uint32_t needed) {
  return "Only " + std::to_string(found) + (found == 1 ? " playable tune" : " playable tunes") +
         " found: " + std::to_string(needed) + " are needed";
}

void BuildFromList() {
  AppState& s = State();
  if (!ClaimStage(s.StageBuilding)) return;
  s.SourceCount = 0;
  s.NextStage = kNextNone;
  s.StatusPending = 0;
  UpdateStatusLine();

  CandidateList& list = Candidates();
  if (s.SourcePath[0] == '\0') {
    SetStatusMessage(kTextNoFile);
    s.NextStage = kNextBuild;
    list.Release();
    ReleaseStage(s.StageBuilding);
    return;
  }
  bool opened = false;
  if (!list.Acquire()) {
    SetStatusMessage(kTextNoMemory);
    s.NextStage = kNextBuild;
  } else {
    ListSink sink;
    opened = s.SourceMode == kModeDirectory ? ScanDirectory(s.SourcePath.data(), sink)
                                            : ReadPlaylist(s.SourcePath.data(), sink);
    if (!opened) SetStatusMessage(kTextCannotOpen);
  }

  if (State().SourceCount >= kFewestEntries) {
    if (s.PriorityFlag == 0) {
      s.NextStage = kNextSelect;
    } else {
      list.Release();
    }
  } else {
    list.Release();
    const std::uint32_t found = State().SourceCount;
    if (opened) {
      SetStatusMessage(TooFewTunesText(found, kFewestEntries));
      TellTooFewOnce(Text(s.SourcePath), found);
    } else {
      SetStatusMessageIfNone(kTextUnreachable);
    }
    UpdateStatusLine();
  }
  ReleaseStage(s.StageBuilding);
}

void SelectFromList() {
  AppState& s = State();
  SelectionState& sel = Selection();
  if (!ClaimStage(s.StageSelecting)) return;
  s.StatusPending = 0;
  UpdateStatusLine();
  sel.Attempts = 0;

  const CandidateList& list = Candidates();
  const std::uint32_t count = list.Count();
  if (!list.Held() || count == 0) {
    // Play with an empty PlayQueue asks for a selection before any list was built (or after
    // the last one was released): build one instead of reading a released list.
    s.NextStage = kNextBuild;
    ReleaseStage(s.StageSelecting);
    UpdateStatusLine();
    return;
  }

  // Every draw takes a fresh 16-bit x. A clock-based x moved by about 1,000 a second, so one
  // pick after another walked through the list in its order.
  bool reachable = false;
  while (!reachable && sel.Attempts < kDrawLimit && s.PriorityFlag == 0) {
    const std::uint32_t x = Draws()() & 0xFFFFu;
    if (CheckRecentProbe(x) != 0) {
      const std::uint32_t index = static_cast<std::uint32_t>((std::uint64_t{x} * count) >> 16);
      if (CheckHistory(index, count) == 0) {
        const std::string path = JoinedPath(list.Entry(index));
        // A joined path that does not fit is never cut to some other file's name.
        if (path.size() < kPathSize) {
          SetText(sel.SelectedPath, path.c_str());
          sel.SelectedIndex = index;
          reachable = path != LastPosted() && CanOpen(path);
        }
      }
    }
    sel.Attempts += 1;
  }

  if (sel.Attempts >= kDrawLimit) {
    SetStatusMessage(kTextUnreachable);
    s.NextStage = kNextNone;
  } else if (s.PriorityFlag == 0) {
    s.NextStage = kNextGather;
    sel.Attempts = 0;
  }
  s.RandomTick = ProgramTicks();
  ReleaseStage(s.StageSelecting);
  UpdateStatusLine();
}

}  // namespace vantro
