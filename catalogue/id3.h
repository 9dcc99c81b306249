// The program's reading of ID3v2 (versions 2.2, 2.3, 2.4) and ID3v1 tags. Anything malformed
// ends the reading quietly: what was read before it stays, nothing is read outside the tag or
// the file, and no size from the file is trusted before it has been checked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/media_file.h"

namespace vantro {

// The texts a tag gave; a slot without a value left the TuneDetails default in place.
struct TagTexts {
  enum Slot : std::size_t { kGrouping = 0, kTitle, kArtist, kAlbum, kComment, kYear, kCount };
  std::array<std::optional<std::string>, kCount> text;
};

enum class TagKind : std::uint8_t { kNone, kId3v2, kId3v1 };

// Longest text kept from a tag, in UTF-8 bytes (the TuneDetails texts hold 599 characters).
inline constexpr std::size_t kMaxTagText = 599;

// Reads the ID3v2 tag at the start of the file; when there is none, the ID3v1 tag at its end.
// A file that starts with "ID3" but has no valid ID3v2 header is looked at for ID3v1 instead.
TagKind ReadTagTexts(MediaFile& file, TagTexts& out);

// True when "LAME" lies in the first 5000 bytes, matched as the program always has: after an
// "L" the next byte must be "A", then "M", then "E"; a byte that does not fit ends the attempt
// and the scan goes on with the byte after it.
bool HasEncoderMarker(MediaFile& file);

}  // namespace vantro
