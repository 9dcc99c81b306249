#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "selection/selection_state.h"
#include "selection/stages.h"
#include "store/store.h"
#include "tests/support/recording_fs.h"
#include "tests/support/selection_fixture.h"

namespace vantro {
namespace {

using testing::FieldOffset;
using testing::ReadNumberAt;
using testing::RecordingFileSystem;
using testing::SelectionTest;
using testing::Tune;
using testing::TuneSpec;

class BuildTest : public SelectionTest {
 protected:
  void TearDown() override {
    SetStoreFileSystem(nullptr);
    SelectionTest::TearDown();
  }
  void Record() { SetStoreFileSystem(&fs_); }

  // Runs the build once more, as a later tick of the clock would.
  void Build() {
    tick_ += 3001;
    platform_.SetTickCount(tick_);
    BuildFromCatalogue();
  }

  // The paths of `runs` builds that picked something, each then counted as posted.
  std::vector<std::string> Picks(int runs) {
    std::vector<std::string> picks;
    for (int i = 0; i < runs; ++i) {
      Build();
      if (State().NextStage == 2) {
        picks.push_back(Selected());
        SetLastPosted(Selected());
      }
    }
    return picks;
  }

  RecordingFileSystem fs_;
  std::uint32_t tick_ = 12345;
};

TEST_F(BuildTest, RatingTenFromScoreZeroIsTakenOnItsThirdProbe) {
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 512, 0)});
  Record();
  Build();
  SetStoreFileSystem(nullptr);
  ASSERT_EQ(State().NextStage, 2u);
  EXPECT_EQ(Selected(), "/m/a.mp3");
  // The probes see 0 (taken as 1), then 513, then 1025, which is past the target.
  EXPECT_EQ(fs_.ValuesAt(FieldOffset(cat, 2, FieldCurrent)),
            (std::vector<std::uint32_t>{513, 1025, 0}));
  EXPECT_EQ(ReadNumberAt(cat, 2, FieldPlayCount), 1u);
  EXPECT_EQ(Selection().TuneHistory[0], 2u);
  EXPECT_EQ(State().CatalogueCount, 2u);  // the blank record counts
}

TEST_F(BuildTest, FreshlyImportedTuneNeedsTwoProbes) {
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 32, 1000)});
  Record();
  Build();
  SetStoreFileSystem(nullptr);
  ASSERT_EQ(State().NextStage, 2u);
  EXPECT_EQ(fs_.ValuesAt(FieldOffset(cat, 2, FieldCurrent)), (std::vector<std::uint32_t>{1032, 0}));
}

TEST_F(BuildTest, ValueZeroNeverComesAndKeepsScoreOne) {
  const std::string cat = UseCatalogue({Tune("/m/zero.mp3", 0, 0)});
  for (int i = 0; i < 5; ++i) {
    Build();
    EXPECT_EQ(State().NextStage, 10u);
    EXPECT_EQ(StatusText(), "Vantro Deep Building");
  }
  EXPECT_EQ(ReadNumberAt(cat, 2, FieldCurrent), 1u);
  EXPECT_EQ(ReadNumberAt(cat, 2, FieldPlayCount), 0u);
}

TEST_F(BuildTest, OnlyPlayableTuneEqualToLastPostedFailsDeepBuilding) {
  // More than ten records, so that the recent-probe memory works as in any large catalogue.
  std::vector<TuneSpec> tunes{Tune("/m/only.mp3", 512, 2000)};
  for (int i = 0; i < 12; ++i)
    tunes.push_back(Tune("/m/notes" + std::to_string(i) + ".txt", 512, 2000));
  const std::string cat = UseCatalogue(tunes);
  SetLastPosted("/m/only.mp3");
  for (int i = 0; i < 3; ++i) {
    Build();
    EXPECT_EQ(State().NextStage, 10u);
    EXPECT_EQ(StatusText(), "Vantro Deep Building");
    EXPECT_EQ(State().BusyFlag, 0u);
    EXPECT_EQ(State().StageBuilding, 0u);
  }
  // Refused before the score: nothing was written.
  EXPECT_EQ(ReadNumberAt(cat, 2, FieldCurrent), 2000u);
  SetLastPosted("Vantro.exe");
  Build();
  EXPECT_EQ(State().NextStage, 2u);
}

TEST_F(BuildTest, OnlyPlayableTuneEqualToLastPostedTakes102Probes) {
  // Three live records, so that no probe is skipped by the recent-probe memory and every probe
  // reads the path of the record it lands on exactly once: the path reads count the probes.
  const std::string cat =
      UseCatalogue({Tune("/m/only.mp3", 512, 2000), Tune("/m/notes.txt", 512, 2000)});
  SetLastPosted("/m/only.mp3");
  fs_.view = false;
  Record();
  // Ticks whose first position is not 0, so that also probe 0 lands on a record.
  for (const std::uint32_t tick : {40000u, 0x1C000u, 65535u, 0xABCDEF12u}) {
    fs_.reads.clear();
    fs_.writes.clear();
    platform_.SetTickCount(tick);
    BuildFromCatalogue();
    std::size_t probes = 0;
    for (std::uint32_t slot = 1; slot <= 3; ++slot)
      probes += fs_.ReadsAt(FieldOffset(cat, slot, FieldPath));
    EXPECT_EQ(probes, 102u) << "tick " << tick;
    EXPECT_EQ(StatusText(), "Vantro Deep Building");
    EXPECT_EQ(State().NextStage, 10u);
    EXPECT_TRUE(fs_.writes.empty());
  }
}

TEST_F(BuildTest, SmallCatalogueKeepsPlaying) {
  // Nine tunes and the blank record fill all ten recent positions after a few runs; the
  // catalogue must go on giving tunes all the same.
  std::vector<TuneSpec> tunes;
  for (int i = 0; i < 9; ++i) tunes.push_back(Tune("/m/t" + std::to_string(i) + ".mp3", 512, 0));
  UseCatalogue(tunes);
  const std::vector<std::string> picks = Picks(60);
  EXPECT_GE(picks.size(), 40u);
  EXPECT_EQ(std::set<std::string>(picks.begin(), picks.end()).size(), 9u);
}

struct OffensiveCase {
  std::uint32_t limit;
  std::set<std::string> allowed;
};

TEST_F(BuildTest, OffensiveLimit) {
  const OffensiveCase cases[] = {
      {0, {"/m/l0.mp3"}},
      {1, {"/m/l0.mp3", "/m/l1.mp3"}},
      {2, {"/m/l0.mp3", "/m/l1.mp3", "/m/l2.mp3"}},
      {3, {"/m/l0.mp3", "/m/l1.mp3", "/m/l2.mp3", "/m/l3.mp3", "/m/l7.mp3"}},
  };
  for (const OffensiveCase& c : cases) {
    ResetSelectionState();
    SetLastPosted("Vantro.exe");
    std::vector<TuneSpec> tunes;
    for (std::uint32_t word : {0u, 1u, 2u, 3u, 7u}) {
      TuneSpec t = Tune("/m/l" + std::to_string(word) + ".mp3", 512, 2000);
      t.offensive = word;  // 7 reads as level 3
      tunes.push_back(t);
    }
    const std::string cat = UseCatalogue(tunes);
    State().OffensiveLimit = c.limit;
    fs_.reads.clear();
    fs_.view = false;
    Record();
    const std::vector<std::string> picks = Picks(40);
    SetStoreFileSystem(nullptr);
    EXPECT_EQ(std::set<std::string>(picks.begin(), picks.end()), c.allowed) << "limit " << c.limit;
    // "Really Dirty" allows every level without reading one; the others read the level of
    // every media file they probe.
    std::size_t levelReads = 0;
    for (std::uint32_t slot = 1; slot <= 6; ++slot) {
      const std::size_t n = fs_.ReadsAt(FieldOffset(cat, slot, FieldOffensive));
      levelReads += n;
      if (c.limit != 3 && slot > 1) {
        EXPECT_GT(n, 0u) << "limit " << c.limit << " slot " << slot;
      }
    }
    if (c.limit == 3) {
      EXPECT_EQ(levelReads, 0u);
    }
  }
}

TEST_F(BuildTest, MinRateTenTakesOnlyRatingTen) {
  UseCatalogue({Tune("/m/r10.mp3", 512, 2000), Tune("/m/r9.mp3", 511, 2000),
                Tune("/m/r10b.mp3", 600, 2000)});
  State().MinRate = 10;
  const std::vector<std::string> picks = Picks(30);
  ASSERT_FALSE(picks.empty());
  EXPECT_EQ(std::set<std::string>(picks.begin(), picks.end()),
            (std::set<std::string>{"/m/r10.mp3", "/m/r10b.mp3"}));
}

TEST_F(BuildTest, HistoryOffStillWritesEntryZeroOnly) {
  UseCatalogue({Tune("/m/a.mp3", 512, 2000), Tune("/m/b.mp3", 512, 2000)});
  State().HistoryOn = 0;
  Picks(6);
  EXPECT_NE(Selection().TuneHistory[0], 0u);
  for (std::size_t i = 1; i < kHistoryCount; ++i) ASSERT_EQ(Selection().TuneHistory[i], 0u);
}

TEST_F(BuildTest, EmptyArtistRefusedWhileTheMemoryHasAFreeSlot) {
  TuneSpec anon = Tune("/m/anon.mp3", 512, 2000, "");
  const std::string cat = UseCatalogue({anon});
  State().NoArtistRepeat = 1;
  State().HistoryOn = 1;
  Record();
  Build();
  SetStoreFileSystem(nullptr);
  EXPECT_EQ(State().NextStage, 10u);
  // Refused as a candidate: its score fell back to 0 and it entered the history all the same.
  const std::vector<std::uint32_t> scores = fs_.ValuesAt(FieldOffset(cat, 2, FieldCurrent));
  ASSERT_FALSE(scores.empty());
  EXPECT_EQ(scores.front(), 0u);
  EXPECT_EQ(Selection().TuneHistory[0], 2u);
  EXPECT_EQ(ReadNumberAt(cat, 2, FieldPlayCount), 0u);
}

TEST_F(BuildTest, AltPatternStepsTheUserWhoseFieldsAreUsed) {
  // User 1 rates tune A only, user 2 tune B only: each run can take only its user's tune.
  TuneSpec a = Tune("/m/a.mp3", 0, 0);
  a.values[0] = 512;
  a.scores[0] = 2000;
  TuneSpec b = Tune("/m/b.mp3", 0, 0);
  b.values[1] = 512;
  b.scores[1] = 2000;
  UseCatalogue({a, b});
  State().AltMode = 2;  // pattern "122": users 2, 2, 1, ...
  std::vector<std::string> picks;
  std::vector<std::uint32_t> users;
  for (int i = 0; i < 3; ++i) {
    Build();
    users.push_back(State().CurrentUser + 1);
    picks.push_back(State().NextStage == 2 ? Selected() : "");
    SetLastPosted("Vantro.exe");
  }
  EXPECT_EQ(users, (std::vector<std::uint32_t>{2, 2, 1}));
  EXPECT_EQ(picks, (std::vector<std::string>{"/m/b.mp3", "/m/b.mp3", "/m/a.mp3"}));
}

TEST_F(BuildTest, PriorityAfterAProbeDropsThePickButKeepsItsWrites) {
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 512, 2000)});
  const std::uint64_t playCount = FieldOffset(cat, 2, FieldPlayCount);
  fs_.onWrite = [&](const testing::NumberWrite& w) {
    if (w.offset == playCount) State().PriorityFlag = 1;  // a user command arrives mid-probe
  };
  Record();
  Build();
  SetStoreFileSystem(nullptr);
  EXPECT_EQ(State().NextStage, 10u);
  EXPECT_EQ(StatusText(), "Tessidex busy...");
  EXPECT_EQ(Selected(), "");
  EXPECT_EQ(ReadNumberAt(cat, 2, FieldPlayCount), 1u);
  EXPECT_EQ(ReadNumberAt(cat, 2, FieldCurrent), 0u);
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(BuildTest, FailuresLeaveTheirTextAndAskForAnotherBuild) {
  struct Case {
    std::string source;
    const char* text;
  };
  const std::string empty = PathIn("empty.tdx");
  ASSERT_TRUE(testing::WriteCatalogue(empty, {}));
  // A catalogue whose only record (the blank one) is deleted has no live record.
  {
    std::fstream f(empty, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(kTuneRecordArea);
    f.put('\0').put('\0');
  }
  const Case cases[] = {
      {"", "No file selected"},
      {PathIn("missing.tdx"), "Cannot open list"},
      {empty, "Cannot open list"},
  };
  for (const Case& c : cases) {
    SetText(State().SourcePath, c.source.c_str());
    Build();
    EXPECT_EQ(State().NextStage, 10u) << c.text;
    EXPECT_EQ(StatusText(), c.text);
    EXPECT_EQ(State().BusyFlag, 0u);
    EXPECT_EQ(State().StageBuilding, 0u);
  }
}

TEST_F(BuildTest, DeletedRecordsAreNeitherCountedNorProbed) {
  std::vector<TuneSpec> tunes;
  for (int i = 0; i < 30; ++i) {
    TuneSpec t = Tune("/m/t" + std::to_string(i) + ".mp3", 512, 2000);
    if (i % 3 != 0) t.status = StatusDeleted;  // slots 3, 4, 6, 7, ... are deleted
    tunes.push_back(t);
  }
  UseCatalogue(tunes);
  State().HistoryOn = 1;
  const std::vector<std::string> picks = Picks(40);
  EXPECT_EQ(State().CatalogueCount, 11u);  // the blank record and ten live tunes
  ASSERT_FALSE(picks.empty());
  for (const std::string& p : picks) EXPECT_EQ(std::stoi(p.substr(4)) % 3, 0) << p;
  EXPECT_EQ(std::set<std::string>(picks.begin(), picks.end()).size(), 10u);
}

TEST_F(BuildTest, GuardRefusesWhileTheCatalogueIsTaken) {
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 512, 2000)});
  State().BusyFlag = 1;
  State().NextStage = 0;
  Build();
  EXPECT_EQ(State().NextStage, 10u);
  EXPECT_EQ(State().BusyFlag, 1u);
  EXPECT_EQ(ReadNumberAt(cat, 2, FieldCurrent), 2000u);
}

}  // namespace
}  // namespace vantro
