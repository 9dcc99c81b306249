// The selection as a listener would judge it over a long evening: a 1,000-tune catalogue
// (100 artists, ratings 1 to 10 spread evenly) and many picks with the clock moving on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "selection/selection_state.h"
#include "selection/stages.h"
#include "tests/support/recording_fs.h"
#include "tests/support/selection_fixture.h"

namespace vantro {
namespace {

using testing::FieldOffset;
using testing::RecordingFileSystem;
using testing::SelectionTest;
using testing::Tune;
using testing::TuneSpec;

constexpr int kTunes = 1000;
constexpr int kArtists = 100;

// A small fixed generator, so that every run of the test sees the same evening.
struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

std::string PathOf(int i) { return "/music/t" + std::to_string(i) + ".mp3"; }

class ListenerTest : public SelectionTest {
 protected:
  // Tune i has rating (i % 10) + 1 for user 1 and the reverse for user 2; artist i / 10.
  void MakeCatalogue(bool randomPhase) {
    Lcg rng{7};
    std::vector<TuneSpec> tunes;
    for (int i = 0; i < kTunes; ++i) {
      TuneSpec t = Tune(PathOf(i), 0, 0, "Artist " + std::to_string(i / (kTunes / kArtists)));
      for (std::uint32_t u = 0; u < kUserCount; ++u) {
        const std::uint32_t rating = u == 1 ? 10 - (i % 10) : (i % 10) + 1;
        t.values[u] = ValueFromRating(rating);
        // A random starting score puts every tune at a random point of its cycle, so that the
        // share of picks measures the steady state rather than where all tunes began.
        t.scores[u] =
            randomPhase ? rng.Next() % (State().TargetValue + 1) : State().TargetValue.load();
      }
      tunes.push_back(t);
    }
    cat_ = UseCatalogue(tunes);
  }

  // One pick as the player makes it: the clock has moved on by about three ticks (build,
  // gather, post), and the pick becomes LastPosted. Returns the tune index, or -1.
  int Pick() {
    tick_ += 3000 + rng_.Next() % 64;
    platform_.SetTickCount(tick_);
    BuildFromCatalogue();
    if (State().NextStage != 2) return -1;
    const std::string path = Selected();
    SetLastPosted(path);
    return std::stoi(path.substr(8, path.size() - 12));
  }

  std::string cat_;
  std::uint32_t tick_ = 0x5A5A5;
  Lcg rng_{99};
};

// Probes of one tune per cycle under the score rule: from 0 (taken as 1) it gains its value at
// every probe while its score is at most the target, and the next probe makes it a candidate.
double ProbesPerPick(std::uint32_t value, std::uint32_t target) {
  return std::floor((target - 1.0) / value) + 2.0;
}

TEST_F(ListenerTest, HundredThousandPicksFollowTheScoreRule) {
  MakeCatalogue(true);
  // Every score write marks its tune as probed.
  RecordingFileSystem fs;
  fs.keep = false;
  fs.sync = false;  // a hundred thousand closes need not each wait for the disk
  std::vector<std::uint64_t> scoreOffsets(kTunes);
  for (int i = 0; i < kTunes; ++i) scoreOffsets[i] = FieldOffset(cat_, i + 2, FieldCurrent);
  const std::uint64_t first = scoreOffsets[0];
  std::vector<bool> probed(kTunes, false);
  fs.onWrite = [&](const testing::NumberWrite& w) {
    if (w.offset >= first && (w.offset - first) % kTuneStride == 0) {
      const std::uint64_t i = (w.offset - first) / kTuneStride;
      if (i < probed.size()) probed[i] = true;
    }
  };
  SetStoreFileSystem(&fs);

  constexpr int kPicks = 100000;
  std::vector<int> picksOf(kTunes, 0);
  int picks = 0;
  int failures = 0;
  while (picks < kPicks) {
    const int i = Pick();
    if (i < 0) {
      ++failures;
      ASSERT_LT(failures, kPicks / 10) << "too many failed builds";
      continue;
    }
    ++picksOf[i];
    ++picks;
  }
  SetStoreFileSystem(nullptr);

  int never = 0;
  for (int i = 0; i < kTunes; ++i) never += picksOf[i] == 0;
  EXPECT_EQ(never, 0) << "tunes never picked";
  int unprobed = 0;
  for (bool p : probed) unprobed += !p;
  EXPECT_EQ(unprobed, 0) << "tunes never probed";

  // Every tune is probed at about the same rate, so a tune's share of the picks is proportional
  // to 1 / ProbesPerPick of its value.
  std::array<double, 11> picksPerTune{};
  for (int i = 0; i < kTunes; ++i) picksPerTune[(i % 10) + 1] += picksOf[i] / 100.0;
  double weightSum = 0;
  for (std::uint32_t r = 1; r <= 10; ++r)
    weightSum += 1.0 / ProbesPerPick(ValueFromRating(r), 1000);
  for (std::uint32_t r = 1; r <= 10; ++r) {
    const double expected = kPicks / 100.0 / ProbesPerPick(ValueFromRating(r), 1000) / weightSum;
    std::printf("rating %2u: %9.2f picks per tune, expected %9.2f\n", r, picksPerTune[r], expected);
    // Rating 1 has about 131 picks in all, each tune's count a whole number at a random point
    // of its cycle: some 4 % of noise, and a few % more for uneven probing; the higher ratings
    // have hundreds to tens of thousands of picks and must agree more closely.
    EXPECT_NEAR(picksPerTune[r] / expected, 1.0, r == 1 ? 0.15 : 0.08) << "rating " << r;
  }
  const double ratio = picksPerTune[10] / picksPerTune[1];
  const double expectedRatio = ProbesPerPick(1, 1000) / ProbesPerPick(512, 1000);  // 1001 / 3
  std::printf("rating 10 : rating 1 = %.1f, expected %.1f; failed builds %d\n", ratio,
              expectedRatio, failures);
  EXPECT_NEAR(ratio / expectedRatio, 1.0, 0.15);
}

class ListenerMemoryTest : public ListenerTest {
 protected:
  void SetUp() override {
    ListenerTest::SetUp();
    fs_.keep = false;
    fs_.sync = false;
    MakeCatalogue(true);
    SetStoreFileSystem(&fs_);
  }
  void TearDown() override {
    SetStoreFileSystem(nullptr);
    ListenerTest::TearDown();
  }

  // The tune indexes of `n` successful picks.
  std::vector<int> Picks(int n) {
    std::vector<int> out;
    int failures = 0;
    while (static_cast<int>(out.size()) < n && failures < n) {
      const int i = Pick();
      if (i < 0) {
        ++failures;
      } else {
        out.push_back(i);
      }
    }
    return out;
  }

  RecordingFileSystem fs_;
};

TEST_F(ListenerMemoryTest, HistoryKeepsTheLastHundredPicksOut) {
  State().HistoryOn = 1;
  const std::vector<int> picks = Picks(5000);
  ASSERT_EQ(picks.size(), 5000u);
  std::deque<int> last;
  for (int i : picks) {
    ASSERT_EQ(std::count(last.begin(), last.end(), i), 0) << "tune " << i << " repeated";
    last.push_back(i);
    if (last.size() > 100) last.pop_front();
  }
}

TEST_F(ListenerMemoryTest, NoArtistRepeatKeepsTwentyArtistsApart) {
  State().NoArtistRepeat = 1;
  const std::vector<int> picks = Picks(5000);
  ASSERT_EQ(picks.size(), 5000u);
  std::deque<int> last;
  for (int i : picks) {
    const int artist = i / (kTunes / kArtists);
    ASSERT_EQ(std::count(last.begin(), last.end(), artist), 0) << "artist " << artist;
    last.push_back(artist);
    if (last.size() > 20) last.pop_front();
  }
}

TEST_F(ListenerMemoryTest, PatternTwelveAlternatesWhoseRatingsRule) {
  State().AltMode = 1;  // pattern "12"
  // Both users' ratings are spread evenly, user 2's the reverse of user 1's: a run that user 1
  // rules picks mostly what user 1 rates high, which user 2 rates low, and the other way round.
  std::map<std::uint32_t, std::array<int, 11>> byUser;  // ruling user -> picks per own rating
  std::uint32_t previous = 99;
  for (int run = 0; run < 4000; ++run) {
    const int i = Pick();
    const std::uint32_t user = State().CurrentUser;
    ASSERT_NE(user, previous) << "run " << run << " did not alternate";
    previous = user;
    if (i < 0) continue;
    const std::uint32_t own = user == 1 ? 10 - (i % 10) : (i % 10) + 1;
    byUser[user][own] += 1;
  }
  ASSERT_EQ(byUser.size(), 2u);
  // Under the score rule the ruling user's ratings 9 and 10 take about 70 % of the picks; were
  // the other user's ratings ruling, the same tunes would be its ratings 1 and 2, under 1 %.
  double weights[11] = {};
  double sum = 0;
  for (std::uint32_t r = 1; r <= 10; ++r)
    sum += weights[r] = 1.0 / ProbesPerPick(ValueFromRating(r), 1000);
  const double expected = (weights[9] + weights[10]) / sum;
  for (auto& [user, perRating] : byUser) {
    int total = 0;
    for (int n : perRating) total += n;
    ASSERT_GT(total, 1000);
    EXPECT_NEAR((perRating[9] + perRating[10]) * 1.0 / total, expected, 0.05)
        << "user " << user + 1;
  }
}

}  // namespace
}  // namespace vantro
