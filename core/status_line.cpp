/*
 * Composes the status texts from the shared state and passes them to a registered view. A job's
 * message waits in StatusText with StatusPending set, and the next update shows it once in place
 * of the text the flags give. Updates and messages all run through RunOnUiThread, so they do not
 * interleave.
 */
#include "core/status_line.h"

#include <atomic>
#include <cstdint>

#include "core/app_state.h"
#include "core/program_hooks.h"

namespace vantro {

namespace {

constexpr std::uint32_t kSystemView = 4;

// Set once by the program as its window is built; read on the user-interface thread.
std::atomic<StatusLinesView> g_view{nullptr};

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
  // Table order is priority: the first flag that is set decides the text, and Playing counts only
  // when none is.
  for (const StageFlag& stage : kStageFlags) {
    if ((s.*stage.flag).load() != 0) return stage.text;
  }
  if (s.Playing.load() != 0) return "Vantro Playing";
  return "Vantro Ready";
}

void SetStatusLinesView(StatusLinesView view) noexcept {
  g_view.store(view, std::memory_order_release);
}

void UpdateStatusLine() noexcept {
  RunOnUiThread([] {
    AppState& s = State();
    const StatusLinesView view = g_view.load(std::memory_order_acquire);
    if (s.ViewMode.load() != kSystemView || view == nullptr) {
      // Dropped here, an old message cannot turn up later when the page is opened.
      s.StatusPending.store(0);
      return;
    }
    std::string first;
    // Reads and clears the mark in one step, so a message is shown for one update only.
    if (s.StatusPending.exchange(0) != 0) {
      first.assign(s.StatusText.data(), TextLen(s.StatusText));
    } else {
      first = StageStatusText();
    }
    const std::uint32_t mode = s.SourceMode.load();
    const std::uint32_t count =
        mode == kModeDataBase ? s.CatalogueCount.load() : s.SourceCount.load();
    view(first, std::string(ModeName(mode)) + " Mode (" + std::to_string(count) + " entries)",
         std::to_string(s.QueueCount.load()) + " tunes prepared");
  });
}

void SetStatusMessage(std::string_view text) noexcept {
  RunOnUiThread([text] {
    AppState& s = State();
    SetText(s.StatusText, std::string(text).c_str());
    s.StatusPending.store(1);
  });
}

bool SetStatusMessageIfNone(std::string_view text) noexcept {
  bool left = false;
  // left is captured by reference and returned right after, which relies on the work being
  // finished when RunOnUiThread returns.
  RunOnUiThread([text, &left] {
    AppState& s = State();
    if (s.StatusPending.load() != 0) return;
    SetText(s.StatusText, std::string(text).c_str());
    s.StatusPending.store(1);
    left = true;
  });
  return left;
}

}  // namespace vantro
