#include "app/import_job.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/file_dialog.h"
#include "catalogue/folder_walk.h"
#include "catalogue/import.h"
#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/job_token.h"
#include "core/own_settings.h"
#include "platform/platform.h"
#include "store/store.h"
#include "ui/main_window_layout.h"
#include "ui/message_dialog.h"

namespace vantro {

namespace {

constexpr std::uint32_t kModeItemDataBase = 2;

// The deferred action found BusyFlag clear, but a stage thread launched a moment before may
// claim it first; such a stage ends within moments, so wait for it rather than work beside it.
std::string Text(const PathText& t) { return std::string(t.data(), TextLen(t)); }

// A window change the job asks for, made on the user-interface thread.
void OnUi(const std::function<void(platform::Window&)>& change) {
  platform::Platform& p = platform::Current();
  p.CallOnUiThread([&] {
    if (platform::Window* w = p.MainWindow()) change(*w);
  });
}

void ShowSourcePath() {
  const std::string path = Text(State().SourcePath);
  OnUi([&](platform::Window& w) { w.SetText(ids::kSourcePathField, path); });
}

// A file in the folder the user last worked in: the folder of the tune last started, or before
// any tune the folder the program was started from.
std::string CurrentFolderFile(const char* name) {
  const AppState& s = State();
  const std::string_view tune(s.CurrentName.data(), TextLen(s.CurrentName));
  const std::string_view folder = FolderOf(tune);
  if (!folder.empty() && folder.size() != tune.size()) return std::string(folder) + name;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return name;
  std::string path(cwd);
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path + name;
}

enum class Switch { kCancelled, kNoCatalogue, kCatalogueFailed, kReady };

// The DataBase question and what an OK brings: DataBase mode, and a catalogue to import into.
Switch SwitchToDataBase(platform::Window* main) {
  AppState& s = State();
  if (!AskQuestion(main, "This can only be done in DataBase mode.", "",
                   "Do you want to change to database mode ", "and create new Database?")) {
    return Switch::kCancelled;
  }
  Switch result = Switch::kReady;
  s.SourceMode = kModeDataBase;
  OnUi([](platform::Window& w) {
    w.ComboSelect(ids::kSourceModeCombo, kModeItemDataBase);
    ApplyViewAndMode(w);
  });
  // A catalogue already in the current folder becomes the source: otherwise the import would
  // go to the playlist or folder of the old mode and fail.
  const std::string existing = CurrentFolderFile(kDefaultCatalogueName);
  if (existing.size() < kPathSize && OpenStore(existing.c_str(), 0) != 0) {
    SetText(s.SourcePath, existing.c_str());
  } else {
    SetText(s.SourcePath, kDefaultCatalogueName);
    if (FileDialog(main, s.SourcePath, 3, kSaveDialog) == 0) {
      result = Switch::kNoCatalogue;  // the user chose no name: nothing to import into
    } else if (CreateTuneCatalogue() == 0) {
      result = Switch::kCatalogueFailed;
    }
  }
  CloseStore(kStoreToken);
  ShowSourcePath();
  return result;
}

// Adds the files one by one under the progress dialog; stops when its button is pressed or the
// catalogue is full. Returns how many could not be added because the catalogue was full.
std::uint32_t AddAll(ImportRun& run, const std::vector<std::string>& files,
                     ProgressDialog& progress, bool countOnLine2) {
  MessageRequest& r = progress.Request();
  const auto total = static_cast<std::uint32_t>(files.size());
  std::uint32_t done = 0;
  // The dialog shows the lines every 200 ms: writing them for every file would only cost time.
  using Clock = std::chrono::steady_clock;
  constexpr auto kLineEvery = std::chrono::milliseconds(20);
  Clock::time_point shown{};
  for (const std::string& file : files) {
    if (progress.Pressed() || run.Failed()) break;
    const Clock::time_point now = Clock::now();
    if (now - shown >= kLineEvery) {
      shown = now;
      if (countOnLine2) {
        r.SetLine(2, FilesCountText(done + 1, total));
        r.SetLine(3, std::string_view(file).substr(file.rfind('/') + 1));
      } else {
        r.SetLine(2, file);
      }
    }
    const std::uint32_t noRoomBefore = run.counts().noRoom;
    run.AddTune(file);
    ++done;
    // Below 100 until the end: 100 tells the dialog the job has finished.
    r.SetPercent(static_cast<std::uint32_t>(std::uint64_t{done} * 99 / (total == 0 ? 1 : total)));
    // Refused for want of a slot: so will every later one be.
    if (run.counts().noRoom != noRoomBefore) return total - done + 1;
  }
  return 0;
}

enum class Outcome {
  kDone,
  kCancelled,
  kSourceUnreadable,
  kCatalogueUnusable,
  kWriteFailed,
  kCatalogueFull,  // the one file chosen found no free slot
};

std::mutex g_droppedLock;  // guards g_dropped
std::vector<std::string> g_dropped;

std::vector<std::string> TakeDroppedPaths() {
  std::lock_guard<std::mutex> hold(g_droppedLock);
  return std::exchange(g_dropped, {});
}

bool IsPlaylistName(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".m3u";
}

// What the dropped paths bring, in their order; nullopt when none of them could be read (or the
// user stopped the listing).
std::optional<std::vector<std::string>> DroppedFiles(const std::vector<std::string>& dropped,
                                                     const std::function<bool()>& stop) {
  std::vector<std::string> files;
  bool anyRead = false;
  for (const std::string& path : dropped) {
    if (stop()) return std::nullopt;
    if (path.empty() || path.size() >= kPathSize) continue;
    std::error_code ec;
    std::optional<std::vector<std::string>> found;
    if (std::filesystem::is_directory(path, ec)) {
      found = ListMediaFiles(path, true, stop);
    } else if (IsPlaylistName(path)) {
      found = ListPlaylistEntries(path.c_str(), stop);
    } else if (std::filesystem::is_regular_file(path, ec)) {
      found = std::vector<std::string>{path};
    }
    if (!found) continue;
    anyRead = true;
    files.insert(files.end(), found->begin(), found->end());
  }
  if (!anyRead) return std::nullopt;
  return files;
}

// The import proper, into the catalogue at SourcePath. problem receives why the catalogue could
// not be opened or written.
Outcome ImportInto(platform::Window* main, std::string& problem,
                   const std::vector<std::string>& dropped) {
  AppState& s = State();
  if (OpenStore(s.SourcePath.data(), 1) == 0) {
    problem = OpenProblemText(LastOpenProblem());
    return Outcome::kCatalogueUnusable;
  }
  int kind = kImportPlaylist;
  platform::Platform& p = platform::Current();
  p.CallOnUiThread([&] {
    if (platform::Window* w = p.MainWindow()) kind = w->ComboSelection(ids::kImportSourceCombo);
  });
  Outcome outcome = Outcome::kCancelled;
  std::optional<std::string> source;
  if (!dropped.empty()) {
    // The drop named the source: a folder's tree, a playlist's entries, or the files themselves.
    kind = kImportDirectory;
    source = dropped.front();
  } else if (kind == kImportDirectory) {
    source = p.ChooseFolder(main, "Choose Folder");
    if (source && (source->empty() || source->size() >= kPathSize)) source.reset();
  } else {
    PathText chosen{};
    if (kind != kImportFile) SetText(chosen, "Playlist.m3u");
    const std::uint32_t filter = kind == kImportFile ? 0 : 2;
    if (FileDialog(main, chosen, filter, kOpenDialog) != 0) source = Text(chosen);
  }
  // Read only once a source is chosen: it takes every catalogued path.
  std::optional<ImportRun> run;
  if (source) {
    run.emplace(kStoreToken);
    run->SetTagRatings(OwnSetting(kTagRatingsKey, true));
  }
  if (run && run->SlotOneTaken()) {
    outcome = Outcome::kCatalogueUnusable;
    problem = run->Problem();
  } else if (source && kind == kImportFile) {
    run->AddTune(*source);
    outcome = run->counts().noRoom != 0 ? Outcome::kCatalogueFull : Outcome::kDone;
  } else if (source) {
    ProgressDialog progress;
    progress.Start(kImportAdding, kImportLooking);
    const auto stop = [&] { return progress.Pressed(); };
    const bool folder = kind == kImportDirectory;
    SkippedFiles skipped;
    const auto files = !dropped.empty() ? DroppedFiles(dropped, stop)
                       : folder         ? ListMediaFiles(*source, true, stop, &skipped)
                                        : ListPlaylistEntries(source->c_str(), stop);
    std::uint32_t full = 0;
    if (files) full = AddAll(*run, *files, progress, folder);
    MessageRequest& r = progress.Request();
    if (!files && !progress.Pressed()) {
      progress.Dismiss();
      outcome = Outcome::kSourceUnreadable;
    } else if (run->Failed()) {
      progress.Dismiss();
      outcome = Outcome::kWriteFailed;
    } else {
      const ImportCounts& c = run->counts();
      r.SetLine(3, full != 0 ? CatalogueFullText(full)
                             : std::to_string(c.added) + " new tunes" +
                                   (c.ratedFromTags > 0 ? ", " + std::to_string(c.ratedFromTags) +
                                                              " ratings from tags"
                                                        : std::string()));
      // What the type options left out, and how to take it: said once, under the count.
      r.SetLine(4, SkippedSummary(skipped));
      progress.Finish(kImportComplete);
      outcome = progress.Pressed() ? Outcome::kCancelled : Outcome::kDone;
    }
  }
  if (run && run->Failed()) {
    outcome = Outcome::kWriteFailed;
    problem = run->Problem() + " (" + std::to_string(run->counts().added) + " added before)";
  }
  CloseStore(kStoreToken);
  return outcome;
}

}  // namespace

std::string CatalogueFullText(std::uint32_t notAdded) {
  return "The catalogue is full: " + std::to_string(notAdded) + " not added";
}

std::string FilesCountText(std::uint32_t done, std::uint32_t total) {
  return std::to_string(done) + " of " + std::to_string(total) + " files";
}

void SetDroppedPaths(std::vector<std::string> paths) {
  std::lock_guard<std::mutex> hold(g_droppedLock);
  g_dropped = std::move(paths);
}

bool HasDroppedPaths() {
  std::lock_guard<std::mutex> hold(g_droppedLock);
  return !g_dropped.empty();
}

void ImportJob() {
  AppState& s = State();
  // Taken at once: a drop made while another import runs is not left for a later Import.
  const std::vector<std::string> dropped = TakeDroppedPaths();
  if (!ClaimFlag(s.JobRunning)) return;
  if (!ClaimBusyForJob(600, std::chrono::milliseconds(50))) {
    ReleaseFlag(s.JobRunning);
    return;
  }
  s.StatusPending = 0;
  if (s.NextStage != kNextNone) s.NextStage = kNextBuild;
  platform::Window* main = platform::Current().MainWindow();

  Switch ready = Switch::kReady;
  if (s.SourceMode != kModeDataBase) ready = SwitchToDataBase(main);
  if (ready == Switch::kCatalogueFailed) {
    ShowMessage(main, "", kImportError, "The catalogue cannot be made:",
                std::string_view(s.SourcePath.data(), TextLen(s.SourcePath)));
  }
  if (ready == Switch::kReady && s.SourceMode == kModeDataBase) {
    std::string problem;
    switch (ImportInto(main, problem, dropped)) {
      case Outcome::kSourceUnreadable: ShowMessage(main, "", kImportError); break;
      case Outcome::kCatalogueUnusable:
        // Said plainly: a catalogue that is missing, damaged, read-only or in use takes no tunes.
        ShowMessage(main, "", kImportError, "The catalogue cannot be written: " + problem,
                    std::string_view(s.SourcePath.data(), TextLen(s.SourcePath)));
        break;
      case Outcome::kCatalogueFull:
        ShowMessage(main, "", kImportError, CatalogueFullText(1),
                    std::string_view(s.SourcePath.data(), TextLen(s.SourcePath)));
        break;
      case Outcome::kWriteFailed:
        ShowMessage(main, "", kImportError, problem,
                    std::string_view(s.SourcePath.data(), TextLen(s.SourcePath)));
        break;
      default: break;
    }
  }
  s.StatusPending = 0;
  ReleaseFlag(s.BusyFlag);
  ReleaseFlag(s.JobRunning);
}

}  // namespace vantro
