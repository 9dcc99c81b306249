// What the build stage leaves in the catalogue file: byte for byte the same whether the store
// keeps the file between runs or reads it afresh for each, and the same as the program has
// always left after the same picks (the digests below were taken from the program before it
// kept files between runs).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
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

using testing::RecordingFileSystem;
using testing::SelectionTest;
using testing::Tune;
using testing::TuneSpec;

std::uint64_t Fnv(const std::string& bytes, std::uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A catalogue long in use: every rating, scores all over their cycle, offensive words with high
// bits, deleted records, types the selection does not play, artists shared by several tunes.
std::vector<TuneSpec> WornCatalogue(std::uint32_t count) {
  static const char* const kTypes[] = {".mp3", ".wma", ".mid", ".xyz", ".wav", ".mp3"};
  std::vector<TuneSpec> tunes;
  for (std::uint32_t i = 0; i < count; ++i) {
    TuneSpec t =
        Tune("/music/a" + std::to_string(i % 180) + "/t" + std::to_string(i) + kTypes[i % 6], 0, 0,
             "Artist " + std::to_string(i % 180));
    for (std::uint32_t u = 0; u < kUserCount; ++u) {
      t.values[u] = i % 29 == 0 ? 0 : 1u << ((i * 7 + u * 3) % 10);
      t.scores[u] = (i * 131 + u * 17) % 1100;
    }
    t.offensive = i % 4 + (i % 11 == 0 ? 8 : 0);
    t.playCount = i % 5;
    if (i % 23 == 0) t.status = StatusDeleted;
    tunes.push_back(std::move(t));
  }
  return tunes;
}

struct Scenario {
  const char* name;
  std::uint32_t tunes;
  int runs;
  std::function<void()> settings;
  std::uint64_t fileDigest;   // of the catalogue after the runs
  std::uint64_t picksDigest;  // of the picks and failures, in order
};

void PrintTo(const Scenario& sc, std::ostream* os) { *os << sc.name; }

class CatalogueBytesTest : public SelectionTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  void TearDown() override {
    SetStoreFileSystem(nullptr);
    SelectionTest::TearDown();
  }

  // Runs the scenario's builds on a new copy of its catalogue; the digest of what they picked.
  std::uint64_t Run(const Scenario& sc, const std::string& name) {
    ResetSelectionState();
    SetFirstRunDefaults(State());
    State().SourceMode = kModeDataBase;
    SetLastPosted("Vantro.exe");
    sc.settings();
    UseCatalogue(WornCatalogue(sc.tunes), name);
    std::uint32_t tick = 987654321;
    std::string picks;
    for (int i = 0; i < sc.runs; ++i) {
      platform_.SetTickCount(tick);
      tick += 3000;
      BuildFromCatalogue();
      if (State().NextStage == 2) {
        picks += Selected() + "\n";
        SetLastPosted(Selected());
      } else {
        picks += "- " + StatusText() + "\n";
      }
    }
    // Whether the last run left the file kept for the next.
    OpenStore(State().SourcePath.data(), 1);
    resumed_ = DescribeStore().resumed;
    CloseStore(kStoreToken);
    return Fnv(picks);
  }
  bool resumed_ = false;
};

TEST_P(CatalogueBytesTest, RunsLeaveTheFileAsTheyAlwaysHave) {
  const Scenario& sc = GetParam();
  const std::uint64_t kept = Run(sc, "kept.tdx");
  const std::string keptBytes = Slurp(PathIn("kept.tdx"));
  EXPECT_TRUE(resumed_);

  // Through a seam that offers no stamp, so that every run opens and reads the file afresh.
  RecordingFileSystem fresh;
  fresh.keep = false;
  SetStoreFileSystem(&fresh);
  const std::uint64_t afresh = Run(sc, "fresh.tdx");
  SetStoreFileSystem(nullptr);
  const std::string freshBytes = Slurp(PathIn("fresh.tdx"));
  EXPECT_FALSE(resumed_);

  EXPECT_EQ(kept, afresh) << "the picks differ";
  EXPECT_TRUE(keptBytes == freshBytes) << "the files differ";
  EXPECT_EQ(kept, sc.picksDigest) << std::hex << kept;
  EXPECT_EQ(Fnv(keptBytes), sc.fileDigest) << std::hex << Fnv(keptBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CatalogueBytesTest,
    ::testing::Values(Scenario{"FirstRunSettings", 2500, 600, [] {}, 17687236078564325370ull,
                               13278251066772070426ull},
                      Scenario{"HistoryArtistsAndClean", 2500, 600,
                               [] {
                                 State().CurrentUser = 4;
                                 State().HistoryOn = 1;
                                 State().NoArtistRepeat = 1;
                                 State().OffensiveLimit = 1;
                               },
                               6750686733899438574ull, 12941866516366807910ull},
                      Scenario{"AltPatternAndMinRate", 2500, 600,
                               [] {
                                 State().AltMode = 10;
                                 SetText(State().UserPatterns[9], "1322");
                                 State().MinRate = 4;
                                 State().OffensiveLimit = 3;
                               },
                               11986581473870252717ull, 14950731162566343828ull},
                      // "All" takes the MIDI tunes in with their own box off; ".xyz" is no
                      // media, "All" or not.
                      Scenario{"TinyCatalogue", 8, 200,
                               [] {
                                 State().AllTypes = 1;
                                 State().TypeFlags[kTypeMid] = 0;
                               },
                               7923464519998856619ull, 3840771442611047273ull}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantro
