// The text operations.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "store/store.h"

namespace vantro {
namespace {

// Pins the exact results of the store's text helpers, mostly through tables of input and expected
// output, odd input included. No store is opened: each test works on its own strings and buffers,
// so the tests share no state and need no order.
TEST(TextOperations, NumberToText) {
  struct Case {
    std::int32_t value;
    const char* text;
  } cases[] = {{-5, "-5"},
               {0, "0"},
               {7, "7"},
               {2147483647, "2147483647"},
               {INT32_MIN, "-2147483648"},
               {static_cast<std::int32_t>(4294967295u), "-1"},
               {1000, "1000"}};
  for (const Case& c : cases) {
    // Just holds the longest result, "-2147483648", with its terminator; the 'x' fill lets a
    // missing terminator show.
    char out[12];
    std::memset(out, 'x', sizeof out);
    NumberToText(c.value, out);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(TextOperations, TextToNumber) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {{"", 0},
               {"-7", -7},
               {"12a", 169},
               {"0", 0},
               {"2147483647", 2147483647},
               {"4294967295", -1},
               {"-", 0},
               {" 1", 240 * 10 + 1}};
  // Non-digits are not rejected: "12a" gives 12 * 10 + ('a' - '0') = 169, and a space counts as 32
  // - 48 wrapped to a byte, 240.
  for (const Case& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextOperations, FindText) {
  struct Case {
    std::int32_t start;
    const char* text;
    const char* pattern;
    std::int32_t result;
  } cases[] = {
      {1, "abc", "abc", -1},     {1, "xabc", "abc", 2}, {5, "xabcabc", "abc", 5},
      {6, "xabcabc", "abc", -2}, {0, "xabc", "a", -2},  {1, "xabc", "q", 0},
      {1, "ab", "abc", -1},      {1, "abc", "", 0},     {4, "abc", "", 0},
      {5, "abc", "", -2},        {2, "abab", "ab", 3},  {-3, "abc", "b", -2},
  };
  // Starts and hits count from 1, so "ab" in "abab" from 2 is found at 3. No hit gives 0, a start
  // below 1 or too late for the pattern to fit gives -2, and a pattern as long as the text or
  // longer gives -1, even when equal.
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.start, c.text, c.pattern), c.result)
        << c.start << " " << c.text << " " << c.pattern;
  }
}

TEST(TextOperations, CaseReverseAndParts) {
  char text[] = "AbC-Z\xC4[@";
  LowerText(text);
  EXPECT_STREQ(text, "abc-z\xC4[@");  // only A..Z fold

  char out[32];
  ReverseText("abc", out);
  EXPECT_STREQ(out, "cba");
  ReverseText("", out);
  EXPECT_STREQ(out, "");

  std::memset(out, 'x', sizeof out);
  CopyBytes("hello", out, 2);  // n + 1 bytes, no terminator
  EXPECT_EQ(std::string(out, 4), "helx");

  RightText("abcdef", out, 2);
  EXPECT_STREQ(out, "ef");
  RightText("abc", out, 10);  // more than there is: all of it
  EXPECT_STREQ(out, "abc");
  RightText("abc", out, 0);
  EXPECT_STREQ(out, "");

  // The start counts from 0 here, unlike in FindText.
  MidText("abcdef", out, 1, 3);
  EXPECT_STREQ(out, "bcd");
  MidText("abcdef", out, 4, 10);
  EXPECT_STREQ(out, "ef");
  MidText("abc", out, 7, 2);
  EXPECT_STREQ(out, "");

  EXPECT_EQ(TextLength("abc"), 3u);
  EXPECT_EQ(TextLength(""), 0u);
  std::memset(out, 'x', sizeof out);
  ClearBytes(out, 5);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[5], 'x');
}

}  // namespace
}  // namespace vantro
