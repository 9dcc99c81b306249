// Catalogue writes a listener asks for from the main window: a rating given on the rating pad,
// the removal of a tune, and a list of tunes saved as a playlist.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantro {

// The rating pad's results: rating 0..10, and "D" for delete.
inline constexpr std::uint32_t kPadRating0 = 1200;
inline constexpr std::uint32_t kPadRating10 = 1210;
inline constexpr std::uint32_t kPadDelete = 1213;

// Applies a rating pad result to the tune of record (or, when record is 0, the record whose path
// is path) in the catalogue at catalogue: a rating stores the current user's rating value of it;
// delete removes the record once confirm() says yes. Returns the rating number stored, or -1 when
// nothing was rated (a delete, another result, or a catalogue or record that could not be found).
int ApplyPadResult(const char* catalogue, std::uint32_t record, const char* path,
                   std::uint32_t padResult, const std::function<bool()>& confirm);

// Writes one full path per line, each ended by CR LF, each cut to 599 bytes; the file is replaced
// whole or not at all. A path with a CR or LF in it is left out (it would read back as other
// lines) and counted in leftOut. False when it could not be written.
bool WritePlaylist(const std::string& path, const std::vector<std::string>& files,
                   std::uint32_t* leftOut = nullptr);

}  // namespace vantro
