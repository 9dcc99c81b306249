// GatherTune and PostTune: the picked file becomes a PlayQueue entry.
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/tags.h"
#include "core/app_state.h"
#include "core/status_line.h"
#include "selection/candidate_list.h"
#include "selection/selection_port.h"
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
    if (SelectionPort* port = CurrentSelectionPort()) port->TellUnreachable(path);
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
  PostedTune tune;
  tune.path = std::string(Text(sel.SelectedPath));
  tune.name = std::string(Text(details[kDetailName]));
  tune.artist = std::string(Text(details[kDetailArtist]));
  tune.album = std::string(Text(details[kDetailAlbum]));
  SetLastPosted(tune.path);
  // Typed with the options as they are now: a type switched off since the pick reads as audio.
  tune.type = MediaTypeOf(tune.path) < kMediaOther ? "Audio" : "Video";
  if (SelectionPort* port = CurrentSelectionPort()) port->Post(tune);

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
