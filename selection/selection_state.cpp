/*
 * Keeps the one state object that the selection stages share, and resets or edits its memories in
 * place.
 */
#include "selection/selection_state.h"

#include <algorithm>
#include <memory>

namespace vantro {

namespace {
SelectionState g_selection;
}

SelectionState& Selection() noexcept { return g_selection; }

void ResetSelectionState() noexcept {
  // Rebuilt at the same address, so references obtained from Selection() still name the state.
  std::destroy_at(&g_selection);
  std::construct_at(&g_selection);
}

void ClearArtistMemory() noexcept {
  for (ArtistText& slot : g_selection.ArtistMemory) slot.fill('\0');
}

void SetLastPosted(std::string_view path) noexcept {
  PathText& dst = g_selection.LastPosted;
  // One byte is kept for the terminator; a longer path is cut.
  const std::size_t n = std::min(path.size(), dst.size() - 1);
  std::copy_n(path.data(), n, dst.data());
  dst[n] = '\0';
}

std::string_view LastPosted() noexcept {
  return std::string_view(g_selection.LastPosted.data(), TextLen(g_selection.LastPosted));
}

}  // namespace vantro
