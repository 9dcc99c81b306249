#include "app/statistics.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "core/app_state.h"
#include "core/job_token.h"
#include "platform/platform.h"
#include "selection/play_share.h"

namespace vantro {

namespace {

// A refresh for a catalogue that only changed on disk (its scores move with every pick) waits
// this many ticks after the last drawing; a new user or source is drawn at the next tick.
constexpr std::uint32_t kFileRefreshTicks = 10;
// How long the job waits for BusyFlag (a job alive keeps the stages from starting, so it waits
// no longer than a few seconds): 100 tries 50 ms apart. A refresh that got no catalogue is tried
// again at the next tick.
constexpr int kBusyTries = 100;
constexpr std::chrono::milliseconds kBusyWait{50};

// What a drawing was made from; compared at every tick.
struct Drawn {
  std::uint32_t user = 0;
  std::uint32_t mode = 0;
  std::uint32_t offensive = 0;
  std::uint32_t minRate = 0;
  std::string path;
  std::int64_t fileTime = 0;
  std::int64_t fileSize = -1;

  bool SameSettings(const Drawn& o) const {
    return user == o.user && mode == o.mode && offensive == o.offensive && minRate == o.minRate &&
           path == o.path;
  }
  bool SameFile(const Drawn& o) const { return fileTime == o.fileTime && fileSize == o.fileSize; }
};

// User-interface thread only.
Drawn g_drawn;
bool g_everDrawn = false;
std::uint32_t g_ticksSinceDrawn = 0;
// Set on the user-interface thread when a job starts, cleared there when its drawing arrives:
// one job at a time.
bool g_jobInFlight = false;
// The user asked for the window and it has not been shown yet (the catalogue stayed busy).
bool g_openPending = false;

Drawn Now() {
  const AppState& s = State();
  Drawn d;
  const std::uint32_t user = s.CurrentUser;
  d.user = user < kUserCount ? user : 0;
  d.mode = s.SourceMode;
  d.offensive = s.OffensiveLimit;
  d.minRate = s.MinRate;
  d.path.assign(s.SourcePath.data(), TextLen(s.SourcePath));
  struct stat st;
  if (!d.path.empty() && ::stat(d.path.c_str(), &st) == 0) {
    d.fileTime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    d.fileSize = static_cast<std::int64_t>(st.st_size);
  }
  return d;
}

// Reads and draws on an idle thread; the drawing reaches the window on the user-interface
// thread. open: the user asked for the window; otherwise only an open window is redrawn.
void StartDrawing(bool open) {
  if (g_jobInFlight) return;
  g_jobInFlight = true;
  const Drawn d = Now();
  g_drawn = d;
  g_everDrawn = true;
  g_ticksSinceDrawn = 0;
  // Outside DataBase mode there is no catalogue to show: the chart is empty.
  const std::string path = d.mode == kModeDataBase ? d.path : std::string();
  StartJobThread([path, user = d.user, open] {
    std::string svg;
    if (path.empty()) {
      svg = StatisticsSvg(path, user);
    } else if (ClaimBusyForJob(kBusyTries, kBusyWait)) {
      svg = StatisticsSvg(path, user);
      ReleaseFlag(State().BusyFlag);
    }
    platform::Current().PostToUiThread([svg = std::move(svg), open] {
      g_jobInFlight = false;
      platform::Platform& p = platform::Current();
      if (svg.empty()) {
        // The catalogue stayed busy: the next tick tries again.
        g_everDrawn = false;
        if (open) g_openPending = true;
        return;
      }
      if (open) g_openPending = false;
      if (open || p.PictureShown()) p.ShowPicture(kStatisticsTitle, svg);
    });
  });
}

}  // namespace

std::string StatisticsSvg(const std::string& path, std::uint32_t user) {
  std::vector<ShareTune> tunes;
  if (!path.empty() && !ReadShareTunes(path.c_str(), user, tunes)) tunes.clear();
  const AppState& s = State();
  ShareTable table = ComputeShares(tunes, s.RatingValues, s.TargetValue);
  table.user = user;
  return ShareSvg(table, ShareChartTitle(user));
}

void ShowStatistics() { StartDrawing(true); }

void RefreshStatistics() {
  if (g_jobInFlight) return;
  if (g_openPending) {
    StartDrawing(true);
    return;
  }
  if (!platform::Current().PictureShown()) return;
  ++g_ticksSinceDrawn;
  const Drawn now = Now();
  const bool settings = !g_everDrawn || !now.SameSettings(g_drawn);
  const bool file = !now.SameFile(g_drawn) && g_ticksSinceDrawn >= kFileRefreshTicks;
  if (settings || file) StartDrawing(false);
}

void ResetStatistics() {
  g_drawn = Drawn{};
  g_everDrawn = false;
  g_ticksSinceDrawn = 0;
  g_jobInFlight = false;
  g_openPending = false;
}

}  // namespace vantro
