#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/arguments.h"

namespace vantro {
namespace {

std::uint32_t ArgumentOf(std::vector<std::string> argv, std::uint32_t index, std::string& text) {
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  SetCommandLine(static_cast<int>(ptrs.size()), ptrs.data());
  return GetArgument(index, text);
}

TEST(GetArgument, ResultCodesAndPlayArguments) {
  struct Case {
    std::vector<std::string> argv;
    std::uint32_t index;
    std::uint32_t result;
    std::string text;
    bool startsPlay;
  };
  const Case cases[] = {
      {{"vantro", "/S"}, 1, kArgumentFound, "/S", true},
      {{"vantro", "-s"}, 1, kArgumentFound, "-s", true},
      {{"vantro", "s"}, 1, kArgumentFound, "s", true},
      {{"vantro", "/home/me/Tunes"}, 1, kArgumentFound, "/home/me/Tunes", true},
      {{"vantro", "/home/me/My List.m3u", "/s"}, 1, kArgumentFound, "/home/me/My List.m3u", false},
      {{"vantro", "/home/me/My List.m3u", "/s"}, 2, kArgumentFound, "/s", true},
      {{"vantro", "/x"}, 1, kArgumentFound, "/x", false},
      {{"vantro"}, 1, kArgumentMissing, "", false},
      {{"vantro", ""}, 1, kArgumentEmpty, "", false},
      {{"/opt/vantro/vantro"}, 0, kArgumentFound, "/opt/vantro/vantro", false},
  };
  for (const Case& c : cases) {
    std::string text = "left over";
    EXPECT_EQ(ArgumentOf(c.argv, c.index, text), c.result) << c.argv.back();
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(ArgumentStartsPlay(text), c.startsPlay) << text;
  }
}

TEST(GetArgument, LongArgumentIsCutTo191) {
  std::string text;
  EXPECT_EQ(ArgumentOf({"vantro", std::string(300, 'x') + "s"}, 1, text), kArgumentFound);
  EXPECT_EQ(text.size(), 191u);
}

}  // namespace
}  // namespace vantro
