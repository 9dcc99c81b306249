// The memories and hand-over texts of the selection stages.
//
// Everything here except the words marked otherwise is touched only by a stage that holds
// BusyFlag (or by the user-interface thread before any stage can run), so the claim and release
// of BusyFlag order all accesses; no other lock is needed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/app_state.h"

namespace vantro {

inline constexpr std::size_t kRecentProbeCount = 10;
inline constexpr std::size_t kHistoryCount = 100;
inline constexpr std::size_t kArtistCount = 20;
inline constexpr std::size_t kArtistSize = 70;

using ArtistText = std::array<char, kArtistSize>;

struct SelectionState {
  // Last ten probe positions (or slot numbers), newest first; shared by every source.
  std::array<std::uint32_t, kRecentProbeCount> RecentProbes{};
  std::uint32_t ProbeSum = 0;  // sum computed by the latest CheckRecentProbe
  // Last 100 accepted candidates, newest first. Entry 0 is the latest pick whatever HistoryOn
  // holds; the gathering stage reads the picked record from it.
  std::array<std::uint32_t, kHistoryCount> TuneHistory{};
  std::array<ArtistText, kArtistCount> ArtistMemory{};  // last 20 artists, newest first
  // Stepped by AdvanceUserPattern, from the UI thread at window creation and from build stages.
  Word PatternPos{0};
  PathText SelectedPath{};          // the picked file, handed from select/build to gather and post
  std::uint32_t SelectedIndex = 0;  // its index in the CandidateList (Playlist, Directory)
  PathText LastPosted{};            // path most recently posted to the PlayQueue
  std::uint32_t Attempts = 0;       // draws of one SelectFromList run; gathering tries of one tune
};

SelectionState& Selection() noexcept;

// Zero-fills every memory (tests; the program starts zeroed).
void ResetSelectionState() noexcept;

// Start-up empties the artist memory: all 20 slots to the empty text.
void ClearArtistMemory() noexcept;

// LastPosted is set to "Vantro.exe" when the main window is built so that it matches no tune.
void SetLastPosted(std::string_view path) noexcept;
std::string_view LastPosted() noexcept;

}  // namespace vantro
