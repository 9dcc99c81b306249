/*
 * Turns tag bytes of several encodings into UTF-8 and cuts or compares such text. DecodeText picks
 * the decoder by the encoding byte; UTF-16 and Latin-1 characters are written through
 * AppendCodePoint, while valid UTF-8 sequences are copied as they are. Each decoder appends to the
 * caller's string and keeps two counts apart: output stops at maxOut, but the input count still
 * runs to the terminator, so a caller can find what follows a text that was cut.
 */
#include "catalogue/text_codec.h"

namespace vantro {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at text[i], or 0 when none starts there.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) noexcept {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(text[i + k]); };
  const std::size_t left = text.size() - i;
  const std::uint8_t c = b(0);
  if (c < 0x80) return 1;
  // The bound is tested before the byte is read, so a sequence broken off by the end of the text
  // counts as invalid and nothing past the end is touched.
  const auto cont = [&](std::size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    // ED A0 80 would decode to U+D800, the first surrogate.
    if (c == 0xED && b(1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

std::size_t Utf8Length(char32_t cp) noexcept {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Appends one code point unless that would take out past maxOut bytes; false when it did not fit.
bool AppendCodePoint(std::string& out, char32_t cp, std::size_t maxOut) {
  // Replacement comes before the length test, because U+FFFD takes three bytes and that is the
  // size that must fit.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (out.size() + Utf8Length(cp) > maxOut) return false;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // The lead byte carries the high bits and each following byte six more: U+00E9 becomes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return true;
}

std::size_t DecodeUtf16(const std::uint8_t* data, std::size_t size, bool bigEndian,
                        std::string& out, std::size_t maxOut) {
  std::size_t i = 0;
  bool room = true;
  const auto unit = [&](std::size_t k) -> std::uint32_t {
    return bigEndian ? (data[k] << 8) | data[k + 1] : data[k] | (data[k + 1] << 8);
  };
  while (i + 1 < size) {
    std::uint32_t u = unit(i);
    i += 2;
    // The terminator is included in the count, and since i moves in steps of two, a zero pair
    // across two units is not taken for one.
    if (u == 0) return i;
    char32_t cp = u;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < size) {
        const std::uint32_t low = unit(i);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
          cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        } else {
          // i stays on the unit after the lone high half, so that unit is decoded for itself and a
          // zero there still ends the text.
          cp = kReplacement;
        }
      } else {
        cp = kReplacement;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      cp = kReplacement;
    }
    // Once a character does not fit, room stays false, so a shorter one later cannot slip in and
    // leave a gap; the loop only looks for the terminator from then on.
    if (room) room = AppendCodePoint(out, cp, maxOut);
  }
  return size;  // an odd last byte is no character
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = Utf8SequenceAt(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t Utf8CutLength(std::string_view text, std::size_t limit) noexcept {
  // Past this line text is longer than limit, so text[cut] below is a valid read. With C3 A9 and a
  // limit of 1, the cut steps back to 0.
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  // Step back over continuation bytes so the cut falls before a lead byte.
  while (cut > 0 && (static_cast<std::uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

void AppendLatin1(std::string& out, std::string_view bytes) {
  // The cast keeps bytes from 0x80 up positive where char is signed; without it they would widen
  // to huge values and become U+FFFD.
  for (char ch : bytes) AppendCodePoint(out, static_cast<std::uint8_t>(ch), SIZE_MAX);
}

std::size_t DecodeText(std::uint8_t encoding, const std::uint8_t* data, std::size_t size,
                       std::string& out, std::size_t maxOut) {
  switch (encoding) {
    case kUtf16Bom: {
      if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        // The decoder counts from behind the mark, so its two bytes are added back.
        return 2 + DecodeUtf16(data + 2, size - 2, true, out, maxOut);
      }
      if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        return 2 + DecodeUtf16(data + 2, size - 2, false, out, maxOut);
      }
      // No mark: writers that leave it out almost always write little-endian.
      return DecodeUtf16(data, size, false, out, maxOut);
    }
    case kUtf16Be: return DecodeUtf16(data, size, true, out, maxOut);
    case kUtf8: {
      std::size_t end = 0;
      while (end < size && data[end] != 0) ++end;
      const std::string_view text(reinterpret_cast<const char*>(data), end);
      bool room = true;
      for (std::size_t i = 0; i < end && room;) {
        const std::size_t n = Utf8SequenceAt(text, i);
        if (n == 0) {
          room = AppendCodePoint(out, kReplacement, maxOut);
          // Only one byte is skipped, so decoding picks up again at the next possible lead byte:
          // E2 82 41 gives two U+FFFD and then "A".
          ++i;
        } else {
          // Leaving early does not change the count returned, as end was found before the loop.
          if (out.size() + n > maxOut) break;
          out.append(text.substr(i, n));
          i += n;
        }
      }
      return end < size ? end + 1 : end;
    }
    default: {  // Latin-1, and any unknown encoding byte read as Latin-1
      std::size_t end = 0;
      bool room = true;
      for (; end < size && data[end] != 0; ++end) {
        if (room) room = AppendCodePoint(out, data[end], maxOut);
      }
      return end < size ? end + 1 : end;
    }
  }
}

std::string ReadUnknownSingleByte(std::string_view bytes) {
  // Validity is the only test: E9 alone is invalid and becomes C3 A9, while bytes that already
  // read C3 A9 are kept.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  AppendLatin1(out, bytes);
  return out;
}

// Only text is folded, so a capital letter in lowerSuffix would never match.
bool EndsWithLower(std::string_view text, std::string_view lowerSuffix) noexcept {
  if (text.size() < lowerSuffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
    if (c != lowerSuffix[i]) return false;
  }
  return true;
}

}  // namespace vantro
