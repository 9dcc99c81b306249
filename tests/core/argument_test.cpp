/*
 * Checks how the program reads its command line, in two ways that must agree. One fetches a single
 * argument by index and decides from its text whether it starts play; the other parses the long
 * and short options against a table and reports the first error as text. ArgumentOf and Parse turn
 * lists of strings into the argc and argv form both need. The later tests tie the two together:
 * words that belong to options are told apart from old-style arguments, and the help text must
 * cover the whole option table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/arguments.h"

namespace vantro {
namespace {

// The list is taken by value because the pointers must be to writable characters. It must not grow
// once they are collected, since that could move the strings. Index 0 is the program's own name.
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
  // An argument starts play when its last character is "s" or "S", whatever comes before it, so
  // the folder "/home/me/Tunes" does too, while "My List.m3u" does not.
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
    // The old content shows that the text is overwritten even when the argument is missing or
    // empty; both must leave it empty.
    std::string text = "left over";
    EXPECT_EQ(ArgumentOf(c.argv, c.index, text), c.result) << c.argv.back();
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(ArgumentStartsPlay(text), c.startsPlay) << text;
  }
}

TEST(GetArgument, LongArgumentIsCutTo191) {
  std::string text;
  // The argument has 301 characters, so the cut also drops the closing "s". The result code still
  // says found and gives no sign of the cut.
  EXPECT_EQ(ArgumentOf({"vantro", std::string(300, 'x') + "s"}, 1, text), kArgumentFound);
  EXPECT_EQ(text.size(), 191u);
}

ParsedOptions Parse(std::vector<std::string> argv, std::span<const OptionRow> table = kOptions) {
  // The parser passes over the program name, so the rows can leave it out. It has to go in before
  // the pointers are taken, because inserting moves the strings.
  argv.insert(argv.begin(), "vantro");
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  return ParseOptions(static_cast<int>(ptrs.size()), ptrs.data(), table);
}

TEST(ParseOptions, KnownUnknownAndOldStyleArguments) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<OptionId> options;
    std::string error;
  };
  // An error does not stop the parsing: "--bogus=3" is reported without its value and the "--help"
  // after it is still listed. A known option used wrongly, such as "--version=2" or a bare
  // "--rate", appears in the list as well as in the error. Names must match in full, so "--helps"
  // is unknown.
  const Case cases[] = {
      {{"--help"}, {OptionId::kHelp}, ""},
      {{"-h"}, {OptionId::kHelp}, ""},
      {{"--version", "/s"}, {OptionId::kVersion}, ""},
      // The old arguments are no options, whatever their first characters.
      {{"/s", "-s", "s", "/x", "-x", "/home/me/Tunes", "-", ""}, {}, ""},
      {{"--bogus"}, {}, "unknown option '--bogus'"},
      {{"--helps"}, {}, "unknown option '--helps'"},
      {{"--bogus=3", "--help"}, {OptionId::kHelp}, "unknown option '--bogus'"},
      {{"--version=2"}, {OptionId::kVersion}, "option '--version' takes no value"},
      // After "--" nothing is an option.
      {{"--", "--bogus", "--help"}, {}, ""},
      // The commands for the running program; --rate needs its rating.
      {{"--rate", "7", "--skip"}, {OptionId::kRate, OptionId::kSkip}, ""},
      {{"--rate=0"}, {OptionId::kRate}, ""},
      {{"--play-stop", "--back"}, {OptionId::kPlayStop, OptionId::kBack}, ""},
      {{"--rate"}, {OptionId::kRate}, "option '--rate' needs a value N"},
      {{"--skip=1"}, {OptionId::kSkip}, "option '--skip' takes no value"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = Parse(c.argv);
    std::vector<OptionId> ids;
    for (const OptionUse& use : parsed.options) ids.push_back(use.id);
    EXPECT_EQ(ids, c.options) << c.argv.front();
    EXPECT_EQ(parsed.error, c.error) << c.argv.front();
  }
}

// An option with a value, as a row of the table would declare it.
TEST(ParseOptions, ValuesAfterTheNameOrAnEqualsSign) {
  // The ids are borrowed from real options, as the parser goes by the names in the table it is
  // given. The fourth field names the value and is quoted in the error; left empty, it means the
  // option takes none.
  static constexpr OptionRow kTable[] = {
      {OptionId::kVersion, "--level", "", "N", "a value"},
      {OptionId::kHelp, "--help", "-h", "", "help"},
  };
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> values;
    std::string error;
  };
  // The word after "--level" is its value even if it looks like an option, so "--help" is
  // swallowed. "--level=" gives an empty value without an error, while a bare "--level" at the end
  // gives an empty value with one.
  const Case cases[] = {
      {{"--level", "5"}, {"5"}, ""},
      {{"--level=7", "--level", "s"}, {"7", "s"}, ""},
      {{"--level="}, {""}, ""},
      {{"--level", "--help"}, {"--help"}, ""},
      {{"--level"}, {""}, "option '--level' needs a value N"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = Parse(c.argv, kTable);
    std::vector<std::string> values;
    for (const OptionUse& use : parsed.options) values.push_back(use.value);
    EXPECT_EQ(values, c.values) << c.argv.back();
    EXPECT_EQ(parsed.error, c.error) << c.argv.back();
  }
}

TEST(ParseOptions, OptionWordsNeverStartPlay) {
  std::string text;
  // This call is made to set the command line; the text it fetches is not used.
  ArgumentOf({"vantro", "--version", "/s", "--", "--bogus", "-s"}, 0, text);
  const bool expected[] = {false, true, false, true, false, false};
  // Words 1 and 3 count as options, "--version" and the "--" itself. "--bogus" does not, because
  // it follows "--", and "/s" and "-s" are old-style arguments.
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(ArgumentIsOption(i), expected[i]) << i;
  // One past the last word is answered with false.
  EXPECT_FALSE(ArgumentIsOption(6));
}

TEST(OptionsHelpText, NamesEveryOptionAndThePlayRule) {
  const std::string text = OptionsHelpText("vantro");
  // Searching backwards from position 0 can match only at the start, so this tests how the text
  // begins.
  EXPECT_EQ(text.rfind("usage: vantro ", 0), 0u);
  EXPECT_NE(text.find("ends in \"s\""), std::string::npos);
  // The loop runs over the real table, so a new row is checked here without a change to the test.
  for (const OptionRow& o : kOptions) {
    EXPECT_NE(text.find(std::string(o.name)), std::string::npos) << o.name;
    EXPECT_NE(text.find(std::string(o.help)), std::string::npos) << o.name;
  }
  EXPECT_NE(text.find("  -h, --help  "), std::string::npos);
}

}  // namespace
}  // namespace vantro
