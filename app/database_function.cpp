#include "app/database_function.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "catalogue/file_dialog.h"
#include "catalogue/import.h"
#include "catalogue/maintenance.h"
#include "catalogue/tags.h"
#include "catalogue/user_edits.h"
#include "core/app_state.h"
#include "core/job_token.h"
#include "core/status_line.h"
#include "platform/platform.h"
#include "store/store.h"
#include "ui/dialog_entries.h"
#include "ui/prompts.h"

namespace vantro {

namespace {

// A stage may take BusyFlag between the deferred action's look and this thread's start; stages
// are short, so the run waits for it a while.
constexpr int kBusyTries = 200;
constexpr auto kBusyWait = std::chrono::milliseconds(50);

// The inputs a run gathers before it confirms.
struct Inputs {
  std::uint32_t user1 = 0;
  std::uint32_t user2 = 0;
  std::string playlist;
  std::string startFrom;
};

platform::Window* Main() { return platform::Current().MainWindow(); }

// The rating pad as a user chooser: 1..10 for buttons "1" to "10"; 0 for "0", "D", Cancel, or no
// pad at all.
std::uint32_t ChooseUser() {
  std::uint32_t result = 2;
  platform::Window* main = Main();
  if (main == nullptr || !Dialogs().RatingPad) return 0;
  platform::Current().CallOnUiThread([&] { result = Dialogs().RatingPad(*main, {}); });
  if (result > kPadRating0 && result <= kPadRating10) return result - kPadRating0;
  return 0;
}

bool GatherInputs(std::uint32_t function, Inputs& in) {
  switch (function) {
    case kSavePlaylist: {
      PathText chosen{};
      SetText(chosen, "Playlist.m3u");
      if (FileDialog(Main(), chosen, 2, kSaveDialog) == 0 || chosen[0] == '\0') return false;
      in.playlist = chosen.data();
      return true;
    }
    case kCopyRatings:
      in.user1 = ChooseUser();
      if (in.user1 == 0) return false;
      in.user2 = ChooseUser();
      return in.user2 != 0 && in.user2 != in.user1;
    case kUpScore: in.user1 = ChooseUser(); return in.user1 != 0;
    case kReDefault: {
      // A cancelled input starts nowhere, as "0" does.
      const auto typed = AskText(Main(), "Start From", "0");
      in.startFrom = typed ? *typed : "0";
      return true;
    }
    case kRemoveDuplicates:
    case kRemoveMissing:
    case kReloadSongData: return true;
    default: return false;
  }
}

// Feeds a function's progress to the display; stops when the user asked.
MaintenanceProgress Feed(ProgressDisplay& display, std::string_view line1Prefix, bool pathLine) {
  return [&display, line1Prefix, pathLine](std::uint32_t percent, const std::string& line) {
    if (pathLine) {
      display.Set(line1Prefix, line, percent);
    } else {
      display.Set(std::string(line1Prefix) + line, {}, percent);
    }
    return !display.StopAsked();
  };
}

std::string Count(std::uint32_t n, const char* what) { return std::to_string(n) + " " + what; }

// What a run tells: done, or why not all of its writes reached the catalogue.
std::string Told(const MaintenanceResult& r, std::string done) {
  const int error = StoreWriteError();
  return r.failed && error != 0 ? WriteProblemText(error) : done;
}

// Runs the function over the open catalogue; the outcome for the status line.
std::string Work(std::uint32_t function, const Inputs& in) {
  const AppState& s = State();
  switch (function) {
    case kSavePlaylist: {
      const MaintenanceResult r = SaveCatalogueAsPlaylist(kStoreToken, in.playlist);
      if (r.failed) return "Playlist not written: " + in.playlist;
      return "Saved " + Count(r.changed, "paths") + " to " + in.playlist +
             (r.leftOut != 0 ? ", left out " + Count(r.leftOut, "paths with line breaks") : "");
    }
    case kRemoveDuplicates: {
      ProgressDisplay display;
      display.Open();
      display.Set("0", {}, 0);
      const MaintenanceResult r = RemoveDuplicates(kStoreToken, Feed(display, "", false));
      const std::string done = Told(r, "Removed " + Count(r.changed, "duplicates"));
      display.Set(done, {}, 100);
      return done;
    }
    case kCopyRatings: {
      const MaintenanceResult r = CopyRatings(kStoreToken, in.user1, in.user2);
      return Told(r, "Copied ratings of " + Count(r.changed, "tunes"));
    }
    case kUpScore: {
      const MaintenanceResult r = UpScore(kStoreToken, in.user1, 2 * s.TargetValue.load());
      return Told(r, "UpScored " + Count(r.changed, "tunes"));
    }
    case kRemoveMissing: {
      ProgressDisplay display;
      display.Open();
      display.Set("Checking files", {}, 0);
      const MaintenanceResult r =
          RemoveMissing(kStoreToken, false, Feed(display, "Checking ", false));
      const std::string done = Told(r, "Removed " + std::to_string(r.changed) + ", kept " +
                                           std::to_string(r.kept) + " (folder not reachable)");
      display.Set(done, {}, 100);
      return done;
    }
    case kReloadSongData: {
      ProgressDisplay display;
      display.Open();
      display.Set("Reloading", {}, 0);
      const MaintenanceResult r = ReloadAllSongData(kStoreToken, Feed(display, "Reloading", true));
      const std::string done =
          Told(r, "Reloaded " + std::to_string(r.changed) + " of " + Count(r.visited, "tunes"));
      display.Set(done, {}, 100);
      return done;
    }
    case kReDefault: {
      // The count of the catalogue itself: the one the selection last saw may be stale or 0.
      const std::uint32_t start = StartFromText(in.startFrom, CountLive(kStoreToken));
      const MaintenanceResult r = ReDefault(kStoreToken, start, s.ImportValue.load());
      return Told(r, "ReDefaulted " + Count(r.changed, "tunes"));
    }
    default: return {};
  }
}

}  // namespace

std::string ConfirmationText(std::uint32_t function, std::uint32_t user1, std::uint32_t user2,
                             const std::string& playlist) {
  if (function >= kMaintenanceFunctionCount) return {};
  std::string text(kMaintenanceNames[function]);
  switch (function) {
    case kSavePlaylist: text += " " + playlist; break;
    case kCopyRatings:
      text += " from " + std::to_string(user1) + " to " + std::to_string(user2);
      break;
    case kUpScore: text += " for  " + std::to_string(user1); break;
    default: break;
  }
  return text;
}

void RunDatabaseFunction() {
  AppState& s = State();
  if (!ClaimFlag(s.JobRunning)) return;
  if (!ClaimBusyForJob(kBusyTries, kBusyWait)) {
    ReleaseFlag(s.JobRunning);
    return;
  }
  s.StatusPending = 0;
  if (s.NextStage != kNextNone) s.NextStage = kNextBuild;

  const std::uint32_t function = s.DatabaseFunction;
  Inputs in;
  bool go = GatherInputs(function, in);
  if (go) {
    go = AskQuestion(Main(), ConfirmationText(function, in.user1, in.user2, in.playlist), {},
                     "Confirm?");
  }
  std::string outcome;
  if (go && OpenStore(s.SourcePath.data(), 1) == kStoreToken) {
    if (IsTuneCatalogue(kStoreToken)) {
      outcome = Work(function, in);
    } else {
      go = false;
    }
    CloseStore(kStoreToken);
    // The close makes the last writes reach the device, and may fail too.
    if (go && StoreWriteError() != 0) outcome = WriteProblemText(StoreWriteError());
  } else {
    go = false;
  }
  ReleaseFlag(s.BusyFlag);
  ReleaseFlag(s.JobRunning);
  if (!go) {
    s.StatusPending = 1;
  } else if (!outcome.empty()) {
    SetStatusMessage(outcome);
  }
}

}  // namespace vantro
