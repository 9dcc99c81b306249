// Whole-file and whole-output comparisons that say where they part: the offset and line of the
// first differing byte, with both sides shown around it. Use with EXPECT_PRED_FORMAT2:
//   EXPECT_PRED_FORMAT2(vantro::testing::SameBytes, ReadAll(path), expected);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

namespace vantro::testing {

// Bytes [from, to) of SIDE as hex and as text (dots for what does not print).
template <class Bytes>
std::string ShowBytes(const Bytes& side, std::size_t from, std::size_t to) {
  std::string hex, text;
  for (std::size_t i = from; i < to && i < side.size(); ++i) {
    const auto c = static_cast<unsigned char>(side[i]);
    char b[4];
    std::snprintf(b, sizeof b, "%02x ", c);
    hex += b;
    text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
  }
  std::string shown = hex.empty() ? std::string() : hex + " |" + text + "| ";
  if (side.size() < to) shown += "(ends at offset " + std::to_string(side.size()) + ")";
  return shown;
}

// Both sides are sized sequences of bytes or characters (std::string, std::vector<uint8_t>...).
template <class A, class B>
::testing::AssertionResult SameBytes(const char* aExpr, const char* bExpr, const A& a, const B& b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at < common && static_cast<unsigned char>(a[at]) == static_cast<unsigned char>(b[at])) {
    ++at;
  }
  if (at == common && a.size() == b.size()) return ::testing::AssertionSuccess();
  std::size_t line = 1;
  for (std::size_t i = 0; i < at; ++i) line += a[i] == '\n';
  const std::size_t from = at >= 8 ? at - 8 : 0, to = at + 16;
  char hexAt[24];
  std::snprintf(hexAt, sizeof hexAt, "0x%zx", at);
  return ::testing::AssertionFailure()
         << aExpr << " (" << a.size() << " bytes) and " << bExpr << " (" << b.size()
         << " bytes) differ first at offset " << at << " (" << hexAt << "), line " << line
         << "; from offset " << from << ":\n  " << aExpr << ": " << ShowBytes(a, from, to) << "\n  "
         << bExpr << ": " << ShowBytes(b, from, to);
}

}  // namespace vantro::testing
