#include "core/status_line.h"

#include <cstdint>

#include "core/app_state.h"
#include "core/ids.h"
#include "platform/platform.h"

namespace vantro {

namespace {

constexpr std::uint32_t kSystemView = 4;

const char* ModeName(std::uint32_t mode) {
  switch (mode) {
    case kModePlaylist: return "Playlist";
    case kModeDirectory: return "Directory";
    default: return "DataBase";
  }
}

}  // namespace

std::string StageStatusText() {
  const AppState& s = State();
  for (const StageFlag& stage : kStageFlags) {
    if ((s.*stage.flag).load() != 0) return stage.text;
  }
  if (s.Playing.load() != 0) return "Vantro Playing";
  return "Vantro Ready";
}

void UpdateStatusLine() noexcept {
  platform::Current().CallOnUiThread([] {
    AppState& s = State();
    platform::Window* w = platform::Current().MainWindow();
    if (s.ViewMode.load() != kSystemView || w == nullptr) {
      s.StatusPending.store(0);
      return;
    }
    std::string first;
    if (s.StatusPending.exchange(0) != 0) {
      first.assign(s.StatusText.data(), TextLen(s.StatusText));
    } else {
      first = StageStatusText();
    }
    w->SetText(ids::kStatusLine, first);

    const std::uint32_t mode = s.SourceMode.load();
    const std::uint32_t count =
        mode == kModeDataBase ? s.CatalogueCount.load() : s.SourceCount.load();
    w->SetText(ids::kSourceLine,
               std::string(ModeName(mode)) + " Mode (" + std::to_string(count) + " entries)");
    w->SetText(ids::kPreparedLine, std::to_string(s.QueueCount.load()) + " tunes prepared");
  });
}

void SetStatusMessage(std::string_view text) noexcept {
  platform::Current().CallOnUiThread([text] {
    AppState& s = State();
    SetText(s.StatusText, std::string(text).c_str());
    s.StatusPending.store(1);
  });
}

bool SetStatusMessageIfNone(std::string_view text) noexcept {
  bool left = false;
  platform::Current().CallOnUiThread([text, &left] {
    AppState& s = State();
    if (s.StatusPending.load() != 0) return;
    SetText(s.StatusText, std::string(text).c_str());
    s.StatusPending.store(1);
    left = true;
  });
  return left;
}

}  // namespace vantro
