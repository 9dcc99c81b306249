// tessidex pick CATALOGUE [options]: tonight's priority list. Runs the program's own build stage
// N times as the player would in DataBase mode, with the scores and play counts written back
// exactly as the player's picks write them, and prints the picked paths as an .m3u.

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/program_hooks.h"
#include "core/settings.h"
#include "selection/memory_file.h"
#include "selection/probe_observer.h"
#include "selection/selection_port.h"
#include "selection/selection_state.h"
#include "selection/stages.h"
#include "store/store.h"
#include "tools/tessidex.h"

namespace vantro::tessidex {

namespace {

// Picks tunes by running the selection stages in a loop, on one thread and with a clock of its
// own, and prints their paths. CmdPick fills the shared State() from the settings and then from
// the options, and installs the clock hook, a printing port and, for --explain, a probe observer.
// BuildFromCatalogue leaves its result in NextStage; a tune it found goes on through GatherTune
// and PostTune to PrintingPort, whose counter shows whether it arrived. Port and observer are
// taken off again before CmdPick returns.
constexpr std::uint32_t kMaxPicks = 1000000;
// A DataBase cycle takes three ticks of the play cycle (build, gather, post), so each pick sees
// the clock about three seconds on.
constexpr std::uint32_t kCycleMs = 3000;
// Modes that use a pattern count from 1, so this one reads UserPatterns[9].
constexpr std::uint32_t kPatternAltMode = 10;

// Where the posted picks go: one line of the .m3u each.
class PrintingPort final : public SelectionPort {
 public:
  // Writes the path by its length, without relying on a terminating zero. The counter goes up
  // whatever becomes of the write; CmdPick compares it before and after a run to see whether a
  // tune came through.
  void Post(const QueueEntry& entry) override {
    std::fwrite(entry.path.data(), 1, entry.path.size(), stdout);
    std::fputs("\r\n", stdout);
    ++posted;
  }
  // These two calls are accepted and dropped, so they leave nothing among the paths on stdout.
  void TellUnreachable(std::string_view) override {}
  void ShowUser(std::uint32_t) override {}
  std::uint32_t posted = 0;
};

// Holds what Parse found. The pointers refer to argv and are null when an option was not given.
// The Set flags are needed because 0 is a valid level, rating and clock, so the number alone
// cannot tell whether it was given; user needs no flag, as its range starts at 1.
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
  bool explain = false;
};

// The outcomes as --explain names them, in the order of ProbeOutcome.
constexpr std::array<const char*, kProbeOutcomeCount> kOutcomeNames = {
    "recent probe",  "no record", "type off",       "last posted",     "offensive level",
    "below MinRate", "looked at", "in the history", "artist repeated", "taken"};

// Writes one comment line of the playlist (the m3u comment mark and CR LF).
void Comment(const std::string& text) {
  std::fputc('#', stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputs("\r\n", stdout);
}

// Prints every probe as a comment line and counts the outcomes.
class Explainer final : public ProbeObserver {
 public:
  // Builds one line from left to right. A report with probe 3, position 17, slot 0 and no record
  // found reads: probe 3 position 17: refused, no record. With another slot number the slot and
  // the path come before the colon.
  void Probed(const ProbeReport& r) override {
    // The same number indexes counts_ and kOutcomeNames, so a new outcome needs its name at the
    // matching place.
    const auto kind = static_cast<std::size_t>(r.outcome);
    counts_[kind] += 1;
    // Kept for EndRun, which names the probe that took the tune.
    if (r.outcome == ProbeOutcome::Taken) takenBy_ = r.probe;
    std::string line =
        "probe " + std::to_string(r.probe) + " position " + std::to_string(r.position);
    if (r.slot != 0) line += " slot " + std::to_string(r.slot);
    if (r.slot != 0) line += " " + std::string(r.path.empty() ? "(no path)" : r.path);
    line += ": ";
    // Put together for every report, but used just by the outcomes that show a score. Before 40,
    // after 72, target 1000 and value 32 give: 40 -> 72 against 1000 (value 32).
    const std::string score = std::to_string(r.before) + " -> " + std::to_string(r.after) +
                              " against " + std::to_string(r.target) + " (value " +
                              std::to_string(r.value) + ")";
    switch (r.outcome) {
      case ProbeOutcome::Looked: line += "looked at, score " + score; break;
      // These two are refused after the score was worked out, so their line shows it; the refusals
      // under default are printed without one.
      case ProbeOutcome::InHistory:
      case ProbeOutcome::ArtistRepeated:
        line += "candidate refused, " + std::string(kOutcomeNames[kind]) + ", score " + score;
        break;
      case ProbeOutcome::Taken: line += "taken, score " + score; break;
      default: line += "refused, " + std::string(kOutcomeNames[kind]); break;
    }
    Comment(line);
  }

  // Starts a run; the probe that takes its tune is looked for afresh.
  void StartRun(std::uint32_t run, std::uint32_t clock) {
    // Without this a run in which no probe took a tune would name the probe of an earlier run.
    takenBy_ = kNone;
    Comment("run " + std::to_string(run) + " clock " + std::to_string(clock));
  }

  // The user is the one the run used, after an Alt pattern's step.
  void EndRun(std::uint32_t run, std::uint32_t user, bool picked, const char* failure) {
    // user is an index from 0, so one is added to print it as the options count users.
    std::string line = "run " + std::to_string(run) + " user " + std::to_string(user + 1) + ": ";
    if (picked) {
      line += "the tune taken by probe " + std::to_string(takenBy_);
      ++picks_;
    } else {
      line += std::string("failed, ") + failure;
      // A run can still fail after a probe took its tune. Counting that tune as dropped is what
      // keeps the sums in Totals in balance.
      if (takenBy_ != kNone) {
        line += "; the tune taken by probe " + std::to_string(takenBy_) + " is dropped";
        ++dropped_;
      }
    }
    Comment(line);
  }

  // probes = refused + looked at + taken; taken = picked + dropped.
  void Totals(std::uint32_t runs) const {
    std::uint64_t probes = 0, refused = 0;
    std::string kinds;
    for (std::size_t i = 0; i < kProbeOutcomeCount; ++i) {
      probes += counts_[i];
      const auto outcome = static_cast<ProbeOutcome>(i);
      // These two have totals of their own. With 3 taken, 40 looked at and 57 of the other kinds,
      // probes comes to 100 and refused to 57.
      if (outcome == ProbeOutcome::Looked || outcome == ProbeOutcome::Taken) continue;
      refused += counts_[i];
      // A kind with a count of 0 is listed as well, so the line has the same parts in each report.
      kinds += std::string(kinds.empty() ? "" : ", ") + kOutcomeNames[i] + " " +
               std::to_string(counts_[i]);
    }
    const std::uint64_t looked = counts_[static_cast<std::size_t>(ProbeOutcome::Looked)];
    const std::uint64_t taken = counts_[static_cast<std::size_t>(ProbeOutcome::Taken)];
    Comment("totals: runs " + std::to_string(runs) + ", probes " + std::to_string(probes) +
            ", refused " + std::to_string(refused) + ", looked at " + std::to_string(looked) +
            ", taken " + std::to_string(taken) + ", picked " + std::to_string(picks_) +
            ", dropped " + std::to_string(dropped_));
    Comment("refused: " + kinds);
  }

 private:
  // Stands for no probe in takenBy_, so EndRun can tell whether the current run had a taken tune.
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::array<std::uint64_t, kProbeOutcomeCount> counts_{};
  std::uint32_t takenBy_ = kNone;
  std::uint64_t picks_ = 0, dropped_ = 0;
};

// Parses the arguments; an empty text, or the problem.
std::string Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Looked up before it is known whether the option takes a value; null when this is the last
    // argument.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // Moves i past the value, so that the loop does not take it for an argument of its own. value
    // was fetched before the step and still points to the right text.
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
      // Just --alt and --settings get here, and their third characters, a and s, tell them apart.
      if (a[2] == 'a') {
        // The comparison refuses a length equal to kNameSize, which leaves a place for the
        // terminating zero.
        if (std::strlen(value) >= kNameSize) return "--alt takes a pattern of at most 49 digits";
        o.pattern = value;
      } else {
        o.settings = value;
      }
    } else if (std::strcmp(a, "--history") == 0) {
      o.history = true;
    } else if (std::strcmp(a, "--no-artist-repeat") == 0) {
      o.noArtistRepeat = true;
    } else if (std::strcmp(a, "--explain") == 0) {
      o.explain = true;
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

// The settings come first and the options are laid over them, so an option given on the command
// line wins. A run that finds nothing does not end the command; the exit status asks whether
// anything was posted at all.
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
              "                      FILE (a player's dVantro.mem) and keep them there after\n"
              "  --explain           also say what every probe did, as playlist comments\n"
              "                      (lines starting with #) among the paths on stdout:\n"
              "                        #run R clock MS\n"
              "                        #probe K position P [slot S PATH]: OUTCOME\n"
              "                        #run R user U: the tune taken by probe K\n"
              "                                       (or: failed, TEXT)\n"
              "                      OUTCOME is one of\n"
              "                        refused, KIND (recent probe, no record, type off,\n"
              "                          last posted, offensive level, below MinRate)\n"
              "                        looked at, score A -> B against TARGET (value V)\n"
              "                        candidate refused, KIND, score A -> 0 against ...\n"
              "                          (KIND: in the history, artist repeated)\n"
              "                        taken, score A -> 0 against TARGET (value V)\n"
              "                      At the end \"#totals:\" and \"#refused:\" lines\n"
              "                      count them: probes = refused + looked at + taken, and\n"
              "                      taken = picked + dropped. Picks and file writes are\n"
              "                      those of the same pick without --explain.");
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
  // Opened for writing and closed at once, so that an unusable catalogue is reported before the
  // first run. The stages get the path through SourcePath.
  if (!OpenForCommand(name, o.catalogue, true)) return kExitFile;
  CloseStore(kStoreToken);

  s.SourceMode = kModeDataBase;
  SetText(s.SourcePath, o.catalogue);
  if (o.user != 0) {
    // The option counts users from 1, CurrentUser from 0. Alternating is switched off so that a
    // mode from the settings does not move on from the chosen user.
    s.CurrentUser = o.user - 1;
    s.AltMode = 0;
  }
  if (o.pattern != nullptr) {
    // Comes after --user, which clears AltMode; with both options given the pattern mode stands.
    s.AltMode = kPatternAltMode;
    SetText(s.UserPatterns[kPatternAltMode - 1], o.pattern);
  }
  // This option and the next can switch a filter on but not off; without them the value from the
  // settings stays.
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
  // tick is captured by reference, so raising it in the loop moves the clock that the stages see.
  hooks.tickCount = [&tick] { return tick; };
  SetProgramHooks(std::move(hooks));
  PrintingPort port;
  SetSelectionPort(&port);
  Explainer explainer;
  // Installed just on request; otherwise the explainer stays idle and no comment lines are
  // printed.
  if (o.explain) SetProbeObserver(&explainer);
  // Counts runs, not picks: with --count 5 and two failed runs at most three paths are printed.
  for (std::uint32_t n = 0; n < o.count; ++n) {
    // The build does not wait for a catalogue another program writes; the tool does.
    if (!WaitForCatalogue(name, o.catalogue, true)) {
      // Observer and port are objects of this function, so they are taken off before it returns
      // here as well as at the normal end.
      SetProbeObserver(nullptr);
      SetSelectionPort(nullptr);
      return kExitFile;
    }
    if (o.explain) explainer.StartRun(n + 1, tick);
    BuildFromCatalogue();
    // Moves on after a failed build too: with --clock 5000 the builds see 5000, 8000 and 11000.
    // GatherTune and PostTune already see the later time. The sum is unsigned and wraps to small
    // numbers past 0xFFFFFFFF.
    tick += kCycleMs;
    if (o.explain) {
      // Called before the gather and post stages, so picked means here that the build chose a
      // tune, not that its path was printed.
      explainer.EndRun(n + 1, s.CurrentUser, s.NextStage == kNextGather, s.StatusText.data());
    }
    if (s.NextStage == kNextGather) {
      // The player's gather and post stages; the post makes the pick LastPosted, so it is not
      // picked right again.
      const std::uint32_t before = port.posted;
      GatherTune();
      // GatherTune may turn the tune down, in which case NextStage is something else and the post
      // is left out.
      if (s.NextStage == kNextPost) PostTune();
      // An unchanged counter shows that the tune was given up after the build, so this run printed
      // no path.
      if (port.posted == before) {
        std::fprintf(stderr, "tessidex %s: %s: its record changed while it was picked\n", name,
                     Selection().SelectedPath.data());
      }
    } else {
      std::fprintf(stderr, "tessidex %s: %s\n", name, s.StatusText.data());
    }
  }
  if (o.explain) explainer.Totals(o.count);
  SetProbeObserver(nullptr);
  SetSelectionPort(nullptr);
  const std::uint32_t picks = port.posted;
  // Saved even when no tune was picked, since failed runs have probed records too. If the save
  // fails, the status is kExitFile although paths may already have been printed.
  if (o.memories != nullptr && !SaveMemories(o.memories)) {
    return Fail(name, std::string(o.memories) + ": cannot be written", kExitFile);
  }
  // Whether the picks arrived is told by main, with the cause.
  // A listener's script must not take an empty list for tonight's picks.
  return picks > 0 ? kExitOk : kExitFile;
}

const Registration kPick{"pick",
                         "CATALOGUE [--count N] [--user U] [--alt PATTERN] [--history] "
                         "[--no-artist-repeat] [--offensive L] [--min-rate R] [--settings FILE] "
                         "[--clock MS] [--memories FILE] [--explain]",
                         "print tonight's priority picks as an .m3u", CmdPick};

}  // namespace vantro::tessidex
