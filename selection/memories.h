// The three memories that keep the choice varied: RecentProbes, TuneHistory and ArtistMemory.
// Callers hold BusyFlag.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantro {

// 0 when p was probed lately (or is 0) and is to be skipped; otherwise p, now entry 0 of
// RecentProbes. Either way ProbeSum becomes the sum of the entries as they stood, less the
// first entry equal to p.
std::uint32_t CheckRecentProbe(std::uint32_t p) noexcept;

// 1 when the key is among the newest candidates (refuse); 0 when it was recorded. The history
// keeps the last 100 candidates but refuses a key only while it is among the newest N of them,
// N being half the population the keys are drawn from (live records or list entries), at least
// 1 and at most 100: a population smaller than the history would otherwise be refused whole
// once every key had been a candidate. With HistoryOn off it only overwrites entry 0 and
// returns 0.
std::uint32_t CheckHistory(std::uint32_t key, std::uint32_t population) noexcept;

// How many of the newest entries refuse a key drawn from a population of that size.
std::uint32_t HistoryWindow(std::uint32_t population) noexcept;

// 0 when the artist is among the last 20 (refuse); 1 when it was recorded, or when
// NoArtistRepeat is off. Exact, case-sensitive; an artist is cut to 69 bytes to fit its slot.
std::uint32_t CheckArtist(std::string_view artist) noexcept;

}  // namespace vantro
