// The seven database functions over the whole tune catalogue: its paths saved as a playlist,
// duplicate paths removed, one user's ratings copied to another, one user's ratings raised, the
// records of files that are gone removed, every record's tags read again, and every user's
// ratings set back to the import value.
//
// Each works on the catalogue that the caller holds open for writing (token), walks the live
// records after slot 1 in slot order (the blank record of slot 1 alone when there is no other),
// and writes every record it changes in one write, so that an interrupted run leaves each record
// as it was or as the function makes it. The window's database functions and the tool's commands
// both call these.
//
// Threads: the caller holds BusyFlag (or is a tool with the store to itself).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "store/store.h"

namespace vantro {

// DatabaseFunction: the functions in the order of the main window's list.
enum MaintenanceFunction : std::uint32_t {
  kSavePlaylist = 0,
  kRemoveDuplicates = 1,
  kCopyRatings = 2,
  kUpScore = 3,
  kRemoveMissing = 4,
  kReloadSongData = 5,
  kReDefault = 6,
};
inline constexpr std::uint32_t kMaintenanceFunctionCount = 7;
inline constexpr std::array<std::string_view, kMaintenanceFunctionCount> kMaintenanceNames = {
    "Save DB as Playlist",  "Remove duplicates", "Copy Ratings",    "UpScore Songs",
    "Remove Missing files", "Reload Song Data",  "ReDefault Songs",
};

// What a function did.
struct MaintenanceResult {
  std::uint32_t visited = 0;  // records walked
  std::uint32_t changed = 0;  // records written (or, for the removals, deleted)
  // Remove Missing files: records kept because their file could not be checked (its folder,
  // disk or mount point missing, unreadable or empty); with the dry run, changed counts the
  // records it would delete.
  std::uint32_t kept = 0;
  // Save DB as Playlist: paths left out because a CR or LF in them would make more than one line.
  std::uint32_t leftOut = 0;
  bool failed = false;   // a write did not reach the file (or the playlist could not be written)
  bool stopped = false;  // the observer asked to stop; the records done so far stay done
};

// Told as a function goes on. percent runs 0..99 during the walk; line is what the progress
// display shows (a slot number, the file being read, the counts). Returning false stops the
// function after the record in hand.
using MaintenanceProgress = std::function<bool(std::uint32_t percent, const std::string& line)>;

// True when the open record file has the fields of a tune catalogue; the functions below write
// into no other.
bool IsTuneCatalogue(StoreToken token) noexcept;

// Writes the path of every walked record, each ended by CR LF, to target; the file is replaced
// whole or not at all. failed when it could not be written (a folder, no permission).
MaintenanceResult SaveCatalogueAsPlaylist(StoreToken token, const std::string& target);

// Of every set of records with byte-equal paths, keeps the one in the lowest slot and deletes the
// others. Sorts the paths once instead of comparing every pair.
MaintenanceResult RemoveDuplicates(StoreToken token, const MaintenanceProgress& progress = {});

// Copies the rating value of user `from` into user `to` (users 1..10) for every record; the
// target's current scores stay. Nothing for users outside 1..10 or equal users.
MaintenanceResult CopyRatings(StoreToken token, std::uint32_t from, std::uint32_t to);

// Sets user's (1..10) rating value of every record to value (the window uses twice the target).
MaintenanceResult UpScore(StoreToken token, std::uint32_t user, std::uint32_t value);

// Deletes the records whose file is known to be gone: the file's folder exists, can be read and
// holds entries, and the file is not among them. A record whose folder is missing, unreadable or
// empty (what an unmounted disk or a share that is down looks like) is kept and counted in kept;
// so is a file that exists but cannot be opened, and the blank record's empty path. dryRun
// counts without deleting.
MaintenanceResult RemoveMissing(StoreToken token, bool dryRun = false,
                                const MaintenanceProgress& progress = {});

// Reads every record's file again and writes its name, artist, album and comment (and the start
// point of a LAME file whose start point is 0). The progress is told each path in work.
MaintenanceResult ReloadAllSongData(StoreToken token, const MaintenanceProgress& progress = {});

// From the start-th live record on (slot 1 counts as the first; 0 changes nothing), sets every
// user's rating value to value; the current scores stay.
MaintenanceResult ReDefault(StoreToken token, std::uint32_t start, std::uint32_t value);

// The "Start From" text as a record number, bounded by liveCount: digits read as an unsigned
// decimal (a number too large for a word counts as too large), anything that does not start
// with a digit after blanks (letters, a minus sign, nothing) gives 0.
std::uint32_t StartFromText(std::string_view text, std::uint32_t liveCount) noexcept;

}  // namespace vantro
