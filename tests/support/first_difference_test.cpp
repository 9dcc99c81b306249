// The comparison helper's own message: where the sides part, and what each holds there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/first_difference.h"

namespace vantro::testing {
namespace {

// Checks the failure message of SameBytes for a changed byte, a side that ends early and an empty
// side, and that equality goes by byte values whatever the container types.
TEST(SameBytesTest, NamesTheFirstDifferenceAndBothSides) {
  struct Case {
    std::string a, b, wants[3];
  };
  // In the first row "one", "two" and their newlines fill offsets 0 to 7, so the changed 'e' is at
  // 8 + 3 = 11; the excerpt starts 8 bytes earlier, at the newline of offset 3.
  const Case cases[] = {
      {"one\ntwo\nthree\n",
       "one\ntwo\nthrEe\n",
       {"offset 11 (0xb), line 3", "|.two.three.|", "|.two.thrEe.|"}},
      {"abc", "abcdef", {"offset 3", "(ends at offset 3)", "64 65 66"}},
      {"", "x", {"offset 0", "line 1", "(ends at offset 0)"}},
  };
  for (const Case& c : cases) {
    const auto r = SameBytes("got", "want", c.a, c.b);
    ASSERT_FALSE(r) << c.a;
    for (const std::string& w : c.wants)
      EXPECT_NE(std::string(r.message()).find(w), std::string::npos) << w << " in\n" << r.message();
  }
}

TEST(SameBytesTest, EqualSidesPassWhateverTheirType) {
  const std::vector<std::uint8_t> bytes{0, 0xFF, '\n'};
  EXPECT_TRUE(SameBytes("a", "b", bytes, std::vector<std::uint8_t>{0, 0xFF, '\n'}));
  // The explicit length keeps the leading zero byte, which would otherwise end the string.
  EXPECT_TRUE(SameBytes("a", "b", std::string("\0\xff\n", 3), bytes));
  EXPECT_FALSE(SameBytes("a", "b", std::string("\0\xfe\n", 3), bytes));
}

}  // namespace
}  // namespace vantro::testing
