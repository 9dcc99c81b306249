// The database functions over whole catalogues: what each changes and what it leaves alone, the
// removal of missing files only where their absence is known, and records that stay whole when
// a run is killed.

#include "catalogue/maintenance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "core/replace_file.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "store/store.h"
#include "tests/support/catalogue_maker.h"

namespace vantro {
namespace {

namespace fs = std::filesystem;
using testing::TuneSpec;

// Builds small catalogues in a private temporary folder, runs one maintenance function on each and
// compares the fields, the live slots and the returned counts with what is expected. Make writes
// the catalogue file and opens it under kStoreToken; the static readers work on that open store,
// so a test that builds a second catalogue closes the first. Slot 1 holds a blank record that
// counts as live, and the tunes follow from slot 2. A derived fixture adds real music files for
// the missing-file tests, and the last test kills a child process in the middle of its writes.
class MaintenanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    SetFirstRunDefaults(State());
    char tmpl[] = "/tmp/vantro-maintenance-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    cat_ = dir_ + "/Vantro.tdx";
  }
  void TearDown() override {
    // Also runs after tests that have closed the store themselves, so closing twice must do no
    // harm.
    CloseStore(kStoreToken);
    std::error_code ec;
    // Some tests take away folder permissions, which would stop the removal below. The iterator
    // yields a folder before it goes into it, so the chmod opens each one in time.
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec)) {
      ::chmod(e.path().c_str(), 0755);
    }
    fs::remove_all(dir_, ec);
    ResetAppState();
  }

  // Slots 2.. hold the tunes in order; a tune with an empty path and status 5 is a deleted slot.
  void Make(const std::vector<TuneSpec>& tunes) {
    ASSERT_TRUE(testing::WriteCatalogue(cat_, tunes));
    ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  }
  static TuneSpec Tune(const std::string& path, std::uint32_t status = StatusLive) {
    TuneSpec t = testing::Tune(path, 32, 1000);
    // Each user gets different numbers, 100 + u for the value and 200 + u for the score, so a
    // write to the wrong user or field shows up.
    for (std::uint32_t u = 0; u < kUserCount; ++u) {
      t.values[u] = 100 + u;
      t.scores[u] = 200 + u;
    }
    t.status = status;
    return t;
  }
  static std::uint32_t Number(std::uint32_t slot, std::uint32_t field) {
    return ReadNumber(kStoreToken, slot, field);
  }
  static std::string Text(std::uint32_t slot, std::uint32_t field) {
    return ReadText(kStoreToken, slot, field);
  }
  static std::vector<std::uint32_t> LiveSlots() {
    std::vector<std::uint32_t> out;
    // Slots count from 1, so the capacity itself is a slot too. The blank record is live, which is
    // why the expected lists begin with 1.
    for (std::uint32_t s = 1; s <= DescribeStore().capacity; ++s) {
      if (GetStatus(kStoreToken, s) == StatusLive) out.push_back(s);
    }
    return out;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
  }

  std::string dir_, cat_;
};

TEST_F(MaintenanceTest, PlaylistHoldsTheLivePathsInSlotOrderAndReplacesTheOldFile) {
  Make({Tune("/m/two.mp3"), Tune("", StatusDeleted), Tune("", StatusDeleted), Tune("/m/five.mp3"),
        Tune("", StatusDeleted), Tune("/m/seven.mp3")});
  const std::string out = dir_ + "/list.m3u";
  // The old file is far longer than the new list, so an overwrite that did not drop the old
  // contents would leave a tail of 'o' characters.
  std::ofstream(out) << std::string(5000, 'o');
  const MaintenanceResult r = SaveCatalogueAsPlaylist(kStoreToken, out);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.changed, 3u);
  EXPECT_EQ(Slurp(out), "/m/two.mp3\r\n/m/five.mp3\r\n/m/seven.mp3\r\n");
}

TEST_F(MaintenanceTest, PlaylistOfACatalogueWithoutTunesIsOneEmptyLine) {
  Make({});
  const std::string out = dir_ + "/list.m3u";
  EXPECT_FALSE(SaveCatalogueAsPlaylist(kStoreToken, out).failed);
  EXPECT_EQ(Slurp(out), "\r\n");
}

TEST_F(MaintenanceTest, PlaylistThatCannotBeWrittenFailsAndLeavesTheTargetAlone) {
  Make({Tune("/m/a.mp3")});
  fs::create_directories(dir_ + "/folder.m3u/inside");
  // Three ways to fail: the target is a folder with something in it, its parent folder does not
  // exist, or the name is empty.
  const std::string targets[] = {dir_ + "/folder.m3u", dir_ + "/no/such/dir/x.m3u", ""};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(SaveCatalogueAsPlaylist(kStoreToken, target).failed);
  }
  EXPECT_TRUE(fs::is_directory(dir_ + "/folder.m3u/inside"));
  // A failed save must not leave its temporary file beside the target either.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_FALSE(TemporaryNameMatches("folder.m3u", e.path().filename().string())) << e.path();
}

TEST_F(MaintenanceTest, DuplicatesKeepTheLowestSlot) {
  const std::string p20 = "/music/abcdefghi.mp3";
  ASSERT_EQ(p20.size(), 20u);
  Make({Tune(p20), Tune("/m/other.mp3"), Tune(p20), Tune("/m/x.mp3"), Tune("/m/y.mp3"),
        Tune("/m/z.mp3"), Tune("/m/w.mp3"), Tune(p20)});
  // p20 in slots 2, 4 and 9.
  const MaintenanceResult r = RemoveDuplicates(kStoreToken);
  EXPECT_EQ(r.changed, 2u);
  EXPECT_EQ(LiveSlots(), (std::vector<std::uint32_t>{1, 2, 3, 5, 6, 7, 8}));
  EXPECT_EQ(Text(2, FieldPath), p20);
  // The blank record is included: slots 2 to 9 held eight tunes, two went, and six tunes and the
  // blank make 7.
  EXPECT_EQ(State().CatalogueCount, 7u);
}

// Long paths that share their first 30, 34 or 999 bytes are told apart by what follows; equal
// ones are found at every length.
TEST_F(MaintenanceTest, DuplicatesAreExactlyTheByteEqualPaths) {
  const std::string base(40, 'a');
  const std::string long999(999, 'L');
  // The tunes fill slots 2 to 10. Slot 4 repeats slot 2 and slot 6 repeats slot 5, so only those
  // two go; the two paths that differ in letter case both stay.
  Make({Tune(base + "1"), Tune(base + "2"), Tune(base + "1"), Tune(long999), Tune(long999),
        Tune(std::string(33, 'b')), Tune(std::string(33, 'b') + "c"), Tune("/M/A.mp3"),
        Tune("/m/a.mp3")});
  RemoveDuplicates(kStoreToken);
  EXPECT_EQ(LiveSlots(), (std::vector<std::uint32_t>{1, 2, 3, 5, 7, 8, 9, 10}));
}

// Against the rule "each record removes every later record with its path", on random catalogues
// with deleted slots between.
TEST_F(MaintenanceTest, DuplicatesMatchTheEveryPairRuleOnRandomCatalogues) {
  // The fixed seed gives the same catalogues on every run. With 400 tunes on 150 paths, repeats
  // are certain to be frequent.
  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    std::vector<TuneSpec> tunes;
    for (int i = 0; i < 400; ++i) {
      const bool dead = rng() % 5 == 0;
      tunes.push_back(Tune("/p/" + std::to_string(rng() % 150), dead ? StatusDeleted : StatusLive));
    }
    CloseStore(kStoreToken);
    Make(tunes);
    std::set<std::string> seen;
    std::vector<std::uint32_t> want = {1};
    for (std::size_t i = 0; i < tunes.size(); ++i) {
      // A deleted slot neither survives nor claims its path, so a live tune that follows a deleted
      // one with the same path is still the first.
      if (tunes[i].status != StatusLive) continue;
      // Tune i lies in slot i + 2, after the blank record.
      if (seen.insert(tunes[i].path).second) want.push_back(static_cast<std::uint32_t>(i + 2));
    }
    RemoveDuplicates(kStoreToken);
    EXPECT_EQ(LiveSlots(), want) << "round " << round;
  }
}

TEST_F(MaintenanceTest, CopyRatingsTouchesTheTargetValueOnly) {
  Make({Tune("/m/a"), Tune("/m/b"), Tune("/m/c")});
  const MaintenanceResult r = CopyRatings(kStoreToken, 2, 5);
  EXPECT_EQ(r.changed, 3u);
  for (std::uint32_t slot : {2u, 3u, 4u}) {
    SCOPED_TRACE(slot);
    // User n's value is field 12 + 3(n - 1): user 2's field 15 into user 5's field 24.
    EXPECT_EQ(Number(slot, 24), 101u);
    EXPECT_EQ(Number(slot, 15), 101u);
    EXPECT_EQ(Number(slot, 16), 201u);
    EXPECT_EQ(Number(slot, 25), 204u);  // user 5's score stays
    // These indexes count from 0: 1 is the source user and 4 the target, both checked above, and
    // the rest of the sample must be untouched.
    for (std::uint32_t u : {0u, 2u, 3u, 5u, 9u}) EXPECT_EQ(Number(slot, ValueFieldOf(u)), 100 + u);
  }
}

TEST_F(MaintenanceTest, CopyRatingsWithoutTwoDifferentUsersChangesNothing) {
  Make({Tune("/m/a")});
  // The users count from 1 to 10 here, so the pairs are one user twice, one below the range and
  // one above it.
  for (auto [from, to] : {std::pair{3u, 3u}, {0u, 4u}, {4u, 11u}}) {
    EXPECT_EQ(CopyRatings(kStoreToken, from, to).changed, 0u);
  }
  for (std::uint32_t u = 0; u < kUserCount; ++u) EXPECT_EQ(Number(2, ValueFieldOf(u)), 100 + u);
}

TEST_F(MaintenanceTest, UpScoreWritesEveryTuneFirstAndLastIncluded) {
  Make({Tune("/m/a"), Tune("", StatusDeleted), Tune("/m/b"), Tune("/m/c")});
  // The first-run target value is 1000, so 2000 is written to user 1's value, field 12. The score
  // in field 13 and user 2's value in field 15 must stay.
  const MaintenanceResult r = UpScore(kStoreToken, 1, 2 * State().TargetValue);
  EXPECT_EQ(r.changed, 3u);
  for (std::uint32_t slot : {2u, 4u, 5u}) {
    EXPECT_EQ(Number(slot, 12), 2000u);
    EXPECT_EQ(Number(slot, 13), 200u);
    EXPECT_EQ(Number(slot, 15), 101u);
  }
  EXPECT_EQ(Number(1, 12), 0u);  // the blank record is not a tune
  EXPECT_EQ(Number(3, 12), 100u);
}

TEST_F(MaintenanceTest, ReDefaultStartsAtTheNthLiveRecord) {
  // Live: 1, 2, 4, 6.
  struct Case {
    std::uint32_t start;
    // The start counts live records, the blank one included, and is not a slot number: the third
    // live record is slot 4, so 3 rewrites slots 4 and 6. A start of 0 rewrites nothing.
    std::vector<std::uint32_t> rewritten;
  } const cases[] = {{3, {4, 6}}, {0, {}}, {4, {6}}, {1, {1, 2, 4, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    CloseStore(kStoreToken);
    Make({Tune("/m/a"), Tune("", StatusDeleted), Tune("/m/b"), Tune("", StatusDeleted),
          Tune("/m/c")});
    ReDefault(kStoreToken, c.start, 32);
    for (std::uint32_t slot : {1u, 2u, 4u, 6u}) {
      const bool rewritten = std::count(c.rewritten.begin(), c.rewritten.end(), slot) != 0;
      for (std::uint32_t u = 0; u < kUserCount; ++u) {
        // The blank record held zeros before the run, while a tune held 100 + u.
        const std::uint32_t before = slot == 1 ? 0 : 100 + u;
        EXPECT_EQ(Number(slot, ValueFieldOf(u)), rewritten ? 32 : before) << slot << " user " << u;
        EXPECT_EQ(Number(slot, CurrentFieldOf(u)), slot == 1 ? 0 : 200 + u);
      }
    }
  }
}

TEST(StartFromText, ReadsAnUnsignedNumberBoundedByTheLiveCount) {
  struct Case {
    const char* text;
    std::uint32_t want;
  } const cases[] = {{"0", 0},          {"3", 3},       {"50", 4},
                     {"abc", 0},        {"-3", 0},      {"", 0},
                     {" 2", 2},         {"2x", 2},      {"12345678901234567890", 4},
                     {"4294967296", 4}, {"\xff\xfe", 0}};
  // Anything above the live count gives that count, even where the number does not fit its type:
  // 4294967296 is 2^32, which would wrap to 0 in 32 bits, yet it must give 4. A minus sign gives 0
  // and not a huge unsigned number.
  for (const Case& c : cases) EXPECT_EQ(StartFromText(c.text, 4), c.want) << c.text;
  // This number does not fit 64 bits either.
  EXPECT_EQ(StartFromText("99999999999999999999", 65530), 65530u);
}

// ---- Remove Missing files

class RemoveMissingTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    music_ = dir_ + "/disk/Music";
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) Touch(music_ + "/Album/" + name);
    Touch(music_ + "/Other/d.mp3");
  }
  void MakeFour() {
    Make({Tune(music_ + "/Album/a.mp3"), Tune(music_ + "/Album/b.mp3"),
          Tune(music_ + "/Album/c.mp3"), Tune(music_ + "/Other/d.mp3")});
  }
  std::string music_;
};

TEST_F(RemoveMissingTest, AFileDeletedFromAPresentFolderLosesItsRecord) {
  MakeFour();
  fs::remove(music_ + "/Album/b.mp3");
  const MaintenanceResult r = RemoveMissing(kStoreToken);
  // The file b.mp3 had slot 3. Its neighbours a.mp3 and c.mp3 are still in the folder, which shows
  // that the folder itself is there and the absence is real.
  EXPECT_EQ(r.changed, 1u);
  EXPECT_EQ(r.kept, 0u);
  EXPECT_EQ(LiveSlots(), (std::vector<std::uint32_t>{1, 2, 4, 5}));
}

TEST_F(RemoveMissingTest, AnUnreachableFolderKeepsEveryRecord) {
  MakeFour();
  struct Case {
    const char* what;
    // The lambdas capture by reference and read dir_ and music_ when called, so they act on the
    // folder that the latest SetUp made.
    std::function<void()> breakIt;
  } const cases[] = {
      {"renamed parent", [&] { fs::rename(dir_ + "/disk", dir_ + "/disk-away"); }},
      // What an unmounted disk leaves: the mount point, empty.
      {"empty mount point",
       [&] {
         fs::remove_all(music_ + "/Album");
         fs::create_directories(music_ + "/Album");
         fs::remove_all(music_ + "/Other");
         fs::create_directories(music_ + "/Other");
       }},
      {"album folder gone", [&] { fs::remove_all(music_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an unbroken tree, so the fixture is taken down and set up again by hand; the
    // framework's own TearDown then clears the last one.
    TearDown();
    SetUp();
    MakeFour();
    c.breakIt();
    const MaintenanceResult r = RemoveMissing(kStoreToken);
    EXPECT_EQ(r.changed, 0u);
    EXPECT_EQ(r.kept, 4u);
    EXPECT_EQ(LiveSlots(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  }
}

TEST_F(RemoveMissingTest, AnUnreadableFolderKeepsItsRecords) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  MakeFour();
  fs::remove(music_ + "/Album/b.mp3");
  ::chmod((music_ + "/Album").c_str(), 0311);  // can pass through, cannot list
  MaintenanceResult r = RemoveMissing(kStoreToken);
  EXPECT_EQ(r.changed, 0u);
  // The files a.mp3 and c.mp3 can still be found by name, so only b.mp3 is in doubt. As the folder
  // cannot be listed, its absence proves nothing and the record is kept.
  EXPECT_EQ(r.kept, 1u);
  ::chmod((music_ + "/Album").c_str(), 0);  // cannot even pass through
  r = RemoveMissing(kStoreToken);
  EXPECT_EQ(r.changed, 0u);
  // Now none of the three Album files can be looked up, and all three records are kept; d.mp3 lies
  // in the other folder and is still found.
  EXPECT_EQ(r.kept, 3u);
  EXPECT_EQ(LiveSlots().size(), 5u);
}

TEST_F(RemoveMissingTest, DanglingLinksBlankRecordAndDryRunKeepTheirRecords) {
  fs::create_symlink(dir_ + "/nowhere.mp3", music_ + "/Album/link.mp3");
  Make({Tune(music_ + "/Album/link.mp3"), Tune(music_ + "/Album/gone.mp3"), Tune("relative.mp3")});
  // The dry run counts gone.mp3 as a removal but leaves all four records live. The dangling link
  // and the relative path are the two kept.
  MaintenanceResult r = RemoveMissing(kStoreToken, true);
  EXPECT_EQ(r.changed, 1u);
  EXPECT_EQ(r.kept, 2u);
  EXPECT_EQ(LiveSlots().size(), 4u);
  r = RemoveMissing(kStoreToken);
  EXPECT_EQ(r.changed, 1u);
  EXPECT_EQ(LiveSlots(), (std::vector<std::uint32_t>{1, 2, 4}));

  CloseStore(kStoreToken);
  Make({});
  r = RemoveMissing(kStoreToken);
  EXPECT_EQ(r.changed, 0u);
  // The blank record has no path and counts neither as missing nor as kept.
  EXPECT_EQ(r.kept, 0u);
  EXPECT_EQ(LiveSlots(), (std::vector<std::uint32_t>{1}));
}

// ---- Reload Song Data

// A file whose only tag is an ID3v1 tag at its end.
void WriteV1File(const std::string& path, const std::string& title, const std::string& artist) {
  // An ID3v1 tag is the last 128 bytes of a file: "TAG", then the title at 3, the artist at 33 and
  // the album at 63, with 30 bytes for each. Every replace swaps equal lengths, so the size stays
  // 128; a text must fit its 30 bytes.
  std::string tag(128, '\0');
  tag.replace(0, 3, "TAG");
  tag.replace(3, title.size(), title);
  tag.replace(33, artist.size(), artist);
  tag.replace(63, 5, "Disc1");
  std::ofstream out(path, std::ios::binary);
  out << std::string(2000, '\x55') << tag;
}

TEST_F(MaintenanceTest, ReloadWritesTheTagTextsAndKeepsRatingsAndUnreadableRecords) {
  WriteV1File(dir_ + "/one.mp3", "New Title", "New Artist");
  Make({Tune(dir_ + "/one.mp3"), Tune(dir_ + "/gone.mp3")});
  const MaintenanceResult r = ReloadAllSongData(kStoreToken);
  EXPECT_EQ(r.visited, 2u);
  EXPECT_EQ(r.changed, 1u);
  // A file that cannot be read is no failure of the run; its record is visited, not changed, and
  // keeps its old title.
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(Text(2, FieldName), "New Title");
  EXPECT_EQ(Text(2, FieldArtist), "New Artist");
  EXPECT_EQ(Text(2, FieldAlbum), "Disc1");
  EXPECT_EQ(Text(2, FieldPath), dir_ + "/one.mp3");
  EXPECT_EQ(Text(3, FieldName), "Title of " + dir_ + "/gone.mp3");
  for (std::uint32_t slot : {2u, 3u}) {
    for (std::uint32_t u = 0; u < kUserCount; ++u)
      EXPECT_EQ(Number(slot, ValueFieldOf(u)), 100 + u);
  }
}

// ---- Interrupted runs

// Kills a child running ReDefault over a large catalogue at several moments; afterwards every
// live record holds either all its old rating values or all new ones.
TEST_F(MaintenanceTest, AKilledRunLeavesEveryRecordWhole) {
  std::vector<TuneSpec> tunes;
  // Enough records that a pass takes a while and a kill can land in the middle of one.
  for (int i = 0; i < 20000; ++i) tunes.push_back(Tune("/m/" + std::to_string(i)));
  ASSERT_TRUE(testing::WriteCatalogue(cat_, tunes));
  std::uint32_t rewritten = 0;
  for (int delayUs : {2000, 8000, 20000, 50000}) {
    SCOPED_TRACE(delayUs);
    // The store is closed in the parent at this point, so the child opens its own and shares no
    // open store with it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (OpenStore(cat_.c_str(), 1) != kStoreToken) ::_exit(3);
      // Never returns, so the child cannot run on into the parent's checks. Each pass writes a
      // different number, 1000, then 2000 and so on, so a record torn between two passes shows as
      // well.
      for (std::uint32_t value = 1;; ++value) ReDefault(kStoreToken, 1, value * 1000);
    }
    ::usleep(static_cast<useconds_t>(delayUs));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit with 3 would mean that the child could not open the catalogue, and the kill would
    // have tested nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(OpenStore(cat_.c_str(), 0), kStoreToken);
    ASSERT_EQ(CountLive(kStoreToken), 20001u);
    std::uint32_t torn = 0;
    for (std::uint32_t slot = 2; slot <= 20001; ++slot) {
      const std::uint32_t first = Number(slot, ValueFieldOf(0));
      // Every tune starts with 100 for user 1, and the child writes thousands, so this one value
      // tells whether a record was ever rewritten. An old record must still read 100 + u
      // throughout; a rewritten one, say with 3000 first, must read 3000 for all users.
      const bool old = first == 100;
      if (!old) ++rewritten;
      for (std::uint32_t u = 1; u < kUserCount; ++u) {
        if (Number(slot, ValueFieldOf(u)) != (old ? 100 + u : first)) ++torn;
      }
    }
    EXPECT_EQ(torn, 0u);
    CloseStore(kStoreToken);
  }
  // Without a single rewritten record the torn count would be 0 whatever the store does. The
  // catalogue is not rebuilt between the kills, so the sum also counts records rewritten in
  // earlier runs.
  EXPECT_GT(rewritten, 0u) << "no run got under way before its kill";
}

}  // namespace
}  // namespace vantro
