#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "selection/memories.h"
#include "selection/memory_file.h"
#include "selection/selection_state.h"
#include "selection/user_pattern.h"
#include "tests/support/selection_fixture.h"

namespace vantro {
namespace {

using testing::SelectionTest;

TEST_F(SelectionTest, RecentProbeRefusesARepeatAndSumsTheOthers) {
  EXPECT_EQ(CheckRecentProbe(7), 7u);
  EXPECT_EQ(CheckRecentProbe(9), 9u);
  EXPECT_EQ(Selection().ProbeSum, 7u);  // the entries as they stood
  EXPECT_EQ(CheckRecentProbe(7), 0u);   // probed lately
  EXPECT_EQ(Selection().ProbeSum, 9u);  // the matching entry adds nothing
  EXPECT_EQ(Selection().RecentProbes[0], 9u);
  EXPECT_EQ(CheckRecentProbe(0), 0u);  // position 0 is never recorded
  EXPECT_EQ(Selection().ProbeSum, 16u);
  EXPECT_EQ(Selection().RecentProbes[0], 9u);
  // Ten newer probes push 7 out, after which it may be probed again.
  for (std::uint32_t p = 100; p < 110; ++p) ASSERT_EQ(CheckRecentProbe(p), p);
  EXPECT_EQ(CheckRecentProbe(7), 7u);
  EXPECT_EQ(Selection().RecentProbes[1], 109u);
}

TEST_F(SelectionTest, HistoryOffWritesEntryZeroOnly) {
  State().HistoryOn = 0;
  Selection().TuneHistory[1] = 55;
  EXPECT_EQ(CheckHistory(3, 1000), 0u);
  EXPECT_EQ(CheckHistory(3, 1000), 0u);
  EXPECT_EQ(CheckHistory(4, 1000), 0u);
  EXPECT_EQ(Selection().TuneHistory[0], 4u);
  EXPECT_EQ(Selection().TuneHistory[1], 55u);
  for (std::size_t i = 2; i < kHistoryCount; ++i) EXPECT_EQ(Selection().TuneHistory[i], 0u);
}

TEST_F(SelectionTest, HistoryOnRefusesTheLastHundred) {
  State().HistoryOn = 1;
  for (std::uint32_t key = 1; key <= 100; ++key) ASSERT_EQ(CheckHistory(key, 1000), 0u);
  EXPECT_EQ(CheckHistory(1, 1000), 1u);    // the oldest of the hundred
  EXPECT_EQ(CheckHistory(100, 1000), 1u);  // the newest
  EXPECT_EQ(CheckHistory(101, 1000), 0u);  // pushes 1 out
  EXPECT_EQ(CheckHistory(1, 1000), 0u);
  EXPECT_EQ(Selection().TuneHistory[0], 1u);
}

TEST_F(SelectionTest, HistoryRefusesOnlyWithinHalfThePopulation) {
  State().HistoryOn = 1;
  struct Case {
    std::uint32_t population, window;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{14, 7}, Case{15, 7},
                       Case{199, 99}, Case{200, 100}, Case{65530, 100}}) {
    SCOPED_TRACE(c.population);
    EXPECT_EQ(HistoryWindow(c.population), c.window);
    Selection().TuneHistory.fill(0);
    // Keys 1..window+1, newest last: the oldest has just left the window, the others are in it.
    for (std::uint32_t key = 1; key <= c.window + 1; ++key) {
      ASSERT_EQ(CheckHistory(key, c.population), 0u);
    }
    EXPECT_EQ(CheckHistory(c.window + 1, c.population), 1u);         // the newest
    if (c.window > 1) {
      EXPECT_EQ(CheckHistory(2, c.population), 1u);  // the oldest still in
    }
    EXPECT_EQ(CheckHistory(1, c.population), 0u);  // beyond the window: taken again
    EXPECT_EQ(Selection().TuneHistory[0], 1u);
    // The entries are kept all the same: a larger population refuses it again.
    if (c.window + 1 < kHistoryCount) {
      EXPECT_EQ(Selection().TuneHistory[c.window + 1], 1u);
    }
  }
}

TEST_F(SelectionTest, HistoryOfFourteenTunesNeverRefusesThemAll) {
  State().HistoryOn = 1;
  // Drawing the keys in turn, each is refused at most while seven others are newer; a whole
  // round of draws always takes something.
  std::uint32_t taken = 0;
  for (int round = 0; round < 50; ++round) {
    std::uint32_t takenThisRound = 0;
    for (std::uint32_t key = 0; key < 14; ++key) {
      if (CheckHistory((key * 5 + round) % 14, 14) == 0) takenThisRound += 1;
    }
    ASSERT_GT(takenThisRound, 0u) << "round " << round;
    taken += takenThisRound;
  }
  EXPECT_GT(taken, 14u * 2);
}

TEST_F(SelectionTest, ArtistMemoryKeepsTwentyAndCountsTheEmptyName) {
  State().NoArtistRepeat = 0;
  EXPECT_EQ(CheckArtist("Same"), 1u);
  EXPECT_EQ(CheckArtist("Same"), 1u);  // off: nothing recorded
  State().NoArtistRepeat = 1;
  // A free slot holds the empty text, so an empty artist is refused while one is free.
  EXPECT_EQ(CheckArtist(""), 0u);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(CheckArtist("A" + std::to_string(i)), 1u);
  EXPECT_EQ(CheckArtist("A0"), 0u);
  EXPECT_EQ(CheckArtist("a19"), 1u);  // case matters
  EXPECT_EQ(CheckArtist("A0"), 1u);   // pushed out by "a19"
  EXPECT_EQ(CheckArtist(""), 1u);     // no free slot any more: the empty name is a name
  EXPECT_EQ(CheckArtist(""), 0u);
}

struct PatternCase {
  const char* pattern;
  std::vector<std::uint32_t> users;  // as shown, 1..10, for successive steps from a fresh start
};

TEST_F(SelectionTest, UserPatternWalk) {
  const PatternCase cases[] = {
      {"122", {2, 2, 1, 2, 2, 1, 2}},
      {"12", {2, 1, 2, 1}},
      {"0", {10, 10, 10}},
      {"", {1, 1}},
      {"A", {1, 1}},
      {"1:9", {10, 9, 1, 10}},
  };
  auto& w = MakeWindow();
  for (const PatternCase& c : cases) {
    ResetSelectionState();
    State().AltMode = 3;
    SetText(State().UserPatterns[2], c.pattern);
    for (std::size_t i = 0; i < c.users.size(); ++i) {
      AdvanceUserPattern();
      EXPECT_EQ(State().CurrentUser + 1, c.users[i])
          << "pattern \"" << c.pattern << "\" step " << i;
      EXPECT_EQ(w.Find(ids::kUserCombo)->selection, static_cast<int>(State().CurrentUser));
    }
  }
}

TEST_F(SelectionTest, PatternPositionIsNeverReset) {
  State().AltMode = 1;
  SetText(State().UserPatterns[0], "123");
  StepUserPattern();
  StepUserPattern();
  EXPECT_EQ(PatternPos(), 2u);
  State().AltMode = 2;  // a new pattern continues from the same counter
  SetText(State().UserPatterns[1], "4567");
  StepUserPattern();
  EXPECT_EQ(PatternPos(), 3u);
  EXPECT_EQ(State().CurrentUser + 1, 7u);
}

// The memories come back whole from their file, and a file that is not whole and undamaged
// leaves today's empty memories.
TEST_F(SelectionTest, MemoriesSurviveTheirFileAndDamageLeavesThemEmpty) {
  SelectionState& sel = Selection();
  for (std::uint32_t i = 0; i < kHistoryCount; ++i) sel.TuneHistory[i] = 1000 + i;
  for (std::uint32_t i = 0; i < kRecentProbeCount; ++i) sel.RecentProbes[i] = 7 * i + 1;
  sel.ProbeSum = 4321;
  sel.PatternPos = 17;
  SetText(sel.SelectedPath, "not kept");
  State().BackHistory[0] = 42;
  State().BackHistory[9] = 43;
  for (std::size_t i = 0; i < kArtistCount; ++i) {
    const std::string a = "Artist " + std::to_string(i) + std::string(80, 'x');
    std::copy_n(a.data(), kArtistSize - 1, sel.ArtistMemory[i].data());
  }
  const std::vector<std::uint8_t> bytes = EncodeMemories();
  const auto historyBefore = sel.TuneHistory;
  const auto probesBefore = sel.RecentProbes;
  const auto artistsBefore = sel.ArtistMemory;
  const auto backBefore = State().BackHistory;

  auto damaged = [&](const char* what) -> std::vector<std::uint8_t> {
    std::vector<std::uint8_t> b = bytes;
    const std::string w = what;
    if (w == "empty") b.clear();
    if (w == "short") b.resize(b.size() - 1);
    if (w == "long") b.push_back(0);
    if (w == "flipped") b[b.size() / 2] ^= 0x20;
    if (w == "magic") b[0] = 'X';
    return b;
  };
  for (const char* what : {"empty", "short", "long", "flipped", "magic"}) {
    ResetSelectionState();
    State().BackHistory = {};
    EXPECT_FALSE(DecodeMemories(damaged(what))) << what;
    EXPECT_EQ(Selection().TuneHistory[0], 0u) << what;
    EXPECT_EQ(Selection().ArtistMemory[0][0], '\0') << what;
    EXPECT_EQ(State().BackHistory[0], 0u) << what;
  }

  ResetSelectionState();
  ASSERT_TRUE(DecodeMemories(bytes));
  EXPECT_EQ(sel.TuneHistory, historyBefore);
  EXPECT_EQ(sel.RecentProbes, probesBefore);
  EXPECT_EQ(sel.ProbeSum, 4321u);
  EXPECT_EQ(sel.PatternPos.load(), 17u);
  EXPECT_EQ(sel.ArtistMemory, artistsBefore);
  EXPECT_EQ(sel.ArtistMemory[3][kArtistSize - 1], '\0');
  EXPECT_EQ(State().BackHistory, backBefore);
  EXPECT_EQ(sel.SelectedPath[0], '\0');  // only the memories travel

  const std::string path = PathIn("dVantro.mem");
  ASSERT_TRUE(SaveMemories(path));
  ResetSelectionState();
  EXPECT_TRUE(LoadMemories(path));
  EXPECT_EQ(sel.TuneHistory, historyBefore);
  ResetSelectionState();
  EXPECT_FALSE(LoadMemories(PathIn("missing.mem")));
  EXPECT_EQ(sel.TuneHistory[5], 0u);
}

}  // namespace
}  // namespace vantro
