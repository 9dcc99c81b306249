/*
 * Checks which folder the program takes for its settings and where it finds the files shipped with
 * it. The folder choice is tested as a table: each case hands ChooseProgramDir its inputs as plain
 * arguments and compares the returned text. The file search is tested on a small install tree
 * under the temporary directory, which the fixture builds before a test and removes after it.
 * Those tests add or delete files in the tree and then ask again, so the order of the steps inside
 * a test matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/settings.h"

namespace vantro {
namespace {

namespace fs = std::filesystem;

struct DirCase {
  const char* name;
  std::string exeDir;
  bool writable;
  bool installed;
  // A null pointer stands for a variable that is not set, which a std::string could not tell from
  // an empty one.
  const char* xdg;
  const char* home;
  std::string want;
  // GoogleTest finds this by argument lookup and prints the case name on a failure instead of the
  // bytes of the struct.
  friend void PrintTo(const DirCase& c, std::ostream* os) { *os << c.name; }
};

class ChooseProgramDirTest : public ::testing::TestWithParam<DirCase> {};

TEST_P(ChooseProgramDirTest, PicksTheFolderTheSettingsBelongIn) {
  const DirCase& c = GetParam();
  EXPECT_EQ(ChooseProgramDir(c.exeDir, c.writable, c.installed, c.xdg, c.home), c.want);
}

// The program folder is kept when it is known, writable and not an install. Otherwise an absolute
// xdg gives xdg/vantro/, then an absolute home gives home/.config/vantro/, and with neither the
// program folder stays, or "./" if that is unknown. "/cfg" and "/cfg/" both give "/cfg/vantro/",
// so the slash is not doubled. The case names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseProgramDirTest,
    ::testing::Values(
        DirCase{"PortableWritable", "/opt/v/", true, false, "/x", "/home/u", "/opt/v/"},
        DirCase{"ReadOnlyUsesXdg", "/usr/bin/", false, false, "/cfg", "/home/u", "/cfg/vantro/"},
        DirCase{"InstalledUsesXdgEvenWhenWritable", "/p/bin/", true, true, "/cfg/", "/home/u",
                "/cfg/vantro/"},
        DirCase{"NoXdgFallsBackToHome", "/usr/bin/", false, true, nullptr, "/home/u",
                "/home/u/.config/vantro/"},
        DirCase{"EmptyXdgFallsBackToHome", "/usr/bin/", false, true, "", "/home/u",
                "/home/u/.config/vantro/"},
        DirCase{"RelativeXdgIsIgnored", "/usr/bin/", false, true, "rel/cfg", "/home/u",
                "/home/u/.config/vantro/"},
        DirCase{"NeitherSetKeepsTheProgramFolder", "/usr/bin/", false, true, nullptr, nullptr,
                "/usr/bin/"},
        DirCase{"RelativeHomeIsNoHome", "/usr/bin/", false, true, nullptr, "home", "/usr/bin/"},
        DirCase{"UnknownExecutableNoHome", "", false, false, nullptr, nullptr, "./"},
        DirCase{"UnknownExecutableUsesXdg", "", true, false, "/cfg", nullptr, "/cfg/vantro/"}),
    [](const auto& info) { return std::string(info.param.name); });

// A prefix laid out as an install puts it: bin/, share/vantro/ with the shipped files, and a
// separate configuration folder.
class ProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("vantro-progfile-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The process id can come round again, so what an earlier run left under this name goes first.
    fs::remove_all(root_);
    fs::create_directories(root_ / "prefix/bin");
    fs::create_directories(root_ / "prefix/share/vantro");
    fs::create_directories(root_ / "config/vantro");
    // The folders carry their final slash because the tests build expected paths by plain
    // concatenation.
    bin_ = (root_ / "prefix/bin").string() + "/";
    data_ = (root_ / "prefix/share/vantro").string() + "/";
    config_ = (root_ / "config/vantro").string() + "/";
  }
  void TearDown() override { fs::remove_all(root_); }
  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  fs::path root_;
  std::string bin_, data_, config_;
};

TEST_F(ProgramFileTest, AnInstalledProgramIsRecognisedByItsDataFolder) {
  EXPECT_TRUE(IsInstalledProgram(bin_));
  EXPECT_EQ(InstalledDataDir(bin_), bin_ + "../share/vantro/");
  fs::remove_all(root_ / "prefix/share/vantro");
  EXPECT_FALSE(IsInstalledProgram(bin_));
  EXPECT_EQ(InstalledDataDir(bin_), "");
  // A data folder beside a folder that is not "bin" (a build tree) makes no install.
  fs::create_directories(root_ / "build/app");
  fs::create_directories(root_ / "build/share/vantro");
  const std::string app = (root_ / "build/app").string() + "/";
  EXPECT_FALSE(IsInstalledProgram(app));
  // The data folder is still reported here; only the question of being installed depends on the
  // folder name "bin".
  EXPECT_EQ(InstalledDataDir(app), app + "../share/vantro/");
}

TEST_F(ProgramFileTest, ShippedFilesComeFromTheDataFolderUnlessTheUserHasOwn) {
  Touch(data_ + "ReadMe.htm");
  Touch(data_ + "Cover.bmp");
  // The paths are compared as text, so the "../" must come back unresolved.
  EXPECT_EQ(FindProgramFile(config_, bin_, "ReadMe.htm"), bin_ + "../share/vantro/ReadMe.htm");
  // The user's own cover in the settings folder wins over the shipped one.
  Touch(config_ + "Cover.bmp");
  EXPECT_EQ(FindProgramFile(config_, bin_, "Cover.bmp"), config_ + "Cover.bmp");
  // A file beside the program comes before the shipped one (a portable copy).
  Touch(bin_ + "ReadMe.htm");
  // The shipped ReadMe.htm still exists, so this shows precedence and not a fallback.
  EXPECT_EQ(FindProgramFile(config_, bin_, "ReadMe.htm"), bin_ + "ReadMe.htm");
}

TEST_F(ProgramFileTest, AFileNobodyHasIsNamedInTheProgramDir) {
  EXPECT_EQ(FindProgramFile(config_, bin_, "Disc.bmp"), config_ + "Disc.bmp");
  // An empty program folder must not stop the search from ending at the settings folder.
  EXPECT_EQ(FindProgramFile(config_, "", "Disc.bmp"), config_ + "Disc.bmp");
  // A directory of that name is no file.
  fs::create_directories(data_ + "ReadMe.htm");
  EXPECT_EQ(FindProgramFile(config_, bin_, "ReadMe.htm"), config_ + "ReadMe.htm");
}

}  // namespace
}  // namespace vantro
