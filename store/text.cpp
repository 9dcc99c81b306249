// The small text operations on zero-terminated single-byte texts.

#include <cstring>

#include "store/store.h"

namespace vantro {

// Converts numbers to and from decimal text, and searches, lowers, reverses, cuts, copies and
// clears byte buffers that the caller owns. The functions share no state and do not call one
// another, so they can be used in any order. Null pointers are caught on entry: a function that
// writes then does nothing, and one that returns a number gives 0. No destination size is passed
// in, so the caller must provide enough room, including the terminating zero of a text result.
void NumberToText(std::int32_t value, char* destination) noexcept {
  if (destination == nullptr) return;
  char digits[12];
  int count = 0;
  // The magnitude as unsigned, so that the most negative value has one too.
  std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // Digits come out lowest first, so 120 is stored as 0, 2, 1 and written out backwards below.
  // Testing at the end gives the value 0 its one digit.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char* out = destination;
  if (value < 0) *out++ = '-';
  while (count > 0) *out++ = digits[--count];
  *out = '\0';
}

std::int32_t TextToNumber(const char* text) noexcept {
  if (text == nullptr) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  // Unsigned, so that a number too long for 32 bits wraps instead of overflowing a signed type.
  std::uint32_t value = 0;
  for (; *p != 0; ++p) value = value * 10 + static_cast<std::uint8_t>(*p - 48u);
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::int32_t FindText(std::int32_t start, const char* text, const char* pattern) noexcept {
  if (text == nullptr || pattern == nullptr) return 0;
  if (start < 1) return -2;
  const std::size_t textLength = std::strlen(text);
  const std::size_t patternLength = std::strlen(pattern);
  if (patternLength >= textLength) return -1;
  // The last 1-based position where the pattern still fits: 5 characters and a pattern of 2 give
  // 4, so a start of 5 returns -2.
  const std::size_t last = textLength - patternLength + 1;
  if (static_cast<std::size_t>(start) > last) return -2;
  if (patternLength == 0) return 0;
  for (std::size_t pos = static_cast<std::size_t>(start); pos <= last; ++pos) {
    if (std::memcmp(text + pos - 1, pattern, patternLength) == 0)
      return static_cast<std::int32_t>(pos);
  }
  return 0;
}

void LowerText(char* text) noexcept {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + 32);
  }
}

void ReverseText(const char* source, char* destination) noexcept {
  if (source == nullptr || destination == nullptr) return;
  std::size_t n = std::strlen(source);
  for (std::size_t i = 0; i < n; ++i) destination[i] = source[n - 1 - i];
  destination[n] = '\0';
}

void CopyBytes(const char* source, char* destination, std::uint32_t n) noexcept {
  if (source == nullptr || destination == nullptr) return;
  // Moves n bytes and the one after them; source and destination may overlap.
  std::memmove(destination, source, std::size_t{n} + 1);
}

void RightText(const char* source, char* destination, std::uint32_t n) noexcept {
  if (source == nullptr || destination == nullptr) return;
  std::size_t length = std::strlen(source);
  std::size_t take = n < length ? n : length;
  std::memmove(destination, source + (length - take), take);
  destination[take] = '\0';
}

void MidText(const char* source, char* destination, std::uint32_t start, std::uint32_t n) noexcept {
  if (source == nullptr || destination == nullptr) return;
  std::size_t length = std::strlen(source);
  std::size_t take = 0;
  // A start at or past the end leaves take at 0, which gives an empty text.
  if (start < length) {
    take = length - start;
    if (take > n) take = n;
    std::memmove(destination, source + start, take);
  }
  destination[take] = '\0';
}

std::uint32_t TextLength(const char* text) noexcept {
  return text == nullptr ? 0 : static_cast<std::uint32_t>(std::strlen(text));
}

void ClearBytes(void* destination, std::uint32_t n) noexcept {
  if (destination != nullptr) std::memset(destination, 0, n);
}

}  // namespace vantro
