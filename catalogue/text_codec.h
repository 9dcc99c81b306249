// Conversions of tag texts into the program's text form (UTF-8) and cuts that never split a
// character. Tag texts arrive as Latin-1, UTF-16 (with a byte-order mark or big-endian) or UTF-8;
// the windows convert from UTF-8, so nothing else may reach TuneDetails or a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantro {

// ID3v2 text encoding bytes.
enum TextEncoding : std::uint8_t {
  kLatin1 = 0,
  kUtf16Bom = 1,  // UTF-16 whose first two bytes are a byte-order mark
  kUtf16Be = 2,
  kUtf8 = 3,
};

// True when bytes form valid UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes) noexcept;

// True when text ends with lowerSuffix, ASCII letters of text compared without case (file
// extensions: ".MP3" ends with ".mp3").
bool EndsWithLower(std::string_view text, std::string_view lowerSuffix) noexcept;

// The longest prefix of a UTF-8 text of at most limit bytes that ends on a character boundary.
std::size_t Utf8CutLength(std::string_view text, std::size_t limit) noexcept;

// Appends Latin-1 bytes as UTF-8.
void AppendLatin1(std::string& out, std::string_view bytes);

// Decodes bytes in the given encoding up to the first terminator of that encoding (one zero byte,
// or a zero pair at an even offset for UTF-16). Malformed sequences become U+FFFD. Returns the
// number of input bytes used, the terminator included when there was one. Output stops once it
// holds maxOut bytes (at a character boundary); the input count then still covers the whole text.
std::size_t DecodeText(std::uint8_t encoding, const std::uint8_t* data, std::size_t size,
                       std::string& out, std::size_t maxOut);

// A single-byte text of unknown encoding: kept when it is valid UTF-8, else read as Latin-1.
std::string ReadUnknownSingleByte(std::string_view bytes);

}  // namespace vantro
