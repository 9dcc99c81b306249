/*
 * Tests a value against a newest-first list of fixed length and records it there if it passes.
 * Recording normally shifts the list one place, dropping the oldest entry, and writes entry 0; a
 * refused value leaves the list as it was. The results differ in sense: CheckHistory refuses with
 * 1, the other two checks with 0.
 */
#include "selection/memories.h"

#include <algorithm>

#include "core/app_state.h"
#include "selection/selection_state.h"

namespace vantro {

std::uint32_t CheckRecentProbe(std::uint32_t p) noexcept {
  auto& probes = Selection().RecentProbes;
  std::uint32_t sum = 0;
  bool seen = false;
  for (std::uint32_t entry : probes) {
    if (!seen && entry == p) {
      seen = true;
      continue;
    }
    // The loop runs on after a match because the sum needs the entries behind it too: {5, 3, 5}
    // with p = 5 sums to 8.
    sum += entry;
  }
  Selection().ProbeSum = sum;
  if (seen || p == 0) return 0;
  std::copy_backward(probes.begin(), probes.end() - 1, probes.end());
  probes[0] = p;
  return p;
}

std::uint32_t HistoryWindow(std::uint32_t population) noexcept {
  // A population of 7 gives 3, and 0 or 1 gives 1.
  return std::clamp<std::uint32_t>(population / 2, 1, static_cast<std::uint32_t>(kHistoryCount));
}

std::uint32_t CheckHistory(std::uint32_t key, std::uint32_t population) noexcept {
  auto& history = Selection().TuneHistory;
  if (State().HistoryOn.load() == 0) {
    history[0] = key;
    return 0;
  }
  const auto newest = history.begin() + HistoryWindow(population);
  if (std::find(history.begin(), newest, key) != newest) return 1;
  std::copy_backward(history.begin(), history.end() - 1, history.end());
  history[0] = key;
  return 0;
}

std::uint32_t CheckArtist(std::string_view artist) noexcept {
  if (State().NoArtistRepeat.load() == 0) return 1;
  // A slot holds at most 69 bytes; compare what would be stored so that a long name that was
  // recorded is recognised again.
  artist = artist.substr(0, std::min(artist.find('\0'), kArtistSize - 1));
  auto& memory = Selection().ArtistMemory;
  for (const ArtistText& slot : memory) {
    if (std::string_view(slot.data(), TextLen(slot)) == artist) return 0;
  }
  std::copy_backward(memory.begin(), memory.end() - 1, memory.end());
  memory[0].fill('\0');
  std::copy(artist.begin(), artist.end(), memory[0].begin());
  return 1;
}

}  // namespace vantro
