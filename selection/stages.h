// The stages of the SelectionPipeline. Each runs without arguments on any thread, checks
// BusyFlag, PriorityFlag and its own flag on entry, holds BusyFlag and its own flag while it
// works, and leaves NextStage at the stage that follows:
//
//   DataBase:           build (10) -> gather (2) -> post (3) -> build ...
//   Playlist/Directory: build (10) -> select (1) -> gather (2) -> post (3) -> select ...
//
// The post stage sets NextStage 0 once QueueCount has reached PrepareCount.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantro {

// Failure texts the stages leave on the status line.
inline constexpr std::string_view kTextNoFile = "No file selected";
inline constexpr std::string_view kTextCannotOpen = "Cannot open list";
inline constexpr std::string_view kTextStoreBusy = "Tessidex busy...";
inline constexpr std::string_view kTextDeepBuilding = "Vantro Deep Building";
inline constexpr std::string_view kTextUnreachable = "Too many unreachable files";
inline constexpr std::string_view kTextNoMemory = "Memory Allocation Error processing list";
// "Only 5 playable tunes found: 21 are needed", for a list source too small to play from.
std::string TooFewTunesText(std::uint32_t found, std::uint32_t needed);

// Picks at most one tune from the catalogue at SourcePath by priority (DataBase mode).
void BuildFromCatalogue();
// Reads the playlist or directory at SourcePath into the CandidateList (Playlist, Directory).
void BuildFromList();
// Draws one reachable file from the held CandidateList.
void SelectFromList();
// Restarts the draws of SelectFromList from seed (tests; the program seeds them from the clock).
void SeedListDraws(std::uint32_t seed);
// Collects the picked tune's texts: from its catalogue record, or from the file's tags.
void GatherTune();
// Appends the gathered tune to the PlayQueue.
void PostTune();

// Sends a cycle under way back to its build (a tune start or the cover loader had the catalogue
// meanwhile); a tune already picked and waiting to be gathered or posted goes on to the queue
// all the same, or it would be picked, and counted as played, but never heard.
void RestartCycleKeepingPick() noexcept;

}  // namespace vantro
