// The memories that keep the choice varied (RecentProbes with ProbeSum, TuneHistory,
// ArtistMemory, PatternPos) and the BackHistory, kept across restarts in a small file of their
// own beside the settings, so that the first tunes after a start do not repeat the last ones
// before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantro {

inline constexpr char kMemoriesFileName[] = "dVantro.mem";

// The memories as the file holds them.
std::vector<std::uint8_t> EncodeMemories();
// Takes the memories from bytes; false, with nothing changed, when they are not a whole and
// undamaged memories file.
bool DecodeMemories(const std::vector<std::uint8_t>& bytes) noexcept;

// Writes them with a safe replace; false when the file could not be written.
bool SaveMemories(const std::string& path);
// Reads them; a missing, short or damaged file leaves the memories empty (and returns false).
bool LoadMemories(const std::string& path);

}  // namespace vantro
