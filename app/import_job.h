// The import command: adds the tunes of a playlist, of a folder tree or of one file to the
// catalogue, after offering to switch to DataBase mode (and to make a catalogue) when the program
// plays from another source. A progress dialog shows how far it has come and can stop it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantro {

// The job, on an idle thread of its own (deferred action 7). Holds JobRunning and BusyFlag for
// its whole run; a second import while one runs returns at once.
void ImportJob();

// Files and folders dropped on the window, for the next import to take instead of asking for a
// source: a folder brings its media files (subfolders too), a playlist (.m3u) its entries, any
// other file itself. Any thread; the import job takes them when it starts, whether it runs or not.
void SetDroppedPaths(std::vector<std::string> paths);
bool HasDroppedPaths();

// The progress texts.
inline constexpr const char* kImportAdding = "Adding...";
inline constexpr const char* kImportLooking = "Looking for Files...";
inline constexpr const char* kImportComplete = "Import Complete";
inline constexpr const char* kImportError = "Error Importing";

// What the summary says when tunes found no free slot: "The catalogue is full: 34470 not added".
std::string CatalogueFullText(std::uint32_t notAdded);

// Line 2 of a folder import: "12 of 340 files".
std::string FilesCountText(std::uint32_t done, std::uint32_t total);

}  // namespace vantro
