// The program's reading of ID3v2 (versions 2.2, 2.3, 2.4) and ID3v1 tags. Anything malformed
// ends the reading quietly: what was read before it stays, nothing is read outside the tag or
// the file, and no size from the file is trusted before it has been checked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/media_file.h"
#include "catalogue/tag_extras.h"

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
// The comment is the first COMM frame without a description, else the first whose description
// is not an encoder's data, else the first TXXX frame described "comment" (in any case), where
// some encoders put it. extras, when given, gets the ID3v2 tag's rating (the first POPM frame
// with one) and ReplayGain values (TXXX "REPLAYGAIN_TRACK_GAIN" and "_PEAK", in any case) in the
// same walk over the frames; a value it holds already stays.
TagKind ReadTagTexts(MediaFile& file, TagTexts& out, TagExtras* extras = nullptr);

// The largest picture taken from a tag.
inline constexpr std::size_t kMaxTagPicture = 64u << 20;

// The bytes of the front-cover picture (type 3) of the file's ID3v2 tag (APIC, or PIC in 2.2),
// or of its first picture when none is marked front cover; nothing when the file has no tag, no
// picture with bytes, or none that holds together. The tag is walked by the same rules as for
// the texts.
std::optional<std::vector<std::uint8_t>> ReadTagPicture(MediaFile& file);
std::optional<std::vector<std::uint8_t>> ReadTagPicture(const char* path);

// True when "LAME" lies in the first 5000 bytes, matched as the program always has: after an
// "L" the next byte must be "A", then "M", then "E"; a byte that does not fit ends the attempt
// and the scan goes on with the byte after it.
bool HasEncoderMarker(MediaFile& file);

}  // namespace vantro
