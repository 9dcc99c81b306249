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

namespace vantro {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OwnSettingsTest, DamagedLinesAreIgnoredAndUnknownKeysKeptInTheirOrder) {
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

TEST(OwnSettingsTest, TypedValuesReadBackAndOddOnesReadAsNone) {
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

TEST(OwnSettingsTest, SavesSafelyBesideTheSettingsAndAMissingFileHoldsNothing) {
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
