// The program's own options file: typed keys, other programs' keys kept, damage ignored.
#include "core/own_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "core/app_state.h"

namespace vantro {
namespace {

namespace fs = std::filesystem;

class OwnSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("own_settings_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    SetText(State().ProgramDir, (dir_.string() + "/").c_str());
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Put(const std::string& body) { std::ofstream(OwnSettingsPath(), std::ios::binary) << body; }
  std::string File() {
    std::ifstream in(OwnSettingsPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(OwnSettingsTest, ValuesAndTheirFallbacks) {
  EXPECT_TRUE(OwnSetting("replaygain", true));  // no file at all
  EXPECT_FALSE(OwnSetting("replaygain", false));
  Put("# comment=0\r\n replaygain = off "
      "\r\nfallback=-9.5\nodd=maybe\nnoequals\ntwice=1\ntwice=0\n");
  EXPECT_FALSE(OwnSetting("replaygain", true));
  EXPECT_EQ(OwnText("fallback", "x"), "-9.5");
  EXPECT_TRUE(OwnSetting("odd", true));  // a word that is no switch
  EXPECT_FALSE(OwnSetting("odd", false));
  EXPECT_TRUE(OwnSetting("# comment", true));
  EXPECT_FALSE(OwnSetting("twice", true));  // the last line counts
  EXPECT_EQ(OwnText("missing", "dflt"), "dflt");
}

TEST_F(OwnSettingsTest, WritingKeepsOtherLinesAndLeavesOneLinePerKey) {
  Put("# mine\nother=keep\ntwice=1\ntwice=1\n");
  ASSERT_TRUE(SetOwnSetting("twice", false));
  ASSERT_TRUE(SetOwnSetting("new", true));
  EXPECT_EQ(File(), "other=keep\ntwice=0\nnew=1\n");  // a line with no key is dropped
  // Keys and values that would break the form are refused, and nothing is written.
  EXPECT_FALSE(SetOwnText("a=b", "1"));
  EXPECT_FALSE(SetOwnText("", "1"));
  EXPECT_FALSE(SetOwnText("key", "two\nlines"));
  EXPECT_EQ(File(), "other=keep\ntwice=0\nnew=1\n");
  // What was set is in this run's options too, so the write at exit keeps it.
  EXPECT_EQ(Own().Text("new"), "1");
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OwnSettingsFileTest, DamagedLinesAreIgnoredAndUnknownKeysKeptInTheirOrder) {
  const std::string longLine = "long=" + std::string(kOwnSettingsLineMax, 'x');
  const OwnSettings s = OwnSettings::Parse(
      "replaygain=1\r\n"
      "no equals sign\n"
      "=empty key\n"
      "bad key=3\n" +
      longLine +
      "\n"
      "  volume = 0.25 \n"
      "future.option-2=some text = with equals\n"
      "volume=0.5\n"
      "last=no newline");
  EXPECT_EQ(s.Serialise(),
            "replaygain=1\nvolume=0.5\nfuture.option-2=some text = with equals\nlast=no newline\n");
}

TEST(OwnSettingsFileTest, TypedValuesReadBackAndOddOnesReadAsNone) {
  OwnSettings s =
      OwnSettings::Parse("n1=0.75\nn2=1e400\nn3=12abc\nn4=\nn5=nan\nf1=true\nf2=0\nf3=yes\n");
  EXPECT_EQ(s.Number("n1"), 0.75);
  for (const char* key : {"n2", "n3", "n4", "n5", "missing"}) EXPECT_FALSE(s.Number(key)) << key;
  EXPECT_EQ(s.Flag("f1"), true);
  EXPECT_EQ(s.Flag("f2"), false);
  EXPECT_FALSE(s.Flag("f3"));

  s.SetNumber("volume", 0.1);
  s.SetFlag("replaygain", true);
  s.SetText("name", "a b");
  s.SetText("bad key", "x");      // refused: not a key
  s.SetText("line", "one\ntwo");  // refused: a line break
  s.SetNumber("inf", 1.0 / 0.0);  // refused: not finite
  const OwnSettings back = OwnSettings::Parse(s.Serialise());
  EXPECT_EQ(back.Number("volume"), 0.1);  // shortest form that reads back exactly
  EXPECT_EQ(back.Flag("replaygain"), true);
  EXPECT_EQ(back.Text("name"), "a b");
  EXPECT_FALSE(back.Text("line"));
  EXPECT_FALSE(back.Text("inf"));
  EXPECT_EQ(back.Entries().size(), s.Entries().size());
}

TEST(OwnSettingsFileTest, SavesSafelyBesideTheSettingsAndAMissingFileHoldsNothing) {
  const fs::path dir = fs::temp_directory_path() / ("own_settings_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string programDir = dir.string() + "/";
  ASSERT_TRUE(LoadOwnSettings(programDir));
  EXPECT_TRUE(Own().Entries().empty());
  { std::ofstream(programDir + kOwnSettingsFileName) << "other=kept\n"; }
  ASSERT_TRUE(LoadOwnSettings(programDir));
  Own().SetNumber("volume", 0.5);
  ASSERT_TRUE(SaveOwnSettings(programDir));
  EXPECT_EQ(Slurp(programDir + kOwnSettingsFileName), "other=kept\nvolume=0.5\n");
  // Only the file itself is left: no temporary beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  Own() = OwnSettings();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantro
