// What an import reads before it adds anything: the media files under a folder, its subfolders
// too, and the entries of a playlist. Knowing them all first lets the import show how far it
// has come.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantro {

// The media files (regular files, or links to them, whose media type the type options allow)
// of folder, as folder/name paths. The files of a folder come first, in byte order of their
// names, then each subfolder in the same order, depth first. A folder is entered once however
// many links lead to it, so link loops end; a subfolder that cannot be read is passed over.
// With recurse false only the folder's own files are listed. nullopt when the folder itself
// cannot be read, or when stop() said so (asked between folders and every 256 entries).
// Files a folder import passed over that "All" would have taken: media kinds the type options
// leave out, counted by their lower-case ending (".flac"). Pictures, texts and other files that
// are no media are not counted.
struct SkippedFiles {
  std::map<std::string, std::uint32_t> byKind;
  std::uint32_t total = 0;
  void Count(std::string_view name);
};

std::optional<std::vector<std::string>> ListMediaFiles(const std::string& folder, bool recurse,
                                                       const std::function<bool()>& stop = {},
                                                       SkippedFiles* skipped = nullptr);

// "5 files skipped: 3 .flac, 2 .ogg — tick All to include them", the most frequent kind first;
// empty when nothing was skipped.
std::string SkippedSummary(const SkippedFiles& skipped);

// The entries of a playlist as the import takes them (every line ended by CR, without "#", of
// three to 599 bytes), in file order. An entry naming something that exists but is not a
// regular file (a folder, a FIFO, a device) is left out: it can never be played. A missing file
// stays, as it may be on a disc not mounted now. nullopt when the file cannot be opened or
// stop() said so (asked every 64 KiB); also when it is not a regular file, which could be
// endless (a device).
std::optional<std::vector<std::string>> ListPlaylistEntries(const char* path,
                                                            const std::function<bool()>& stop = {});

}  // namespace vantro
