// What an import reads before it adds anything: the media files of a folder tree and the
// entries of a playlist.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/folder_walk.h"
#include "core/app_state.h"
#include "core/settings.h"

namespace vantro {
namespace {

namespace fs = std::filesystem;

// Each test works in a scratch folder of its own, named after the process id and the test, so runs
// side by side cannot see each other's files. P, Touch and Walk take paths relative to it.
class FolderWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The walk reads the type options from the shared state, so what an earlier test left there
    // would change which files count as media.
    ResetAppState();
    SetFirstRunDefaults(State());
    dir_ = fs::temp_directory_path() /
           ("vantro-walk-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // A folder without permissions could not be emptied by remove_all. The error code keeps this
    // quiet in the tests that have no top/locked.
    fs::permissions(dir_ / "top/locked", fs::perms::owner_all, ec);
    fs::remove_all(dir_);
  }
  std::string P(const std::string& rel) const { return (dir_ / rel).string(); }
  void Touch(const std::string& rel) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel) << "x";
  }
  // A failed walk is recorded as a test failure and gives an empty list, so the caller goes on to
  // its own comparison.
  std::vector<std::string> Walk(const std::string& rel, bool recurse = true) {
    auto files = ListMediaFiles(P(rel), recurse);
    EXPECT_TRUE(files.has_value());
    std::vector<std::string> out;
    if (files) {
      // Cuts the scratch folder and the slash after it: with dir_ "/tmp/d", "/tmp/d/top/a.mp3"
      // loses 7 characters and becomes "top/a.mp3".
      for (const std::string& f : *files) out.push_back(f.substr(dir_.string().size() + 1));
    }
    return out;
  }
  fs::path dir_;
};

// Capital Z (0x5A) sorts before a (0x61), which an order that ignores case would turn round. y is
// created before x, so creation order would fail too.
TEST_F(FolderWalkTest, FilesFirstThenSubfoldersEachInByteOrder) {
  for (const char* f : {"top/b.mp3", "top/a.mp3", "top/Z.mp3", "top/notes.txt", "top/y/2.mp3",
                        "top/y/1.mp3", "top/x/deep/er/3.wav", "top/x/0.mid"}) {
    Touch(f);
  }
  fs::create_directories(dir_ / "top/empty");
  const std::vector<std::string> expected = {"top/Z.mp3",   "top/a.mp3",           "top/b.mp3",
                                             "top/x/0.mid", "top/x/deep/er/3.wav", "top/y/1.mp3",
                                             "top/y/2.mp3"};
  EXPECT_EQ(Walk("top"), expected);
  EXPECT_EQ(Walk("top/"), expected);  // one separator however the folder was given
  EXPECT_EQ(Walk("top", false), (std::vector<std::string>{"top/Z.mp3", "top/a.mp3", "top/b.mp3"}));
}

// What the type options leave out is counted by kind, pictures and texts not at all; "All"
// takes every kind and leaves nothing to count.
TEST_F(FolderWalkTest, SkippedMediaAreCountedByKindWithTheWayToTakeThem) {
  for (const char* f : {"top/a.mp3", "top/b.FLAC", "top/c.flac", "top/sub/d.flac", "top/e.ogg",
                        "top/sub/f.Ogg", "top/cover.jpg", "top/notes.txt", "top/noending"}) {
    Touch(f);
  }
  State().AllTypes = 0;
  SkippedFiles skipped;
  auto files = ListMediaFiles(P("top"), true, {}, &skipped);
  ASSERT_TRUE(files.has_value());
  // Only a.mp3 is taken. The five skipped are three .flac and two .ogg, since .FLAC and .Ogg are
  // counted under their lower-case kinds.
  EXPECT_EQ(files->size(), 1u);
  EXPECT_EQ(skipped.total, 5u);
  EXPECT_EQ(SkippedSummary(skipped),
            "5 files skipped: 3 .flac, 2 .ogg \u2014 tick All to include them");

  SkippedFiles one;
  // Counting by hand reaches the singular wording, "1 file" and "it", without a folder to walk.
  one.Count("x.opus");
  EXPECT_EQ(SkippedSummary(one), "1 file skipped: 1 .opus \u2014 tick All to include it");
  EXPECT_EQ(SkippedSummary(SkippedFiles{}), "");

  State().AllTypes = 1;
  SkippedFiles none;
  ASSERT_TRUE(ListMediaFiles(P("top"), true, {}, &none).has_value());
  EXPECT_EQ(none.total, 0u);
}

TEST_F(FolderWalkTest, LinksAreFollowedButNoFolderTwice) {
  Touch("top/a/1.mp3");
  Touch("top/b/2.mp3");
  Touch("elsewhere/3.mp3");
  fs::create_directory_symlink(dir_ / "top", dir_ / "top/a/loop");        // back up the tree
  fs::create_directory_symlink(dir_ / "top/b", dir_ / "top/a/also-b");    // a sibling again
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "top/z-link");  // outside, once
  // Only folders are kept from repeating: the same tune is listed both as top/linked.mp3 and as
  // top/a/1.mp3. Linked entries keep the link's path, as z-link shows.
  fs::create_symlink(dir_ / "top/a/1.mp3", dir_ / "top/linked.mp3");      // a file link
  // A link to nothing gives no entry and does not make the walk fail.
  fs::create_symlink(dir_ / "nowhere.mp3", dir_ / "top/dangling.mp3");
  const std::vector<std::string> files = Walk("top");
  // top/b is met as a subfolder of top before the walk reaches a/also-b: that link is passed
  // over, and so is the loop back to top.
  EXPECT_EQ(files, (std::vector<std::string>{"top/linked.mp3", "top/a/1.mp3", "top/b/2.mp3",
                                             "top/z-link/3.mp3"}));
}

TEST_F(FolderWalkTest, UnreadableSubfoldersArePassedOverAndAnUnreadableTopFails) {
  Touch("top/ok/1.mp3");
  Touch("top/locked/2.mp3");
  fs::permissions(dir_ / "top/locked", fs::perms::none);
  // Root reads a folder whatever its permission bits say, so these two checks hold only for an
  // ordinary user.
  if (::geteuid() != 0) {
    EXPECT_EQ(Walk("top"), std::vector<std::string>{"top/ok/1.mp3"});
    EXPECT_FALSE(ListMediaFiles(P("top/locked"), true).has_value());
  }
  // A top that is missing, is a plain file or is an empty string gives no value, which a caller
  // can tell from a folder without media.
  EXPECT_FALSE(ListMediaFiles(P("missing"), true).has_value());
  Touch("plain.mp3");
  EXPECT_FALSE(ListMediaFiles(P("plain.mp3"), true).has_value());
  EXPECT_FALSE(ListMediaFiles("", true).has_value());
}

TEST_F(FolderWalkTest, NamesThatAreNotUtf8AndManyFilesComeThroughWhole) {
  const std::string odd = "top/\xff\xfe bad \x80.mp3";
  Touch(odd);
  // Starting at 100000 gives every name six digits, so byte order is also number order and the
  // first and last names are known.
  for (int i = 0; i < 20000; ++i) Touch("top/many/" + std::to_string(100000 + i) + ".mp3");
  const std::vector<std::string> files = Walk("top");
  ASSERT_EQ(files.size(), 20001u);
  // The odd file lies directly in top and so comes before everything in many/. Its name must
  // return byte for byte.
  EXPECT_EQ(files[0], odd);
  EXPECT_EQ(files[1], "top/many/100000.mp3");
  EXPECT_EQ(files.back(), "top/many/119999.mp3");
}

TEST_F(FolderWalkTest, StopEndsTheWalk) {
  for (int i = 0; i < 10; ++i) Touch("top/d" + std::to_string(i) + "/t.mp3");
  int asked = 0;
  // The stop question is answered yes from the fourth time on, so the walk must ask repeatedly. A
  // stopped walk gives no value, not the part found so far.
  EXPECT_FALSE(ListMediaFiles(P("top"), true, [&] { return ++asked > 3; }).has_value());
}

TEST_F(FolderWalkTest, PlaylistEntriesAsTheImportTakesThem) {
  Touch("real.mp3");
  fs::create_directories(dir_ / "folder.mp3");
  const std::string list = P("list.m3u");
  // Of these lines only real.mp3 and abc survive. Comments, the two-character ab, the folder, the
  // device, the 700-character line and the last line without a line end are dropped; abc stays
  // although no such file exists.
  std::ofstream(list, std::ios::binary) << "#EXTM3U\r\n"
                                        << P("real.mp3") << "\r\n#EXTINF:1,x\r\nab\r\nabc\r\n"
                                        << P("folder.mp3") << "\r\n/dev/null\r\n"
                                        << std::string(700, 'q') << "\r\nlast";
  const auto entries = ListPlaylistEntries(list.c_str());
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(*entries, (std::vector<std::string>{P("real.mp3"), "abc"}));
  EXPECT_FALSE(ListPlaylistEntries(P("none.m3u").c_str()).has_value());
  // This device never ends, so it has to be refused without trying to read it whole.
  EXPECT_FALSE(ListPlaylistEntries("/dev/zero").has_value());
  EXPECT_FALSE(ListPlaylistEntries(nullptr).has_value());
}

TEST_F(FolderWalkTest, PlaylistOfGarbageOrManyLines) {
  const std::string garbage = P("garbage.m3u");
  {
    std::ofstream out(garbage, std::ios::binary);
    // A fixed seed gives the same megabyte of bytes on each run. The top byte is taken because the
    // low bits of such a generator repeat after short periods.
    std::uint32_t x = 12345;
    for (int i = 0; i < 1 << 20; ++i) {
      x = x * 1103515245u + 12345u;
      out.put(static_cast<char>(x >> 24));
    }
  }
  EXPECT_TRUE(ListPlaylistEntries(garbage.c_str()).has_value());
  const std::string many = P("many.m3u");
  {
    std::ofstream out(many, std::ios::binary);
    // None of these files exists, yet all 100000 entries are kept: a missing file is no reason to
    // drop a line.
    for (int i = 0; i < 100000; ++i) out << "/gone/" << i << ".mp3\r\n";
  }
  const auto entries = ListPlaylistEntries(many.c_str());
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->size(), 100000u);
}

}  // namespace
}  // namespace vantro
