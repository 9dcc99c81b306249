// GatherTune and PostTune: the picked file becomes a PlayQueue entry.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue/tags.h"
#include "core/app_state.h"
#include "core/status_line.h"
#include "selection/candidate_list.h"
#include "selection/play_queue.h"
#include "selection/selection_port.h"
#include "selection/selection_state.h"
#include "selection/stage_flags.h"
#include "selection/stages.h"
#include "store/store.h"

namespace vantro {

namespace {

constexpr std::uint32_t kGatherTries = 10;  // the run after the eleventh failed try gives up

std::string_view Text(const PathText& t) noexcept { return {t.data(), TextLen(t)}; }

// The entry the gathering stage made, handed to the post stage; both hold BusyFlag.
QueueEntry g_gathered;

// DataBase mode: the picked record's texts. A catalogue that cannot be opened, or a record that
// no longer holds the picked path, is a failed try rather than the last tune's texts posted
// under a new path.
bool GatherFromCatalogue(QueueEntry* entry) {
  AppState& s = State();
  const StoreToken store = OpenStore(s.SourcePath.data(), 0);
  if (store == 0) return false;
  const std::uint32_t record = Selection().TuneHistory[0];
  const RecordDetails d = LoadRecordDetails(store, record);
  CloseStore(store);
  if (d.path != Text(Selection().SelectedPath)) return false;
  DetailTexts texts;
  for (std::string& t : texts) t = kNoData;
  texts[kDetailGrouping].clear();
  texts[kDetailName] = d.name;
  texts[kDetailArtist] = d.artist;
  texts[kDetailAlbum] = d.album;
  texts[kDetailComment] = d.comment;
  *entry = MakeQueueEntry(record, d.path, texts);
  return true;
}

// Playlist and Directory mode: the file's own tags.
bool GatherFromFile(QueueEntry* entry) {
  const SelectionState& sel = Selection();
  TuneDetails details;
  if (ReadTags(sel.SelectedPath.data(), details) == 0) return false;
  DetailTexts texts;
  for (std::size_t i = 0; i < kDetailCount; ++i) texts[i] = std::string(Text(details[i]));
  *entry = MakeQueueEntry(sel.SelectedIndex, Text(sel.SelectedPath), texts);
  return true;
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
  g_gathered = {};
  if (s.SourceMode == kModeDataBase) {
    if (s.PriorityFlag == 0 && GatherFromCatalogue(&g_gathered)) s.NextStage = kNextPost;
  } else if (GatherFromFile(&g_gathered)) {
    s.NextStage = kNextPost;
  }
  ReleaseStage(s.StageGathering);
}

void RestartCycleKeepingPick() noexcept {
  AppState& s = State();
  const std::uint32_t next = s.NextStage;
  if (next != kNextNone && next != kNextGather && next != kNextPost) s.NextStage = kNextBuild;
}

void PostTune() {
  AppState& s = State();
  SelectionState& sel = Selection();
  if (!ClaimStage(s.StagePosting)) {
    s.NextStage = kNextGather;
    return;
  }
  UpdateStatusLine();

  // Typed with the options as they are now: a type switched off since the pick reads as audio.
  QueueEntry entry =
      MakeQueueEntry(g_gathered.record, Text(sel.SelectedPath), std::move(g_gathered.details));
  g_gathered = {};
  SetLastPosted(entry.path);
  if (SelectionPort* port = CurrentSelectionPort()) port->Post(entry);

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
