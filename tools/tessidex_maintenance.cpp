// The database functions of the program's main window as tessidex commands: playlist, dedupe,
// copy-ratings, upscore, remove-missing, reload and redefault. Each opens the catalogue for
// writing, runs the same function the window runs, and prints what it changed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/maintenance.h"
#include "core/app_state.h"
#include "store/store.h"
#include "tools/tessidex.h"
#include "tools/tessidex_settings.h"

namespace vantro::tessidex {
namespace {

// Runs seven maintenance functions on a catalogue, with shared steps for arguments, opening and
// closing. Arguments are checked first, then settings are loaded where a command uses them, and
// the catalogue is opened last, so a usage error leaves it untouched. Prepare bundles these steps;
// commands that must check numbers in between do them one by one. Settings land in State(), from
// which upscore and redefault take their values. All commands but playlist end in Finish, which
// closes the store and decides the exit status.
constexpr const char* kSettingsHelp =
    "  --settings FILE  take the values from a settings file (dVantro.dat); else the first-run\n"
    "                   values (target 1000, import value 32)\n";

// The positional arguments and the options every command here shares.
struct Args {
  // The first entry is the catalogue in every command here.
  std::vector<std::string> positional;
  // This and from point into argv and own nothing; null means that the option was not given.
  const char* settings = nullptr;
  const char* from = nullptr;
  bool dryRun = false;
};

// Stops at the first bad argument, after a message. --from and --dry-run are known just to
// commands that allow them; for the others they fall through to the unknown option error.
bool ParseArgs(const char* name, int argc, char** argv, bool allowFrom, bool allowDryRun,
               Args& out) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--settings") == 0) {
      // The comma operator runs Fail for its message, drops the status it returns and gives false
      // to the caller.
      if (i + 1 >= argc) return Fail(name, "--settings needs a file", kExitUsage), false;
      out.settings = argv[++i];
    } else if (allowFrom && std::strcmp(argv[i], "--from") == 0) {
      if (i + 1 >= argc) return Fail(name, "--from needs a record number", kExitUsage), false;
      out.from = argv[++i];
    } else if (allowDryRun && std::strcmp(argv[i], "--dry-run") == 0) {
      out.dryRun = true;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      // Two dashes make an unknown option. A word with a single dash, such as -x, is taken as
      // positional.
      return Fail(name, std::string("unknown option ") + argv[i], kExitUsage), false;
    } else {
      out.positional.emplace_back(argv[i]);
    }
  }
  return true;
}

// Opens the catalogue for writing; false (with a line on stderr) when it cannot be opened or is
// some other record file.
bool OpenCatalogue(const char* name, const std::string& path) {
  if (!OpenForCommand(name, path.c_str(), true)) return false;
  if (IsTuneCatalogue(kStoreToken)) return true;
  // The store is open by now, and callers do not close it after a false result, so it has to be
  // closed here.
  CloseStore(kStoreToken);
  Fail(name, path + ": not a tune catalogue (its fields differ)", kExitFile);
  return false;
}

// Parses, loads the settings and opens the catalogue; the status to return on failure, or -1.
int Prepare(const char* name, int argc, char** argv, std::size_t positional, bool allowFrom,
            bool allowDryRun, Args& args) {
  // ParseArgs has already written its message, so just the status is passed on.
  if (!ParseArgs(name, argc, argv, allowFrom, allowDryRun, args)) return kExitUsage;
  if (args.positional.size() != positional) {
    return Fail(name, "wrong number of arguments (see --help)", kExitUsage);
  }
  if (!LoadToolSettings(name, args.settings)) return kExitFile;
  if (!OpenCatalogue(name, args.positional[0])) return kExitFile;
  // A negative number cannot be mistaken for an exit status, so callers test for s >= 0. From here
  // on the catalogue is open and the caller has to see to its closing.
  return -1;
}

// Closes the store and gives the exit status. The callers print their counts before this, so a
// line on stdout can be followed by a failure status.
int Finish(const char* name, const MaintenanceResult& r) {
  // The last writes reach the device at the close, which may fail too.
  const bool closed = CloseStore(kStoreToken) != 0 && StoreWriteError() == 0;
  if (r.failed || !closed) {
    // Asked for again, because the test above skips the question when CloseStore returns 0.
    const int error = StoreWriteError();
    return Fail(name,
                std::string("not every change reached the catalogue") +
                    (error != 0 ? std::string(" (") + WriteErrorText(error) + ")" : std::string()),
                kExitFile);
  }
  return kExitOk;
}

// The number stays counted from 1 and goes to CopyRatings and UpScore in that form. On failure the
// message is already written and the caller just returns kExitUsage.
bool ParseUser(const char* name, const std::string& text, std::uint32_t& user) {
  if (ParseNumber(text.c_str(), 1, kUserCount, user)) return true;
  Fail(name, "a user is a number from 1 to 10, not '" + text + "'", kExitUsage);
  return false;
}

// ---- playlist

constexpr const char* kPlaylist = "playlist";

// The outcome here hangs on the playlist file, not on changes to the catalogue, so the command
// closes the store itself and reports through errno instead of going through Finish.
int CmdPlaylist(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    PrintHelp(kPlaylist,
              "Writes the path of every tune, in slot order, one per line ended by CR LF (no\n"
              "header line). OUT is replaced whole, or left as it was when it cannot be written.");
    return kExitOk;
  }
  Args args;
  // A status of 0 or more is final and ends the command; -1 means that both arguments are there
  // and the catalogue is open.
  if (int s = Prepare(kPlaylist, argc, argv, 2, false, false, args); s >= 0) return s;
  const MaintenanceResult r = SaveCatalogueAsPlaylist(kStoreToken, args.positional[1]);
  // Saved before CloseStore, whose own calls may change errno.
  const int cause = errno;
  CloseStore(kStoreToken);
  if (r.failed) {
    return Fail(kPlaylist, args.positional[1] + ": cannot be written: " + std::strerror(cause),
                kExitFile);
  }
  std::printf("wrote %u paths to %s\n", r.changed, args.positional[1].c_str());
  // A line end inside a path would split it into two playlist entries. Such paths are told on
  // stderr, and the exit status stays kExitOk.
  if (r.leftOut != 0) {
    std::fprintf(stderr, "tessidex playlist: left out %u paths with a CR or LF in them\n",
                 r.leftOut);
  }
  return kExitOk;
}

const Registration kPlaylistCommand{kPlaylist, "CATALOGUE OUT.m3u",
                                    "save the catalogue's paths as a playlist", CmdPlaylist};

// ---- dedupe

constexpr const char* kDedupe = "dedupe";

// Needs no settings of its own, but goes through Prepare for the argument count and the opening.
// Once Prepare has returned -1, each way out leads through Finish and so closes the store.
int CmdDedupe(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    PrintHelp(kDedupe,
              "Of every set of tunes with the same path, keeps the one in the lowest slot and\n"
              "deletes the others.");
    return kExitOk;
  }
  Args args;
  if (int s = Prepare(kDedupe, argc, argv, 1, false, false, args); s >= 0) return s;
  const MaintenanceResult r = RemoveDuplicates(kStoreToken);
  std::printf("removed %u duplicates of %u tunes\n", r.changed, r.visited);
  return Finish(kDedupe, r);
}

const Registration kDedupeCommand{kDedupe, "CATALOGUE", "remove tunes whose path is there twice",
                                  CmdDedupe};

// ---- copy-ratings

constexpr const char* kCopy = "copy-ratings";

// Does the steps of Prepare by hand, so that both user numbers are checked before the catalogue is
// opened. No settings are loaded, as the copy depends on just the two users.
int CmdCopyRatings(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    PrintHelp(kCopy,
              "Copies user FROM's rating value of every tune to user TO (users 1 to 10); TO's\n"
              "current scores stay.");
    return kExitOk;
  }
  Args args;
  if (!ParseArgs(kCopy, argc, argv, false, false, args)) return kExitUsage;
  if (args.positional.size() != 3) return Fail(kCopy, "needs CATALOGUE FROM TO", kExitUsage);
  std::uint32_t from = 0, to = 0;
  // The test stops at the first bad number, so two bad ones give a single message.
  if (!ParseUser(kCopy, args.positional[1], from) || !ParseUser(kCopy, args.positional[2], to)) {
    return kExitUsage;
  }
  // Copying values onto themselves would have no effect, so equal numbers count as bad usage.
  if (from == to) return Fail(kCopy, "FROM and TO are the same user", kExitUsage);
  if (!OpenCatalogue(kCopy, args.positional[0])) return kExitFile;
  const MaintenanceResult r = CopyRatings(kStoreToken, from, to);
  std::printf("copied user %u's ratings to user %u in %u tunes\n", from, to, r.changed);
  return Finish(kCopy, r);
}

const Registration kCopyCommand{kCopy, "CATALOGUE FROM TO", "copy one user's ratings to another",
                                CmdCopyRatings};

// ---- upscore

constexpr const char* kUp = "upscore";

// The user number is checked before any file is touched. The settings have to be loaded before the
// value is worked out, because the target is read from State().
int CmdUpScore(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::string details =
        "Sets USER's (1 to 10) rating value of every tune to twice the target value, so that\n"
        "every tune comes up at each look of the selection for that user.\n";
    details += kSettingsHelp;
    PrintHelp(kUp, details.c_str());
    return kExitOk;
  }
  Args args;
  if (!ParseArgs(kUp, argc, argv, false, false, args)) return kExitUsage;
  if (args.positional.size() != 2) return Fail(kUp, "needs CATALOGUE USER", kExitUsage);
  std::uint32_t user = 0;
  if (!ParseUser(kUp, args.positional[1], user)) return kExitUsage;
  if (!LoadToolSettings(kUp, args.settings)) return kExitFile;
  if (!OpenCatalogue(kUp, args.positional[0])) return kExitFile;
  // The first-run target of 1000 gives 2000.
  const std::uint32_t value = 2 * State().TargetValue.load();
  const MaintenanceResult r = UpScore(kStoreToken, user, value);
  std::printf("set user %u's rating value to %u in %u tunes\n", user, value, r.changed);
  return Finish(kUp, r);
}

const Registration kUpCommand{kUp, "CATALOGUE USER [--settings FILE]",
                              "raise one user's ratings of every tune", CmdUpScore};

// ---- remove-missing

constexpr const char* kMissing = "remove-missing";

// A dry run calls the same RemoveMissing with the flag set, so its numbers come from the same
// function as those of a real removal. The catalogue is opened for writing in both cases.
int CmdRemoveMissing(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    PrintHelp(kMissing,
              "Deletes the tunes whose file is gone: its folder is there, can be read and holds\n"
              "files, and the file is not among them. A tune whose folder is missing, cannot be\n"
              "read or is empty (an unmounted disk, a share that is down) is kept and counted.\n"
              "  --dry-run  count what would be deleted, delete nothing");
    return kExitOk;
  }
  Args args;
  if (int s = Prepare(kMissing, argc, argv, 1, false, true, args); s >= 0) return s;
  const MaintenanceResult r = RemoveMissing(kStoreToken, args.dryRun);
  // kept is for information: tunes whose folder could not be read do not turn the exit status into
  // a failure.
  std::printf("%s %u of %u tunes, kept %u whose folder could not be read\n",
              args.dryRun ? "would remove" : "removed", r.changed, r.visited, r.kept);
  return Finish(kMissing, r);
}

const Registration kMissingCommand{kMissing, "CATALOGUE [--dry-run]",
                                   "remove the tunes whose file is gone", CmdRemoveMissing};

// ---- reload

constexpr const char* kReload = "reload";

// The number of unreadable files is not counted apart but worked out: 50 visited and 47 changed
// prints 3. Finish does not look at it, so unreadable files alone do not make the command fail.
int CmdReload(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::string details =
        "Reads every tune's file again and writes its name, artist, album and comment from\n"
        "its tags (or its name and folders); a tune whose file cannot be read keeps its texts.\n";
    details += kSettingsHelp;
    PrintHelp(kReload, details.c_str());
    return kExitOk;
  }
  Args args;
  if (int s = Prepare(kReload, argc, argv, 1, false, false, args); s >= 0) return s;
  const MaintenanceResult r = ReloadAllSongData(kStoreToken);
  std::printf("reloaded %u of %u tunes, %u could not be read\n", r.changed, r.visited,
              r.visited - r.changed);
  return Finish(kReload, r);
}

const Registration kReloadCommand{kReload, "CATALOGUE [--settings FILE]",
                                  "read every tune's tags again", CmdReload};

// ---- redefault

constexpr const char* kReDefaultName = "redefault";

// The start number is checked in two stages: its form before the catalogue is opened, its upper
// limit afterwards, when the number of live records is known.
int CmdReDefault(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::string details =
        "Sets every user's rating value to the import value, from the N-th live record on\n"
        "(the blank first record counts as the first; default 1, every record; 0 changes\n"
        "nothing; a number past the last record starts at the last). Scores stay.\n";
    details += kSettingsHelp;
    PrintHelp(kReDefaultName, details.c_str());
    return kExitOk;
  }
  Args args;
  if (!ParseArgs(kReDefaultName, argc, argv, true, false, args)) return kExitUsage;
  if (args.positional.size() != 1) return Fail(kReDefaultName, "needs CATALOGUE", kExitUsage);
  std::uint32_t from = 1;
  // 0 is accepted, and so is any other 32-bit number, since the record count is not known yet.
  if (args.from != nullptr && !ParseNumber(args.from, 0, 0xFFFFFFFFu, from)) {
    return Fail(kReDefaultName,
                std::string("--from takes a record number, not '") + args.from + "'", kExitUsage);
  }
  if (!LoadToolSettings(kReDefaultName, args.settings)) return kExitFile;
  if (!OpenCatalogue(kReDefaultName, args.positional[0])) return kExitFile;
  // Counts live records, not slots. With 120 of them --from 500 starts at 120, while --from 0
  // stays 0.
  const std::uint32_t start = std::min(from, CountLive(kStoreToken));
  // Read after LoadToolSettings, which puts the import value into State(), from the file or from
  // the first-run values.
  const std::uint32_t value = State().ImportValue.load();
  const MaintenanceResult r = ReDefault(kStoreToken, start, value);
  std::printf("set every rating value to %u in %u records from record %u\n", value, r.changed,
              start);
  return Finish(kReDefaultName, r);
}

const Registration kReDefaultCommand{kReDefaultName, "CATALOGUE [--from N] [--settings FILE]",
                                     "set every user's ratings back to the import value",
                                     CmdReDefault};

}  // namespace
}  // namespace vantro::tessidex
