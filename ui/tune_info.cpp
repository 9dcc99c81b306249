#include "ui/tune_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/maintenance.h"
#include "catalogue/tags.h"
#include "catalogue/text_codec.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "selection/play_share.h"
#include "store/store.h"
#include "ui/dialog_texts.h"
#include "ui/main_window_layout.h"
#include "ui/prompts.h"
#include "ui/tune_info_table.h"

namespace vantro {

namespace {

using namespace tune_info;

// Texts longer than their field are cut at a character boundary. A path is held in 600-byte
// texts everywhere else in the program, so a longer one could never be played or found.
constexpr std::size_t kPathLimit = kPathSize - 1;
constexpr std::size_t kShortTextLimit = 63;

// A number typed for Goto: leading digits, 0 when there are none.
std::uint32_t LeadingNumber(std::string_view text) noexcept {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), 0xFFFFFFFFull);
  }
  return static_cast<std::uint32_t>(n);
}

// Size of the file at path; 0 when it is not a file that can be opened.
std::uint64_t FileSizeOf(const char* path) noexcept {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return ok ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// What "Search for..." offers: the text last searched for, folded as the search folds it.
std::string g_searchText;

void WriteCutText(StoreToken token, std::uint32_t slot, std::uint32_t field,
                  const std::string& text, std::size_t limit) {
  WriteText(token, slot, field, std::string_view(text).substr(0, Utf8CutLength(text, limit)));
}

bool IsLive(StoreToken token, std::uint32_t slot) { return GetStatus(token, slot) == StatusLive; }

// The record to show for a wanted number: itself when live, else the next live record after it,
// else the last live one. 0 (no record found by the opener) shows the first tune.
std::uint32_t Resolve(StoreToken token, std::uint32_t wanted) {
  if (wanted == 0) return FirstRecord(token);
  if (IsLive(token, wanted)) return wanted;
  const std::uint32_t last = LastLive(token);
  if (wanted > last) return last;
  const std::uint32_t next = NextLive(token, wanted);
  return next != wanted ? next : last;
}

class TuneInfoEvents final : public platform::WindowEvents {
 public:
  void OnInitDialog(platform::Window& w) override {
    w.SetRange(kStartSpin, 0, kPointSpinMax);
    w.SetRange(kEndSpin, 0, kPointSpinMax);
    for (platform::ControlId u = 0; u < kUserCount; ++u) {
      w.SetRange(kRatingSpinFirst + u, 0, kRatingSpinMax);
    }
    int index = 0;
    for (std::string_view item : kOScaleItems) w.ComboInsert(kOScale, index++, item);
    w.ComboSelect(kOScale, 0);
    for (const DialogTip& tip : kTooltips) AddTooltip(w, tip.id, tip.text);
    Request(w, kInfoLoad);
  }

  void OnCommand(platform::Window& w, platform::ControlId id, std::uint32_t code) override {
    AppState& s = State();
    if (id == kStartBox || id == kEndBox) {
      w.EnableControl(id == kStartBox ? kStartEdit : kEndEdit, w.IsChecked(id));
      return;
    }
    if (code != platform::kClicked) return;
    switch (id) {
      case kSave: Request(w, kInfoSave); break;
      case kPrevious: Request(w, kInfoPrevious); break;
      case kNext: Request(w, kInfoNext); break;
      case kLoadId: Request(w, kInfoReload); break;
      case kSearch: {
        // Asked before the action waits for the catalogue, so no lock is held while the user types.
        const auto text = AskText(&w, "Search for...", std::string_view(g_searchText));
        if (!text) break;
        g_searchText = std::string(text->c_str()).substr(0, kStoreTextSize - 1);
        Request(w, kInfoSearch);
        break;
      }
      case kGoto: {
        const auto text = AskText(&w, "Goto", std::to_string(s.TuneInfoRecord));
        if (!text) break;
        const std::uint32_t n = LeadingNumber(*text);
        if (n == 0) break;
        s.TuneInfoRecord = n;
        Request(w, kInfoLoad);
        break;
      }
      case kDelete:
        // The blank first record is no tune: it is never deleted.
        if (s.TuneInfoRecord <= 1) break;
        if (AskQuestion(platform::Current().MainWindow(), {}, "Confirm?")) Request(w, kInfoDelete);
        break;
      case kPlay:
        s.BackHistory[0] = s.TuneInfoRecord;
        if (platform::Window* main = platform::Current().MainWindow())
          main->PostCommand(ids::kBack);
        break;
      case kHelp: OpenHelpFile(); break;
      case kClose:
        if (s.PriorityFlag != 0 && s.TuneInfoAction > kInfoIdle) s.PriorityFlag = 0;
        s.TuneInfoAction = kInfoClosed;
        w.KillTimer(kTuneInfoTimer);
        w.EndDialog(2);
        break;
      default: break;
    }
  }

  void OnTimer(platform::Window& w, std::uint32_t timerId) override {
    if (timerId != kTuneInfoTimer) return;
    AppState& s = State();
    const std::uint32_t action = s.TuneInfoAction;
    if (action <= kInfoIdle) {
      w.KillTimer(kTuneInfoTimer);
      return;
    }
    s.PriorityFlag = 1;
    if (!ClaimFlag(s.BusyFlag)) return;  // the next tick tries again
    w.KillTimer(kTuneInfoTimer);
    const bool writes = action == kInfoSave || action == kInfoReload || action == kInfoDelete;
    if (s.SourceMode == kModeDataBase &&
        OpenStore(s.SourcePath.data(), writes ? 1 : 0) == kStoreToken) {
      if (IsTuneCatalogue(kStoreToken)) {
        if (s.NextStage != kNextNone) s.NextStage = kNextBuild;
        Run(w, action);
      }
      CloseStore(kStoreToken);
    }
    s.PriorityFlag = 0;
    ReleaseFlag(s.BusyFlag);
    // A Close posted by the action ends the dialog; until then it stands idle.
    if (s.TuneInfoAction == action) s.TuneInfoAction = kInfoIdle;
    // Said once the catalogue is free again: the message waits for the user.
    if (!missed_.empty()) {
      const std::string text = "No tune after this one holds \"" + missed_ + "\"";
      missed_.clear();
      platform::Current().MessageBox(&w, text, "Search");
    }
  }

 private:
  void Request(platform::Window& w, TuneInfoActionCode code) {
    State().TuneInfoAction = code;
    w.SetTimer(kTuneInfoTimer, kTuneInfoPeriodMs);
  }

  void Run(platform::Window& w, std::uint32_t action) {
    AppState& s = State();
    const StoreToken t = kStoreToken;
    std::uint32_t shown = Resolve(t, s.TuneInfoRecord);
    switch (action) {
      case kInfoPrevious: {
        const std::uint32_t previous = PreviousLive(t, shown);
        // Slot 1 is the blank record: going back from the first tune wraps to the last one.
        shown = (previous == shown || previous <= 1) ? LastLive(t) : previous;
        break;
      }
      case kInfoNext: {
        const std::uint32_t next = NextLive(t, shown);
        shown = next == shown ? FirstRecord(t) : next;
        break;
      }
      case kInfoSave:
        // Only the record shown, and only while it is still live: edits never land on a record
        // that was deleted meanwhile.
        if (shown == s.TuneInfoRecord) Save(w, t, shown);
        break;
      case kInfoSearch:
        if (const std::uint32_t found = SearchForward(t, shown, g_searchText); found != 0)
          shown = found;
        else
          missed_ = g_searchText;
        LowerText(g_searchText.data());
        break;
      case kInfoDelete:
        if (shown != s.TuneInfoRecord || shown <= 1) break;
        DeleteRecord(t, shown);
        if (FirstRecord(t) == 1) {
          // No tune is left to show.
          s.TuneInfoRecord = shown;
          s.TuneInfoAction = kInfoClosed;
          w.PostCommand(kClose);
          return;
        }
        {
          const std::uint32_t previous = PreviousLive(t, shown);
          shown = previous > 1 && previous != shown ? previous : FirstRecord(t);
        }
        break;
      default: break;
    }
    s.TuneInfoRecord = shown;
    Show(w, t, shown, action == kInfoReload);
  }

  void Save(platform::Window& w, StoreToken t, std::uint32_t slot) {
    BeginRecordWrite(t, slot);
    WriteCutText(t, slot, FieldPath, w.GetText(kPath), kPathLimit);
    WriteCutText(t, slot, FieldName, w.GetText(kName), kShortTextLimit);
    WriteCutText(t, slot, FieldArtist, w.GetText(kArtist), kShortTextLimit);
    WriteCutText(t, slot, FieldAlbum, w.GetText(kAlbum), kShortTextLimit);
    WriteCutText(t, slot, FieldComment, w.GetText(kComment), kShortTextLimit);
    const int level = w.ComboSelection(kOScale);
    WriteNumber(t, slot, FieldOffensive,
                WithOffensiveLevel(ReadNumber(t, slot, FieldOffensive),
                                   level < 0 ? 0u : static_cast<std::uint32_t>(level)));
    WriteNumber(t, slot, FieldStart,
                w.IsChecked(kStartBox) ? UnsignedOf(w.GetText(kStartEdit)) : 0);
    WriteNumber(t, slot, FieldEnd, w.IsChecked(kEndBox) ? UnsignedOf(w.GetText(kEndEdit)) : 0);
    for (platform::ControlId u = 0; u < kUserCount; ++u) {
      WriteNumber(t, slot, ValueFieldOf(u),
                  ValueFromRating(UnsignedOf(w.GetText(kRatingFirst + u))));
    }
    EndRecordWrite(t);
  }

  void ShowPoint(platform::Window& w, platform::ControlId box, platform::ControlId edit,
                 std::uint32_t value) {
    w.SetText(edit, std::to_string(value));
    w.SetCheck(box, value != 0);
    w.EnableControl(edit, value != 0);
  }

  void Show(platform::Window& w, StoreToken t, std::uint32_t slot, bool reload) {
    const std::string path = ReadText(t, slot, FieldPath);
    if (reload && IsLive(t, slot)) {
      PathText p{};
      SetText(p, path.c_str());
      BeginRecordWrite(t, slot);
      ReloadSongData(t, p.data(), slot);
      EndRecordWrite(t);
    }
    w.SetText(kPath, path);
    w.SetText(kFileSize, std::to_string(FileSizeOf(path.c_str())));
    w.SetText(kName, ReadText(t, slot, FieldName));
    w.SetText(kArtist, ReadText(t, slot, FieldArtist));
    w.SetText(kAlbum, ReadText(t, slot, FieldAlbum));
    w.SetText(kComment, ReadText(t, slot, FieldComment));
    w.ComboSelect(kOScale,
                  static_cast<int>(ReadNumber(t, slot, FieldOffensive) % kOffensiveLevels));
    ShowPoint(w, kStartBox, kStartEdit, ReadNumber(t, slot, FieldStart));
    ShowPoint(w, kEndBox, kEndEdit, ReadNumber(t, slot, FieldEnd));
    w.SetText(kPlayCount, std::to_string(ReadNumber(t, slot, FieldPlayCount)));
    w.SetText(kRecordNumber, std::to_string(slot));
    for (platform::ControlId u = 0; u < kUserCount; ++u) {
      w.SetText(kRatingFirst + u,
                std::to_string(RatingFromValue(ReadNumber(t, slot, ValueFieldOf(u)))));
    }
    ShowWhenItComes(w, t, slot);
  }

  // The current user's score against the target, and how many tunes come between two plays of
  // this one among all the catalogue's tunes as the filters stand.
  void ShowWhenItComes(platform::Window& w, StoreToken t, std::uint32_t slot) {
    const AppState& s = State();
    const std::uint32_t current = s.CurrentUser;
    const std::uint32_t user = current < kUserCount ? current : 0;
    std::vector<ShareTune> tunes;
    CollectShareTunes(t, user, tunes);
    const ShareTune shown = ShareTuneOf(t, slot, user);
    const bool comes = shown.eligible && !ReadText(t, slot, FieldPath).empty();
    const double every = comes ? PicksBetweenPlays(tunes, shown.value, s.TargetValue) : 0;
    w.SetText(kWhenItComes,
              WhenTuneComes(ReadNumber(t, slot, CurrentFieldOf(user)), s.TargetValue, every));
  }

  std::string missed_;  // a search text no later tune holds, to be said when the run ends
};

}  // namespace

void ShowTuneInfo(platform::Window& owner) {
  TuneInfoEvents events;
  platform::Current().RunDialog(kTemplate, events, &owner);
  AppState& s = State();
  // However the dialog ended, no action of it is left waiting.
  if (s.TuneInfoAction > kInfoIdle && s.PriorityFlag != 0) s.PriorityFlag = 0;
  s.TuneInfoAction = kInfoClosed;
}

const std::string& TuneInfoSearchText() { return g_searchText; }

}  // namespace vantro
