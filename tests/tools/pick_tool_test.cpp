// The "tessidex pick" subcommand, run as a listener would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/statistics.h"
#include "catalogue/tune_schema.h"
#include "core/settings.h"
#include "selection/play_share.h"
#include "selection/selection_state.h"
#include "selection/stages.h"
#include "tests/support/selection_fixture.h"

namespace vantro {
namespace {

using testing::ReadNumberAt;
using testing::SelectionTest;
using testing::Tune;
using testing::TuneSpec;

struct ToolRun {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Split(const std::string& out, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t e; (e = out.find(end, at)) != std::string::npos; at = e + end.size()) {
    lines.push_back(out.substr(at, e - at));
  }
  EXPECT_EQ(at, out.size()) << "every line ends in the line end";
  return lines;
}

std::vector<std::string> Lines(const std::string& out) { return Split(out, "\r\n"); }

class PickToolTest : public SelectionTest {
 protected:
  ToolRun Tool(const std::string& args) { return ToolCommand("pick", args); }

  ToolRun ToolCommand(const std::string& command, const std::string& args) {
    const std::string out = PathIn("out"), err = PathIn("err");
    const std::string cmd =
        std::string(TESSIDEX_PATH) + " " + command + " " + args + " >'" + out + "' 2>'" + err + "'";
    ToolRun r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }

  // The picks the player's build stage makes on the catalogue at path, run here with the clock
  // the tool is given and moved on by a DataBase cycle (three ticks) per pick, each pick then
  // posted.
  std::vector<std::string> BuildHere(const std::string& path, std::uint32_t clock, int count) {
    SetText(State().SourcePath, path.c_str());
    std::vector<std::string> picks;
    for (int i = 0; i < count; ++i, clock += 3000) {
      platform_.SetTickCount(clock);
      BuildFromCatalogue();
      if (State().NextStage == 2) {
        picks.push_back(Selected());
        SetLastPosted(Selected());
      }
    }
    return picks;
  }
};

TEST_F(PickToolTest, PicksThePicksAndWritesTheirPlayCounts) {
  std::vector<TuneSpec> tunes;
  for (int i = 0; i < 60; ++i) {
    TuneSpec t = Tune("/m/t" + std::to_string(i) + ".mp3", 0, 0, "A" + std::to_string(i % 50));
    t.values[2] = i < 50 ? 512 : 0;  // user 3 likes the first fifty only
    t.offensive = i == 0 ? 2 : 0;
    tunes.push_back(t);
  }
  const std::string cat = UseCatalogue(tunes);
  const ToolRun run = Tool(cat + " --count 30 --user 3 --history --no-artist-repeat --offensive 1");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> picks = Lines(run.out);
  ASSERT_GE(picks.size(), 25u);
  std::uint32_t plays = 0;
  for (int i = 0; i < 60; ++i) plays += ReadNumberAt(cat, i + 2, FieldPlayCount);
  EXPECT_EQ(plays, picks.size());
  for (std::size_t i = 0; i < picks.size(); ++i) {
    const int n = std::stoi(picks[i].substr(4));
    EXPECT_LT(n, 50) << picks[i];
    EXPECT_NE(n, 0) << "level 2 is above the limit";
  }
  EXPECT_EQ(std::set<std::string>(picks.begin(), picks.end()).size(), picks.size());
}

// The tool leaves the catalogue byte for byte as the player's build stage leaves a copy of it
// given the same clock: every probed score and every play count written back.
TEST_F(PickToolTest, WritesBackExactlyAsThePlayersBuild) {
  struct Case {
    std::string args;
    std::function<void()> asThePlayerIsSet;
  };
  const Case cases[] = {
      {"--user 2 --history --no-artist-repeat",
       [] {
         State().CurrentUser = 1;
         State().HistoryOn = 1;
         State().NoArtistRepeat = 1;
       }},
      {"--alt 1322 --offensive 3 --min-rate 4",
       [] {
         State().AltMode = 10;
         SetText(State().UserPatterns[9], "1322");
         State().OffensiveLimit = 3;
         State().MinRate = 4;
       }},
  };
  std::vector<TuneSpec> tunes;
  for (std::uint32_t i = 0; i < 80; ++i) {
    TuneSpec t =
        Tune("/m/t" + std::to_string(i) + ".mp3", 0, (i * 37) % 1100, "A" + std::to_string(i % 25));
    for (std::uint32_t u = 0; u < kUserCount; ++u) t.values[u] = 1u << ((i + 3 * u) % 10);
    t.offensive = i % 4;
    tunes.push_back(t);
  }
  constexpr std::uint32_t kClock = 987654321;
  constexpr int kCount = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ResetSelectionState();
    SetFirstRunDefaults(State());
    State().SourceMode = kModeDataBase;
    SetLastPosted("Vantro.exe");
    const std::string tool = PathIn("tool.tdx"), here = PathIn("here.tdx");
    ASSERT_TRUE(testing::WriteCatalogue(tool, tunes));
    const std::string before = Slurp(tool);
    std::filesystem::copy_file(tool, here, std::filesystem::copy_options::overwrite_existing);

    const ToolRun run = Tool(tool + " --count " + std::to_string(kCount) + " --clock " +
                             std::to_string(kClock) + " " + c.args);
    c.asThePlayerIsSet();
    const std::vector<std::string> expected = BuildHere(here, kClock, kCount);
    ASSERT_GE(expected.size(), 10u);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), expected);
    const std::string after = Slurp(tool);
    EXPECT_NE(after, before);
    EXPECT_TRUE(after == Slurp(here)) << "the catalogues differ";
  }
}

// --explain adds one comment line per probe and changes nothing else: the same picks, the same
// catalogue byte for byte, and totals that add up to the lines printed.
TEST_F(PickToolTest, ExplainSaysWhatEveryProbeDid) {
  std::vector<TuneSpec> tunes;
  for (std::uint32_t i = 0; i < 40; ++i) {
    // Every kind of refusal: text files, naughty tunes, low ratings, shared artists.
    const std::string ext = i % 9 == 0 ? ".txt" : ".mp3";
    TuneSpec t = Tune("/m/t" + std::to_string(i) + ext, i % 7 == 0 ? 1 : 256, (i * 53) % 1400,
                      "A" + std::to_string(i % 15));
    t.offensive = i % 5 == 0 ? 2 : 0;
    tunes.push_back(t);
  }
  const std::string cat = UseCatalogue(tunes);
  const std::string copy = PathIn("copy.tdx");
  std::filesystem::copy_file(cat, copy);
  const std::string args = " --count 60 --clock 31337 --history --no-artist-repeat --min-rate 2";
  const ToolRun plain = Tool(copy + args);
  const ToolRun run = Tool(cat + args + " --explain");
  ASSERT_EQ(run.status, plain.status) << run.err;
  EXPECT_EQ(run.err, plain.err);
  EXPECT_TRUE(Slurp(cat) == Slurp(copy)) << "the catalogues differ";

  std::vector<std::string> paths, probes, ends, totals;
  for (const std::string& line : Lines(run.out)) {
    if (line.rfind("#probe ", 0) == 0) {
      probes.push_back(line);
    } else if (line.rfind("#run ", 0) == 0 && line.find(": ") != std::string::npos) {
      ends.push_back(line);
    } else if (line.rfind("#totals: ", 0) == 0 || line.rfind("#refused: ", 0) == 0) {
      totals.push_back(line);
    } else if (line[0] != '#') {
      paths.push_back(line);
    }
  }
  EXPECT_EQ(paths, Lines(plain.out));
  ASSERT_GE(paths.size(), 10u);
  EXPECT_EQ(ends.size(), 60u);
  ASSERT_EQ(totals.size(), 2u);

  // What each kind of probe line says, counted from the lines themselves.
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"recent probe", ": refused, recent probe"},
      {"no record", ": refused, no record"},
      {"type off", ": refused, type off"},
      {"last posted", ": refused, last posted"},
      {"offensive level", ": refused, offensive level"},
      {"below MinRate", ": refused, below MinRate"},
      {"in the history", ": candidate refused, in the history, score "},
      {"artist repeated", ": candidate refused, artist repeated, score "},
  };
  std::map<std::string, std::uint64_t> counted;
  std::uint64_t looked = 0, taken = 0;
  for (const std::string& line : probes) {
    int matched = 0;
    for (const auto& [kind, text] : kinds) {
      if (line.find(text) != std::string::npos) ++counted[kind], ++matched;
    }
    if (line.find(": looked at, score ") != std::string::npos) ++looked, ++matched;
    if (line.find(": taken, score ") != std::string::npos) ++taken, ++matched;
    EXPECT_EQ(matched, 1) << line;
  }
  std::uint64_t refused = 0;
  std::string refusedLine = "#refused: ";
  for (const auto& [kind, text] : kinds) {
    refused += counted[kind];
    refusedLine +=
        (refusedLine.size() > 10 ? ", " : "") + kind + " " + std::to_string(counted[kind]);
    if (kind != "no record" && kind != "last posted") {
      EXPECT_GT(counted[kind], 0u) << kind << " is exercised";
    }
  }
  EXPECT_EQ(totals[1], refusedLine);
  EXPECT_EQ(totals[0], "#totals: runs 60, probes " + std::to_string(probes.size()) + ", refused " +
                           std::to_string(refused) + ", looked at " + std::to_string(looked) +
                           ", taken " + std::to_string(taken) + ", picked " +
                           std::to_string(paths.size()) + ", dropped 0");
  EXPECT_EQ(probes.size(), refused + looked + taken);
  EXPECT_EQ(taken, paths.size());

  // A run's end names the probe that took its tune, and that probe line names the tune.
  std::size_t pick = 0;
  for (std::size_t i = 0, probe = 0; i < ends.size(); ++i) {
    const std::string& end = ends[i];
    const std::size_t by = end.find(": the tune taken by probe ");
    if (by == std::string::npos) {
      EXPECT_NE(end.find(": failed, "), std::string::npos) << end;
      continue;
    }
    const std::string k = end.substr(by + 26);
    for (; probe < probes.size(); ++probe) {
      if (probes[probe].find(": taken, ") != std::string::npos) break;
    }
    ASSERT_LT(probe, probes.size());
    EXPECT_EQ(probes[probe].rfind("#probe " + k + " position ", 0), 0u) << probes[probe];
    EXPECT_NE(probes[probe].find(" " + paths[pick] + ": taken"), std::string::npos);
    ++pick, ++probe;
  }
  EXPECT_EQ(pick, paths.size());
}

// A run that fails says why, and a tune taken by the probe after which the run gives up is
// counted as dropped, not picked.
TEST_F(PickToolTest, ExplainTellsWhyARunFails) {
  const std::string cat = UseCatalogue({Tune("/m/one.mp3", 512, 2000)}, "one.tdx");
  const ToolRun run = Tool(cat + " --count 2 --clock 7 --explain");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "/m/one.mp3"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#run 2 user 1: failed, Vantro Deep Building"),
            lines.end());
  // 102 probes in the failed run, each finding the one tune posted last (or the blank record).
  std::size_t lastPosted = 0;
  for (const std::string& l : lines) {
    lastPosted += l.find("/m/one.mp3: refused, last posted") != std::string::npos;
  }
  EXPECT_GT(lastPosted, 0u);
  EXPECT_NE(lines[lines.size() - 2].find(", picked 1, dropped 0"), std::string::npos)
      << lines[lines.size() - 2];
}

TEST_F(PickToolTest, AltPatternTakesTurns) {
  // User 1 rates tune A only, user 2 tune B only, user 10 tune C only.
  std::vector<TuneSpec> tunes;
  for (const std::uint32_t user : {0u, 1u, 9u}) {
    TuneSpec t =
        Tune(std::string("/m/") + static_cast<char>('a' + std::min(user, 2u)) + ".mp3", 0, 0);
    t.values[user] = 512;
    t.scores[user] = 2000;
    tunes.push_back(t);
  }
  const std::string cat = UseCatalogue(tunes);
  // The walk starts at the pattern's second character: users 2, 1, 2, 1, ...
  ToolRun run = Tool(cat + " --alt 12 --count 6 --clock 5000");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"/m/b.mp3", "/m/a.mp3", "/m/b.mp3",
                                                      "/m/a.mp3", "/m/b.mp3", "/m/a.mp3"}));
  // "0" is user 10, who rates one tune; LastPosted keeps it from coming twice running.
  run = Tool(cat + " --alt 0 --count 3 --clock 5000");
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"/m/c.mp3"}));
}

TEST_F(PickToolTest, MinRateKeepsLowerRatingsOut) {
  std::vector<TuneSpec> tunes;
  for (int i = 0; i < 20; ++i) {
    // Candidates at their first probe: rating 10 for the even ones, 9 for the odd ones.
    tunes.push_back(Tune("/m/t" + std::to_string(i) + ".mp3", i % 2 == 0 ? 512 : 256, 2000));
  }
  const std::string cat = UseCatalogue(tunes);
  const std::string copy = PathIn("copy.tdx");
  std::filesystem::copy_file(cat, copy);
  ToolRun run = Tool(cat + " --min-rate 10 --count 15 --clock 5000");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> picks = Lines(run.out);
  ASSERT_GE(picks.size(), 10u);
  for (const std::string& p : picks) EXPECT_EQ(std::stoi(p.substr(4)) % 2, 0) << p;
  // Without the option the rating-9 tunes come too.
  run = Tool(copy + " --count 15 --clock 5000");
  picks = Lines(run.out);
  bool odd = false;
  for (const std::string& p : picks) odd = odd || std::stoi(p.substr(4)) % 2 == 1;
  EXPECT_TRUE(odd);
}

TEST_F(PickToolTest, SettingsFileGivesUserAndFilters) {
  // Tune A: rated by user 5 only, offensive level 3. Tune B: rated by user 1 only, clean.
  TuneSpec a = Tune("/m/a.mp3", 0, 0);
  a.values[4] = 512;
  a.scores[4] = 2000;
  a.offensive = 3;
  TuneSpec b = Tune("/m/b.mp3", 0, 0);
  b.values[0] = 512;
  b.scores[0] = 2000;
  const std::string cat = UseCatalogue({a, b});

  SettingsRecord record;
  SetFirstRunDefaults(record);
  record.CurrentUser = 4;
  record.OffensiveLimit = 3;
  const std::string settings = PathIn("dVantro.dat");
  ASSERT_TRUE(WriteSettingsFile(settings, record));
  ToolRun run = Tool(cat + " --settings " + settings);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"/m/a.mp3"}));
  EXPECT_EQ(ReadNumberAt(cat, 2, FieldPlayCount), 1u);

  // Without the file: a first run's settings, user 1 and "Clean".
  run = Tool(cat);
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"/m/b.mp3"}));

  // The command-line options win over the file.
  run = Tool(cat + " --settings " + settings + " --user 1");
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"/m/b.mp3"}));

  std::ofstream(PathIn("junk.dat"), std::ios::binary) << "not settings at all";
  run = Tool(cat + " --settings " + PathIn("junk.dat"));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("not a settings file"), std::string::npos) << run.err;
}

TEST_F(PickToolTest, FailedRunsPrintTheirStatusText) {
  // Nothing playable: every run fails, and the tool says so in its exit status.
  std::string cat = UseCatalogue({Tune("/m/zero.mp3", 0, 0)}, "zero.tdx");
  ToolRun run = Tool(cat + " --count 3");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(Split(run.err, "\n"),
            std::vector<std::string>(3, "tessidex pick: Vantro Deep Building"));

  // One tune: the first run picks it, the next two find it LastPosted. A list was made.
  cat = UseCatalogue({Tune("/m/one.mp3", 512, 2000)}, "one.tdx");
  run = Tool(cat + " --count 3");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"/m/one.mp3"}));
  EXPECT_EQ(Split(run.err, "\n"),
            std::vector<std::string>(2, "tessidex pick: Vantro Deep Building"));
}

TEST_F(PickToolTest, ReportsBadUseAndMissingFiles) {
  EXPECT_EQ(Tool(PathIn("missing.tdx")).status, 1);
  EXPECT_EQ(Tool("").status, 2);
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 512, 0)});
  for (const char* bad : {" --user 11", " --user 0", " --count 0", " --offensive 4",
                          " --min-rate 11", " --alt", " --clock x", " --frobnicate"}) {
    const ToolRun run = Tool(cat + bad);
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_FALSE(run.err.empty()) << bad;
  }
  EXPECT_EQ(Tool(cat + " --settings " + PathIn("missing.dat")).status, 1);
  EXPECT_EQ(ReadNumberAt(cat, 2, FieldCurrent), 0u) << "a refused command changes nothing";
}

// What "tessidex stats" promises each rating is what the picks give it: over 20,000 picks of a
// catalogue of 2,000 tunes rated 1 to 10, every rating with at least 5 % of the plays gets its
// share within a tenth of what the table says.
TEST_F(PickToolTest, StatsSharesAreTheSharesThePicksGive) {
  std::vector<TuneSpec> tunes;
  std::map<std::string, int> ratingOf;
  for (int i = 0; i < 2000; ++i) {
    const int rating = 1 + i % 10;
    TuneSpec t = Tune("/m/t" + std::to_string(i) + ".mp3", 0);
    t.values[0] = State().RatingValues[rating - 1];
    ratingOf[t.path] = rating;
    tunes.push_back(t);
  }
  const std::string cat = UseCatalogue(tunes);
  const ToolRun stats = ToolCommand("stats", cat + " --csv");
  ASSERT_EQ(stats.status, 0) << stats.err;
  std::vector<std::string> rows = Split(stats.out, "\n");
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0], "rating,tunes,value,share,every");
  std::map<int, double> promised;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    int rating = 0, count = 0, value = 0;
    double share = 0, every = 0;
    ASSERT_EQ(
        std::sscanf(rows[r].c_str(), "%d,%d,%d,%lf,%lf", &rating, &count, &value, &share, &every),
        5)
        << rows[r];
    EXPECT_EQ(count, rating == 0 ? 0 : 200) << rows[r];
    promised[rating] = share;
  }

  const ToolRun run = Tool(cat + " --count 20000 --clock 4242");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> picks = Lines(run.out);
  ASSERT_GT(picks.size(), 19000u);  // a run may end in "Deep Building"
  std::map<int, double> seen;
  for (const std::string& p : picks) seen[ratingOf.at(p)] += 1.0 / picks.size();
  int checked = 0;
  for (const auto& [rating, share] : promised) {
    if (share < 0.05) continue;
    ++checked;
    EXPECT_NEAR(seen[rating], share, share * 0.10) << "rating " << rating;
  }
  EXPECT_GE(checked, 4);
}

// The table counts every live tune by its rating, gives the filtered and the unrated none of the
// plays, and leaves the blank record out.
TEST_F(PickToolTest, StatsTableFollowsTheFilters) {
  std::vector<TuneSpec> tunes = {Tune("/m/a.mp3", 512), Tune("/m/b.mp3", 512), Tune("/m/c.mp3", 0),
                                 Tune("/m/d.mp3", 512), Tune("/m/e.txt", 1)};
  tunes[3].offensive = 2;  // above "Clean"
  tunes[0].playCount = 7;
  const std::string cat = UseCatalogue(tunes);
  const ToolRun run = ToolCommand("stats", cat + " --csv");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = Split(run.out, "\n");
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[1], "0,1,0,0.000000,0.0");      // the unrated tune; the blank record is no tune
  EXPECT_EQ(rows[2], "1,1,1,0.000000,0.0");      // a text file is no tune the player plays
  EXPECT_EQ(rows[11], "10,3,512,1.000000,2.0");  // two of the three may come, turn about
  const ToolRun table = ToolCommand("stats", cat + " --svg " + PathIn("s.svg"));
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("    10      3    512  100.0%      2      7"), std::string::npos)
      << table.out;
  const std::string svg = Slurp(PathIn("s.svg"));
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("rating 10: 100.0% of plays"), std::string::npos);
}

// The program's Statistics window and "tessidex stats --svg" draw the same table: the drawings
// are the same bytes.
TEST_F(PickToolTest, StatisticsWindowDrawsWhatStatsDraws) {
  std::vector<TuneSpec> tunes;
  for (std::uint32_t i = 0; i < 50; ++i) {
    TuneSpec t = Tune("/m/t" + std::to_string(i) + ".mp3", 0);
    t.values[1] = State().RatingValues[i % 10];
    t.offensive = i % 7 == 0 ? 1 : 0;
    t.playCount = i;
    tunes.push_back(t);
  }
  const std::string cat = UseCatalogue(tunes);
  const ToolRun run = ToolCommand("stats", cat + " --user 2 --svg " + PathIn("s.svg"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string drawn = Slurp(PathIn("s.svg"));
  EXPECT_NE(drawn.find("user 2"), std::string::npos);
  EXPECT_EQ(StatisticsSvg(cat, 1), drawn);
  EXPECT_NE(StatisticsSvg(cat, 0), drawn);
}

TEST(PlayShareTest, LooksPerCandidateFollowTheScoreRule) {
  struct Case {
    std::uint32_t value, target, looks;
  } const cases[] = {
      {512, 1000, 3}, {1, 1000, 1001}, {1000, 1000, 2}, {999, 1000, 3},
      {0, 1000, 0},   {5, 0, 1},       {0, 0, 1},       {0xFFFFFFFFu, 1000, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LooksPerCandidate(c.value, c.target), c.looks) << c.value << " " << c.target;
  }
}

// Picks kept in a memories file across two runs, as across a restart of the player: with the
// history on, none of the first 20 picks after it is among the last 100 candidates before it,
// and with No Art Rep no artist of the last 20 comes back.
TEST_F(PickToolTest, MemoriesKeepTheirRefusalsAcrossARestart) {
  std::vector<TuneSpec> tunes;
  for (int i = 0; i < 400; ++i) {
    tunes.push_back(Tune("/m/t" + std::to_string(i) + ".mp3", 512, 0, "A" + std::to_string(i)));
  }
  const std::string cat = UseCatalogue(tunes);
  const std::string mem = PathIn("dVantro.mem");
  const std::string args = " --history --no-artist-repeat --clock 100";
  const std::string keep = " --memories " + mem;
  const ToolRun before = Tool(cat + " --count 150" + args + keep);
  ASSERT_EQ(before.status, 0) << before.err;
  // The last 100 candidates and the last 20 artists as the first run left them (the history's
  // keys are slots: tune i is in slot i + 2).
  const std::string kept = Slurp(mem);
  auto word = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(kept.at(at + i))) << (8 * i);
    return v;
  };
  std::set<std::string> recent, artists;
  for (std::size_t i = 0; i < kHistoryCount; ++i) {
    const std::uint32_t slot = word(8 + 4 * (kRecentProbeCount + 1 + i));
    ASSERT_GE(slot, 2u);
    recent.insert(tunes[slot - 2].path);
  }
  ASSERT_EQ(recent.size(), kHistoryCount);
  for (std::size_t i = 0; i < kArtistCount; ++i) {
    artists.insert(
        kept.substr(8 + 4 * (kRecentProbeCount + 1 + kHistoryCount + 1 + kBackHistorySize) +
                        i * kArtistSize,
                    kArtistSize)
            .c_str());
  }
  ASSERT_EQ(artists.size(), kArtistCount);

  const ToolRun after = Tool(cat + " --count 20" + args + keep);
  const std::vector<std::string> next = Lines(after.out);
  ASSERT_EQ(next.size(), 20u) << after.err;
  for (const std::string& p : next) {
    EXPECT_EQ(recent.count(p), 0u) << p;
    EXPECT_EQ(artists.count("A" + p.substr(4, p.size() - 8)), 0u) << p;
  }
}

}  // namespace
}  // namespace vantro
