// tessidex pick CATALOGUE [options]: tonight's priority list. Runs the program's own build stage
// N times as the player would in DataBase mode, with the scores and play counts written back
// exactly as the player's picks write them, and prints the picked paths as an .m3u.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/program_hooks.h"
#include "core/settings.h"
#include "selection/memory_file.h"
#include "selection/selection_port.h"
#include "selection/selection_state.h"
#include "selection/stages.h"
#include "store/store.h"
#include "tools/tessidex.h"

namespace vantro::tessidex {

namespace {

constexpr std::uint32_t kMaxPicks = 1000000;
// A DataBase cycle takes three ticks of the play cycle (build, gather, post), so each pick sees
// the clock about three seconds on.
constexpr std::uint32_t kCycleMs = 3000;
constexpr std::uint32_t kPatternAltMode = 10;

// Where the posted picks go: one line of the .m3u each.
class PrintingPort final : public SelectionPort {
 public:
  void Post(const QueueEntry& entry) override {
    std::fwrite(entry.path.data(), 1, entry.path.size(), stdout);
    std::fputs("\r\n", stdout);
    ++posted;
  }
  void TellUnreachable(std::string_view) override {}
  void ShowUser(std::uint32_t) override {}
  std::uint32_t posted = 0;
};

struct Options {
  const char* catalogue = nullptr;
  const char* settings = nullptr;
  const char* pattern = nullptr;
  const char* memories = nullptr;
  std::uint32_t count = 1;
  std::uint32_t user = 0;  // 1..10, 0 as the settings say
  bool history = false;
  bool noArtistRepeat = false;
  bool offensiveSet = false;
  std::uint32_t offensive = 0;
  bool minRateSet = false;
  std::uint32_t minRate = 0;
  bool clockSet = false;
  std::uint32_t clock = 0;
};

// Parses the arguments; an empty text, or the problem.
std::string Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto number = [&](std::uint32_t low, std::uint32_t high, std::uint32_t& out) {
      ++i;
      return ParseNumber(value, low, high, out);
    };
    if (std::strcmp(a, "--count") == 0) {
      if (!number(1, kMaxPicks, o.count)) return "--count takes a number from 1 to 1000000";
    } else if (std::strcmp(a, "--user") == 0) {
      if (!number(1, 10, o.user)) return "--user takes a number from 1 to 10";
    } else if (std::strcmp(a, "--offensive") == 0) {
      if (!number(0, 3, o.offensive)) return "--offensive takes a level from 0 to 3";
      o.offensiveSet = true;
    } else if (std::strcmp(a, "--min-rate") == 0) {
      if (!number(0, 10, o.minRate)) return "--min-rate takes a rating from 0 to 10";
      o.minRateSet = true;
    } else if (std::strcmp(a, "--clock") == 0) {
      if (!number(0, 0xFFFFFFFFu, o.clock)) return "--clock takes a number of milliseconds";
      o.clockSet = true;
    } else if (std::strcmp(a, "--memories") == 0) {
      if (value == nullptr) return "--memories needs a value";
      ++i;
      o.memories = value;
    } else if (std::strcmp(a, "--alt") == 0 || std::strcmp(a, "--settings") == 0) {
      if (value == nullptr) return std::string(a) + " needs a value";
      ++i;
      if (a[2] == 'a') {
        if (std::strlen(value) >= kNameSize) return "--alt takes a pattern of at most 49 digits";
        o.pattern = value;
      } else {
        o.settings = value;
      }
    } else if (std::strcmp(a, "--history") == 0) {
      o.history = true;
    } else if (std::strcmp(a, "--no-artist-repeat") == 0) {
      o.noArtistRepeat = true;
    } else if (o.catalogue == nullptr && a[0] != '-') {
      o.catalogue = a;
    } else {
      return std::string("unexpected argument '") + a + "'";
    }
  }
  if (o.catalogue == nullptr) return "no CATALOGUE given";
  return {};
}

}  // namespace

int CmdPick(int argc, char** argv) {
  const char* name = argv[0];
  if (WantsHelp(argc, argv)) {
    PrintHelp(name,
              "Picks N tunes (--count, default 1) from CATALOGUE by priority, as the player\n"
              "does in DataBase mode, and prints their paths as an .m3u playlist: one path and\n"
              "CR LF per pick. The catalogue is changed exactly as by the player's picks:\n"
              "every probed tune's score and every pick's play count are written back.\n"
              "A run that finds no tune prints its status text on stderr and is not retried.\n"
              "Exit status 0 when at least one tune was picked, 1 when none was (or a file\n"
              "could not be used), 2 for bad usage.\n"
              "  --settings FILE     take ratings, target, filters and patterns from FILE\n"
              "                      (dVantro.dat); otherwise a first run's settings\n"
              "  --user U            whose ratings rule (1-10)\n"
              "  --alt PATTERN       users taking turns, a text of user digits (0 is user 10)\n"
              "  --history           keep the last 100 picks out\n"
              "  --no-artist-repeat  keep the last 20 artists out\n"
              "  --offensive L       highest offensive level allowed (0 Clean - 3 Really Dirty)\n"
              "  --min-rate R        lowest rating that may be picked (0-10)\n"
              "  --clock MS          the system clock the first pick sees (default: now), so\n"
              "                      that a run can be repeated on a copy of the catalogue\n"
              "  --memories FILE     start from the recent probes, history and artists kept in\n"
              "                      FILE (a player's dVantro.mem) and keep them there after");
    return kExitOk;
  }
  Options o;
  const std::string problem = Parse(argc, argv, o);
  if (!problem.empty()) return Fail(name, problem, kExitUsage);

  AppState& s = State();
  if (o.settings != nullptr) {
    if (!LoadSettingsFile(o.settings, s)) {
      return Fail(name, std::string(o.settings) + ": not a settings file", kExitFile);
    }
  } else {
    SetFirstRunDefaults(s);
  }
  if (!OpenForCommand(name, o.catalogue, true)) return kExitFile;
  CloseStore(kStoreToken);

  s.SourceMode = kModeDataBase;
  SetText(s.SourcePath, o.catalogue);
  if (o.user != 0) {
    s.CurrentUser = o.user - 1;
    s.AltMode = 0;
  }
  if (o.pattern != nullptr) {
    s.AltMode = kPatternAltMode;
    SetText(s.UserPatterns[kPatternAltMode - 1], o.pattern);
  }
  if (o.history) s.HistoryOn = 1;
  if (o.noArtistRepeat) s.NoArtistRepeat = 1;
  if (o.offensiveSet) s.OffensiveLimit = o.offensive;
  if (o.minRateSet) s.MinRate = o.minRate;
  SetLastPosted("Vantro.exe");
  if (o.memories != nullptr) LoadMemories(o.memories);

  // The stages read the tool's clock; this one thread is their user-interface thread, and the
  // posts come to the tool's port.
  std::uint32_t tick =
      o.clockSet
          ? o.clock
          : static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
  ProgramHooks hooks;
  hooks.tickCount = [&tick] { return tick; };
  SetProgramHooks(std::move(hooks));
  PrintingPort port;
  SetSelectionPort(&port);
  for (std::uint32_t n = 0; n < o.count; ++n) {
    // The build does not wait for a catalogue another program writes; the tool does.
    if (!WaitForCatalogue(name, o.catalogue, true)) {
      SetSelectionPort(nullptr);
      return kExitFile;
    }
    BuildFromCatalogue();
    tick += kCycleMs;
    if (s.NextStage == kNextGather) {
      // The player's gather and post stages; the post makes the pick LastPosted, so it is not
      // picked right again.
      const std::uint32_t before = port.posted;
      GatherTune();
      if (s.NextStage == kNextPost) PostTune();
      if (port.posted == before) {
        std::fprintf(stderr, "tessidex %s: %s: its record changed while it was picked\n", name,
                     Selection().SelectedPath.data());
      }
    } else {
      std::fprintf(stderr, "tessidex %s: %s\n", name, s.StatusText.data());
    }
  }
  SetSelectionPort(nullptr);
  const std::uint32_t picks = port.posted;
  if (o.memories != nullptr && !SaveMemories(o.memories)) {
    return Fail(name, std::string(o.memories) + ": cannot be written", kExitFile);
  }
  if (std::fflush(stdout) != 0) return kExitFile;
  // A listener's script must not take an empty list for tonight's picks.
  return picks > 0 ? kExitOk : kExitFile;
}

const Registration kPick{"pick",
                         "CATALOGUE [--count N] [--user U] [--alt PATTERN] [--history] "
                         "[--no-artist-repeat] [--offensive L] [--min-rate R] [--settings FILE] "
                         "[--clock MS] [--memories FILE]",
                         "print tonight's priority picks as an .m3u", CmdPick};

}  // namespace vantro::tessidex
