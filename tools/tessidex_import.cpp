// tessidex import: adds the tunes of playlists, folders and single files to a catalogue, making
// the same records as the program's import.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/folder_walk.h"
#include "catalogue/import.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "store/store.h"
#include "tools/tessidex.h"
#include "tools/tessidex_settings.h"

namespace vantro::tessidex {
namespace {

// Adds tunes from the sources on the command line to a catalogue and reports the counts. CmdImport
// loads the settings, lets EnsureCatalogue make the file if needed, opens it and feeds one
// ImportRun source by source, while ProgressLine watches the run as its observer. A source that
// cannot be read is noted in the status and the later ones still get their turn. The run is
// finished before its counts are printed, and the store is closed last, because the close can
// still raise a write error.
constexpr const char* kName = "import";

constexpr const char* kDetails =
    "Each SOURCE is a playlist (a name ending in .m3u), a folder (its media files and those of\n"
    "all its subfolders, each folder once, in name order) or a single media file. The\n"
    "catalogue is created when it does not exist.\n"
    "A path already in the catalogue is not added again. A file that cannot be read is added\n"
    "with its path and the default ratings but no texts, and counted as unreadable.\n"
    "A new tune whose file carries a rating stored by another player (ID3 popularimeter,\n"
    "FMPS_RATING, RATING, MP4 rate) gets that rating's value for user 1; the files are only\n"
    "read, and tunes already in the catalogue keep their ratings.\n"
    "Exit status 3 when some tunes were not added: the catalogue is full (it holds at most\n"
    "65,530 records), or an entry names a folder or a path too long for a record; each\n"
    "cause is a line on standard error. 1 when a write to the catalogue fails (a full disk,\n"
    "a file size limit, the device) or a source cannot be read.\n"
    "Slot 1 holds the blank record: a catalogue whose slot 1 is free (cut short, or\n"
    "damaged) gets it back before the first tune; one whose slot 1 holds a tune takes\n"
    "nothing (exit status 1).\n"
    "  --no-recurse     take only a folder's own files, not its subfolders\n"
    "  --no-tag-ratings give every new tune the import value, whatever its tags say\n"
    "  --settings FILE  take the type options, Dir -> ID, the import value and the target\n"
    "                   value from a settings file (dVantro.dat); else the first-run values\n";

// The progress line, redrawn at most ten times a second when stderr is a terminal.
class ProgressLine final : public ImportObserver {
 public:
  // The start time also serves as the time of the last draw, so nothing is drawn in the first 100
  // ms. start_ is declared before last_ and is therefore ready when last_ copies it.
  ProgressLine() : enabled_(::isatty(STDERR_FILENO) != 0), start_(Clock::now()), last_(start_) {}
  void OnTuneDone(const ImportCounts& counts) override {
    if (!enabled_) return;
    const auto now = Clock::now();
    // A draw that comes too soon is dropped, not put off; the next tune after the interval shows
    // the newer counts.
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    Draw(counts, now);
  }
  // Passes by the interval check so that the final counts are shown, then ends the line, which
  // Draw leaves open for the next redraw.
  void Finish(const ImportCounts& counts) {
    if (!enabled_) return;
    Draw(counts, Clock::now());
    std::fputc('\n', stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(const ImportCounts& counts, Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Avoids a division by zero when no time has passed. With 300 files after 2.5 seconds the line
    // shows 120 files/s.
    const double rate = seconds > 0 ? counts.done() / seconds : 0.0;
    std::fprintf(stderr, "\r%u files, %.0f files/s ", counts.done(), rate);
    std::fflush(stderr);
  }
  bool enabled_;
  Clock::time_point start_, last_;
};

bool EndsWithM3u(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".m3u";
}

// The chooser gives the program absolute paths without a trailing '/'; a command line may not.
std::string AsChosen(std::string path) {
  // Seen from /data, ./music/ becomes /data/music: the leading ./ is cut, the current folder is
  // put in front, and the slash at the end goes last. Parts such as .. stay as they are, and when
  // getcwd fails the path stays relative.
  if (!path.empty() && path[0] != '/') {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
      std::string base(cwd.data());
      while (path.rfind("./", 0) == 0) path.erase(0, 2);
      // When the current folder is / it already ends in a slash, and a second one would give
      // //name.
      path = base + (base.back() == '/' ? "" : "/") + path;
    }
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Returns true when something exists at the path, at once or after the attempt to make it; whether
// it is a catalogue is not tested here. A new store is closed again, so that the caller opens new
// and old files in the same way.
bool EnsureCatalogue(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;
  if (path.size() >= kPathSize) {
    Fail(kName, path + ": path too long for a catalogue", kExitFile);
    return false;
  }
  SetText(State().SourcePath, path.c_str());
  // The result does not decide success, which the stat after the close does. It picks the error
  // text: with no write error and nothing made, the reason comes from errno.
  const bool made = CreateTuneCatalogue() != 0;
  // A new file gets its name at the close, so the stat that looks for it has to come after this.
  CloseStore(kStoreToken);
  // Another import may have made it meanwhile; then that one is used.
  const int error = StoreWriteError();
  if (::stat(path.c_str(), &st) == 0) return true;
  Fail(kName,
       path + ": cannot create the catalogue" +
           (error != 0 ? std::string(" (") + WriteErrorText(error) + ")"
            : made     ? std::string()
                       : std::string(" (") + std::strerror(errno) + ")"),
       kExitFile);
  return false;
}

int CmdImport(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    PrintHelp(kName, kDetails);
    return kExitOk;
  }
  std::vector<std::string> args;
  const char* settings = nullptr;
  bool recurse = true;
  bool tagRatings = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-recurse") == 0) {
      recurse = false;
    } else if (std::strcmp(argv[i], "--no-tag-ratings") == 0) {
      tagRatings = false;
    } else if (std::strcmp(argv[i], "--settings") == 0) {
      if (i + 1 >= argc) return Fail(kName, "--settings needs a file", kExitUsage);
      settings = argv[++i];
    } else {
      // Anything else is positional, words starting with '-' among them. The first is the
      // catalogue, the rest are sources.
      args.emplace_back(argv[i]);
    }
  }
  if (args.size() < 2) return Fail(kName, "needs CATALOGUE and at least one SOURCE", kExitUsage);
  // Done before EnsureCatalogue, so that an unusable settings file leaves no new catalogue behind.
  if (!LoadToolSettings(kName, settings)) return kExitFile;

  const std::string catalogue = args[0];
  if (!EnsureCatalogue(catalogue)) return kExitFile;
  if (!OpenForCommand(kName, catalogue.c_str(), true)) return kExitFile;

  int status = kExitOk;
  ProgressLine progress;
  {
    // The block ends the run's life before the normal close of the store below.
    ImportRun run(kStoreToken);
    if (run.SlotOneTaken()) {
      CloseStore(kStoreToken);
      return Fail(kName, catalogue + ": " + kSlotOneTakenText, kExitFile);
    }
    run.GatherWrites();
    run.SetTagRatings(tagRatings);
    // progress is declared outside the block and so outlives the run that reports to it.
    run.SetObserver(&progress);
    State().DialogResult.store(0);
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string source = AsChosen(args[i]);
      struct stat st;
      if (::stat(source.c_str(), &st) != 0) {
        // The later steps leave this status in place when they would otherwise set kExitPartial.
        status = Fail(kName, args[i] + ": no such file or folder", kExitFile);
        continue;
      }
      // The folder test comes first, so a folder named mix.m3u is walked and not read as a
      // playlist.
      const ImportKind kind = S_ISDIR(st.st_mode)   ? kImportDirectory
                              : EndsWithM3u(source) ? kImportPlaylist
                                                    : kImportFile;
      bool read = true;
      // Taken before the source is read, so that a file refused for lack of room can be told from
      // one refused for its path.
      const std::uint32_t noRoomBefore = run.counts().noRoom;
      if (kind == kImportDirectory) {
        const auto files = ListMediaFiles(source, recurse);
        // No value means that the folder could not be listed. An empty list is no error and simply
        // adds nothing.
        read = files.has_value();
        if (files) {
          for (const std::string& file : *files) run.AddTune(file);
        }
      } else {
        read = ImportSource(run, kind, source.c_str());
      }
      if (!read) {
        State().StatusPending.store(0);
        // A failed write is reported once after the loop, so the source is not blamed for it here.
        if (run.Failed()) break;
        // A single file that was not added leaves the status alone; the counts settle it after the
        // loop.
        if (kind != kImportFile) {
          status = Fail(kName, args[i] + ": cannot be read", kExitFile);
        } else if (run.counts().noRoom == noRoomBefore) {
          // Said here; a full catalogue is said once, below.
          std::fprintf(stderr, "tessidex %s: %s: not added (a path too long for a record)\n", kName,
                       args[i].c_str());
        }
      }
    }
    run.Finish();
    progress.Finish(run.counts());
    const ImportCounts& c = run.counts();
    std::printf("added %u, already there %u, unreadable %u", c.added, c.present, c.unreadable);
    if (c.refused > 0) std::printf(", not added %u", c.refused);
    std::printf("\n");
    if (c.ratedFromTags > 0) std::printf("ratings from tags %u\n", c.ratedFromTags);
    std::fflush(stdout);
    if (c.noRoom > 0) {
      const int s = Fail(
          kName, catalogue + ": the catalogue is full: " + std::to_string(c.noRoom) + " not added",
          kExitPartial);
      // A status set by an unreadable source is kept, so kExitPartial is used just when nothing
      // worse came before.
      if (status == kExitOk) status = s;
    }
    // refused includes noRoom, so the difference is what was turned away for other reasons: 7
    // refused, 5 of them for lack of room, leaves 2 to report here.
    if (c.refused > c.noRoom && !run.Failed()) {
      const int s = Fail(kName,
                         std::to_string(c.refused - c.noRoom) +
                             " not added: a path empty, too long for a record, or a folder",
                         kExitPartial);
      if (status == kExitOk) status = s;
    }
    if (run.Failed()) {
      // A failed write replaces whatever status the sources and the counts left.
      status = Fail(kName,
                    std::string(WriteErrorText(run.Error())) + ": " + catalogue +
                        ": the import stopped after " + std::to_string(c.added) + " added",
                    kExitFile);
    }
  }
  CloseStore(kStoreToken);
  // The last writes reach the device at the close; a device that refuses them fails too.
  if (status == kExitOk && StoreWriteError() != 0) {
    status = Fail(kName,
                  std::string(WriteErrorText(StoreWriteError())) + ": " + catalogue +
                      ": the last writes did not reach the disk",
                  kExitFile);
  }
  return status;
}

const Registration kImport{
    kName, "CATALOGUE SOURCE... [--no-recurse] [--no-tag-ratings] [--settings FILE]",
    "add the tunes of playlists, folders and files to a catalogue", CmdImport};

}  // namespace
}  // namespace vantro::tessidex
