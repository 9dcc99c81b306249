// vantro.ini: values read with their fallbacks, written whole, other lines kept.
#include "core/own_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
  EXPECT_EQ(File(), "# mine\nother=keep\ntwice=0\nnew=1\n");
  // Keys and values that would break the form are refused, and nothing is written.
  EXPECT_FALSE(SetOwnText("a=b", "1"));
  EXPECT_FALSE(SetOwnText("", "1"));
  EXPECT_FALSE(SetOwnText("key", "two\nlines"));
  EXPECT_EQ(File(), "# mine\nother=keep\ntwice=0\nnew=1\n");
}

}  // namespace
}  // namespace vantro
