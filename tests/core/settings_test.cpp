/*
 * Checks the settings file from both ends: the bytes the writer puts at fixed offsets, and the
 * fields the loader gets back from good, short, long and foreign files. The layout is eight magic
 * bytes followed by the record, so a file offset is the record offset plus 8. Each file test works
 * in a folder of its own and starts from a reset AppState, because State() is shared by the whole
 * process. The last two tests need no file and check the rules for a saved window edge and for the
 * rating defaults.
 */
#include "core/settings.h"

#include "core/replace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vantro {
namespace {

namespace fs = std::filesystem;

// Offsets straight from the file layout (file offset = record offset + 8).
std::uint32_t WordAt(const std::vector<std::uint8_t>& f, std::size_t fileOffset) {
  // The bytes are little-endian: E8 03 00 00 gives 0x3E8, which is 1000. The top byte is widened
  // first, because a value of 0x80 or more shifted by 24 would not fit the int it is promoted to.
  // The caller must leave four bytes from the offset.
  return f[fileOffset] | f[fileOffset + 1] << 8 | f[fileOffset + 2] << 16 |
         static_cast<std::uint32_t>(f[fileOffset + 3]) << 24;
}
std::string TextAt(const std::vector<std::uint8_t>& f, std::size_t fileOffset) {
  // Reads up to the first zero byte, so the text has to end inside the buffer.
  return std::string(reinterpret_cast<const char*>(&f[fileOffset]));
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vantro-settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "dVantro.dat").string();
    // Without this a test would start with the values the one before it left in State().
    ResetAppState();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::uint8_t> ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    // The stream closes on return, so a load that follows sees all the bytes.
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // No temporary of the settings file is left in its folder.
  bool NoTemporaries() const {
    for (const auto& e : fs::directory_iterator(dir_))
      if (TemporaryNameMatches("dVantro.dat", e.path().filename().string())) return false;
    return true;
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(SettingsFileTest, FirstRunDefaultsLandAtTheirOffsets) {
  AppState& s = State();
  SetFirstRunDefaults(s);
  ASSERT_TRUE(WriteSettingsFile(path_, s));
  auto f = ReadFile();
  // Eight bytes of magic and a record of 5000.
  ASSERT_EQ(f.size(), 5008u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 8), "VANT1010");

  struct Expect {
    std::size_t fileOffset;
    std::uint32_t value;
  };
  const Expect words[] = {
      {8, 1},     {12, 0},    {16, 200},  {20, 1},   {24, 1},      {28, 0},    {32, 0},
      {36, 1},    {640, 0},   {644, 0},   {648, 1},  {652, 0},     {656, 0},   {660, 0},
      {664, 0},   {668, 0},   {672, 0},   {676, 1},  {732, 0},     {736, 0},   {740, 150},
      {744, 150}, {748, 200}, {752, 320}, {756, 60}, {2362, 1000}, {2366, 32}, {2370, 0},
      {2374, 1},  {2378, 0},  {2382, 0},
  };
  for (const Expect& e : words)
    EXPECT_EQ(WordAt(f, e.fileOffset), e.value) << "at " << e.fileOffset;
  // The last flag is at 680 + 28 = 708 and ends at 712, where the first reserved range begins.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(WordAt(f, 680 + 4 * i), 1u) << "type flag " << i;
  // Each value is one bit, so the ten run from 1 to 512. The last is at 2322 + 36 = 2358, directly
  // before the word at 2362.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(WordAt(f, 2322 + 4 * i), 1u << i) << "rating value " << i;
  // Each name has a slot of 50 bytes. "User 10" is at 772 + 450 = 1222, and its slot ends at 1272,
  // where the next table starts.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TextAt(f, 772 + 50 * i), "User " + std::to_string(i + 1));
  EXPECT_EQ(TextAt(f, 1272), "Single");
  for (int i = 1; i < 10; ++i) EXPECT_EQ(TextAt(f, 1272 + 50 * i), "Alt " + std::to_string(i));
  // This table has eleven slots; the eleventh is at 1772 and the patterns follow at 1822.
  EXPECT_EQ(TextAt(f, 1272 + 500), "");
  const char* patterns[] = {"12", "122", "112", "123", "456", "446", "129", "666", "252", ""};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TextAt(f, 1822 + 50 * i), patterns[i]);
  EXPECT_EQ(TextAt(f, 40), "");  // SourcePath
  // Reserved ranges and the tail stay zero.
  for (std::size_t o = 712; o < 732; ++o) EXPECT_EQ(f[o], 0) << o;
  for (std::size_t o = 760; o < 772; ++o) EXPECT_EQ(f[o], 0) << o;
  // ASSERT stops at the first wrong byte, where EXPECT could report more than two thousand of
  // them.
  for (std::size_t o = 2386; o < 5008; ++o) ASSERT_EQ(f[o], 0) << o;
}

TEST_F(SettingsFileTest, RoundTripsEveryField) {
  AppState& a = State();
  SetFirstRunDefaults(a);
  SetText(a.SourcePath, "/music/Vantro.tdx");
  a.WindowLeft = 4999;
  a.CurrentUser = 7;
  a.AltMode = 10;
  // The changes favour the ends of the tables, index 9 and the last user slots, where a wrong
  // stride or count would show first.
  a.TypeFlags[kTypeWmv] = 0;
  a.ColumnWidths[4] = 77;
  SetText(a.UserNames[9], "Zoë");
  SetText(a.UserPatterns[9], "1234567890");
  a.RatingValues[9] = 999;
  a.NoArtistRepeat = 1;
  ASSERT_TRUE(WriteSettingsFile(path_, a));

  SettingsRecord b;
  ASSERT_TRUE(LoadSettingsFile(path_, b));
  std::uint8_t ea[kSettingsRecordSize], eb[kSettingsRecordSize];
  // Comparing the encoded forms covers the encoded fields without listing them. A field the
  // encoder left out would be missing on both sides, so two values are also checked directly
  // below.
  EncodeSettingsRecord(a, ea);
  EncodeSettingsRecord(b, eb);
  EXPECT_EQ(0, std::memcmp(ea, eb, sizeof ea));
  EXPECT_STREQ(b.UserNames[9].data(), "Zoë");
  EXPECT_EQ(b.AltMode.load(), 10u);
}

TEST_F(SettingsFileTest, ShortFileLoadsOnlyTheBytesPresent) {
  std::vector<std::uint8_t> f = {'V', 'A', 'N', 'T', '1', '0', '1', '0'};
  // With the 100 record bytes added below, the file is 108 bytes long and ends 68 bytes into
  // SourcePath.
  std::vector<std::uint8_t> rec(100, 0);
  rec[0] = 1;  // CoverArt
  const char* path = "/music/a-very-long-path-that-the-file-cuts-off.m3u";
  std::memcpy(&rec[32], path, std::strlen(path));  // SourcePath from record offset 32
  f.insert(f.end(), rec.begin(), rec.end());
  WriteFile(f);

  SettingsRecord r;
  SetFirstRunDefaults(r);  // must all be overwritten by zero where the file ends
  ASSERT_TRUE(LoadSettingsFile(path_, r));
  EXPECT_EQ(r.CoverArt.load(), 1u);
  EXPECT_EQ(std::string(r.SourcePath.data()), std::string(path).substr(0, 100 - 32));
  EXPECT_STREQ(r.UserNames[0].data(), "");
  for (const Word& v : r.RatingValues) EXPECT_EQ(v.load(), 0u);
  EXPECT_EQ(r.TargetValue.load(), 0u);
  EXPECT_EQ(r.PrepareCount.load(), 0u);
}

TEST_F(SettingsFileTest, WrongMagicIsNotLoaded) {
  // The last two have bytes after the magic, so they are refused for its content and not for their
  // length.
  const std::vector<std::vector<std::uint8_t>> files = {
      {},                                                    // empty
      {'V', 'A', 'N', 'T', '1', '0', '1'},                   // shorter than the magic
      {'v', 'a', 'n', 't', '1', '0', '1', '0', 1, 0, 0, 0},  // lower case
      {'V', 'A', 'N', 'T', '1', '0', '1', '1', 1, 0, 0, 0},  // another version
  };
  for (const auto& bytes : files) {
    WriteFile(bytes);
    SettingsRecord r;
    // A mark that differs from the 1 stored as the first record byte above, so a loader that
    // decoded before checking the magic would be caught.
    r.CoverArt = 7;
    EXPECT_FALSE(LoadSettingsFile(path_, r)) << bytes.size();
    EXPECT_EQ(r.CoverArt.load(), 7u) << "a refused file must leave the record alone";
  }
  SettingsRecord r;
  EXPECT_FALSE(LoadSettingsFile((dir_ / "missing.dat").string(), r));
}

TEST_F(SettingsFileTest, BytesBeyondTheRecordAreIgnored) {
  AppState& a = State();
  SetFirstRunDefaults(a);
  ASSERT_TRUE(WriteSettingsFile(path_, a));
  auto f = ReadFile();
  // Adds 992 bytes that are not zero, so any that reached a field would show.
  f.resize(6000, 0xAB);
  WriteFile(f);
  SettingsRecord r;
  ASSERT_TRUE(LoadSettingsFile(path_, r));
  EXPECT_EQ(r.NoArtistRepeat.load(), 0u);
  ASSERT_TRUE(WriteSettingsFile(path_, r));
  // The save replaces the longer file whole; writing over it in place would have left 6000 bytes.
  EXPECT_EQ(ReadFile().size(), 5008u);
}

TEST_F(SettingsFileTest, InterruptedSaveLeavesTheOldFileWhole) {
  AppState& a = State();
  SetFirstRunDefaults(a);
  SetText(a.SourcePath, "/old/choice.m3u");
  ASSERT_TRUE(WriteSettingsFile(path_, a));
  auto before = ReadFile();

  // A save that runs out of room part-way through (a full disk, here a file-size limit in a
  // child process) reports the failure and leaves the old file as it was.
  SetText(a.SourcePath, "/lost/choice.m3u");
  // The child has its own copy of the changed record, and the file-size limit ends with it, so the
  // parent can save again further down.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With its default action the signal would end the child before WriteSettingsFile could report
    // anything.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code is turned round: 0 when the save reports failure, as it must with 1000 bytes
    // allowed and 5008 needed.
    _exit(WriteSettingsFile(path_, a) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short save must report failure";
  EXPECT_EQ(ReadFile(), before);
  EXPECT_TRUE(NoTemporaries());
  SettingsRecord r;
  ASSERT_TRUE(LoadSettingsFile(path_, r));
  EXPECT_STREQ(r.SourcePath.data(), "/old/choice.m3u");

  // A save killed before its rename leaves a stray temporary; the file itself is untouched.
  std::ofstream((dir_ / ".dVantro.dat.0123456789abcdef.tmp").string(), std::ios::binary)
      << "VANT10";
  EXPECT_EQ(ReadFile(), before);

  // A save that cannot write at all (no such directory) reports it and touches nothing.
  EXPECT_FALSE(WriteSettingsFile((dir_ / "no" / "dVantro.dat").string(), a));
  // The next good save replaces both.
  SetText(a.SourcePath, "/new/choice.m3u");
  ASSERT_TRUE(WriteSettingsFile(path_, a));
  ASSERT_TRUE(LoadSettingsFile(path_, r));
  EXPECT_STREQ(r.SourcePath.data(), "/new/choice.m3u");
  // The planted name has the form TemporaryNameMatches accepts, so the good save must have cleared
  // it away as a leftover.
  EXPECT_TRUE(NoTemporaries());
}

// An edge from 0 to 4999 is taken as it is. Outside that range the stored value is kept if it is
// at most 5000, and otherwise the result is 0. So edge 5000 with 10 stored gives 10, but with 5001
// stored it gives 0.
TEST(SavedCorner, EdgeRules) {
  struct Case {
    std::int32_t edge;
    std::uint32_t stored;
    std::uint32_t expect;
  };
  const Case cases[] = {
      {4999, 10, 4999}, {0, 10, 0},     {5000, 10, 10}, {5000, 5000, 5000},
      {5000, 5001, 0},  {-8, 300, 300}, {-8, 6000, 0},  {-1, 5000, 5000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClampSavedEdge(c.edge, c.stored), c.expect) << c.edge << " " << c.stored;
  }
}

TEST(DefaultRatingValues, ResetKeepsImportValue) {
  SettingsRecord r;
  // Both fields get values that are not defaults, so the checks can tell the one that is
  // overwritten from the one that is kept.
  r.ImportValue = 77;
  r.TargetValue = 5;
  SetDefaultRatingValues(r);
  EXPECT_EQ(r.RatingValues[0].load(), 1u);
  EXPECT_EQ(r.RatingValues[9].load(), 512u);
  EXPECT_EQ(r.TargetValue.load(), 1000u);
  EXPECT_EQ(r.ImportValue.load(), 77u);
}

}  // namespace
}  // namespace vantro
