// GatherTune and PostTune: the picked file becomes a PlayQueue entry.
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/tags.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "platform/platform.h"
#include "selection/candidate_list.h"
#include "selection/selection_state.h"
#include "selection/stage_flags.h"
#include "selection/stages.h"
#include "store/store.h"

namespace vantro {

namespace {

constexpr std::uint32_t kGatherTries = 10;  // the run after the eleventh failed try gives up

std::string_view Text(const PathText& t) noexcept { return {t.data(), TextLen(t)}; }

// DataBase mode: the picked record's texts. A catalogue that cannot be opened, or a record that
// no longer holds the picked path, is a failed try rather than the last tune's texts posted
// under a new path.
bool GatherFromCatalogue() {
  AppState& s = State();
  const StoreToken store = OpenStore(s.SourcePath.data(), 0);
  if (store == 0) return false;
  const bool same =
      LoadRecordDetails(store, Selection().TuneHistory[0]).path == Text(Selection().SelectedPath);
  CloseStore(store);
  return same;
}

}  // namespace

void GatherTune() {
  AppState& s = State();
  SelectionState& sel = Selection();
  if (!ClaimStage(s.StageGathering)) return;

  if (sel.Attempts > kGatherTries) {
    const std::string path(Text(sel.SelectedPath));
    platform::Current().MessageBox(nullptr, path, "Vantro.exe");
    sel.Attempts = 0;
    SetStatusMessage(kTextUnreachable);
    UpdateStatusLine();
    s.NextStage = kNextBuild;
    ReleaseStage(s.StageGathering);
    return;
  }

  UpdateStatusLine();
  sel.Attempts += 1;
  s.StatusPending = 0;
  if (s.SourceMode == kModeDataBase) {
    if (s.PriorityFlag == 0 && GatherFromCatalogue()) s.NextStage = kNextPost;
  } else if (ReadTags(sel.SelectedPath.data()) != 0) {
    s.NextStage = kNextPost;
  }
  ReleaseStage(s.StageGathering);
}

void PostTune() {
  AppState& s = State();
  SelectionState& sel = Selection();
  if (!ClaimStage(s.StagePosting)) {
    s.NextStage = kNextGather;
    return;
  }
  UpdateStatusLine();

  const TuneDetails& details = Details();
  const std::string path(Text(sel.SelectedPath));
  const std::string name(Text(details[kDetailName]));
  const std::string artist(Text(details[kDetailArtist]));
  const std::string album(Text(details[kDetailAlbum]));
  SetLastPosted(path);
  // Typed with the options as they are now: a type switched off since the pick reads as audio.
  const char* type = MediaTypeOf(path) < kMediaOther ? "Audio" : "Video";

  // One visit to the user-interface thread: the row and QueueCount change together, so that
  // the list and the count never disagree where that thread can see them.
  auto post = [&] {
    platform::Window* w = platform::Current().MainWindow();
    if (w == nullptr) return;
    const int row = w->ListInsertRow(ids::kQueueList, static_cast<int>(s.QueueCount.load()), name);
    w->ListSetCell(ids::kQueueList, row, 1, artist);
    w->ListSetCell(ids::kQueueList, row, 2, album);
    w->ListSetCell(ids::kQueueList, row, 3, path);
    w->ListSetCell(ids::kQueueList, row, 4, type);
    s.QueueCount += 1;
  };
  platform::Current().CallOnUiThread(post);

  if (s.QueueCount >= s.PrepareCount) {
    if (s.SourceMode != kModeDataBase) Candidates().Release();
    s.NextStage = kNextNone;
    UpdateStatusLine();
  } else {
    s.NextStage = s.SourceMode == kModeDataBase ? kNextBuild : kNextSelect;
  }
  ReleaseStage(s.StagePosting);
}

}  // namespace vantro
