// The "tessidex pick" subcommand, run as a listener would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/tune_schema.h"
#include "tests/selection/fixture.h"

namespace vantro {
namespace {

using testing::ReadNumberAt;
using testing::SelectionTest;
using testing::Tune;
using testing::TuneSpec;

// Runs the tool through a shell on catalogues the fixture makes, and judges it by exit status,
// standard output and the play counts left in the file. Tool captures one run as a ToolRun, and
// Lines cuts its output into picks. A status of -1 means that the shell could not be started or
// did not exit normally.
struct ToolRun {
  int status = -1;
  std::string out;
};

ToolRun Tool(const std::string& args) {
  ToolRun r;
  // The shell splits args as they stand, and stderr is dropped so that out holds standard output
  // alone.
  const std::string cmd = std::string(TESSIDEX_PATH) + " pick " + args + " 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(out.substr(at, end - at));
  }
  // Empty output passes and gives no lines; a tail without CR LF fails here and is left out of the
  // result.
  EXPECT_EQ(at, out.size()) << "every line ends in CR LF";
  return lines;
}

TEST_F(SelectionTest, PickPrintsThePicksAndWritesTheirPlayCounts) {
  std::vector<TuneSpec> tunes;
  for (int i = 0; i < 60; ++i) {
    TuneSpec t = Tune("/m/t" + std::to_string(i) + ".mp3", 0, 0, "A" + std::to_string(i % 50));
    t.values[2] = i < 50 ? 512 : 0;  // user 3 likes the first fifty only
    t.offensive = i == 0 ? 2 : 0;
    tunes.push_back(t);
  }
  const std::string cat = UseCatalogue(tunes);
  // Tunes 1 to 49 meet both the liking and the limit, each with its own artist, so 30 picks have
  // 49 candidates.
  const ToolRun run = Tool(cat + " --count 30 --user 3 --history --no-artist-repeat --offensive 1");
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> picks = Lines(run.out);
  ASSERT_GE(picks.size(), 25u);
  std::uint32_t plays = 0;
  // Tune i sits in slot i + 2. Summing over all 60 also catches a count written for a tune that
  // was not printed.
  for (int i = 0; i < 60; ++i) plays += ReadNumberAt(cat, i + 2, FieldPlayCount);
  EXPECT_EQ(plays, picks.size());
  for (std::size_t i = 0; i < picks.size(); ++i) {
    // Skips the four characters of "/m/t", and stoi stops at the dot: "/m/t17.mp3" gives 17.
    const int n = std::stoi(picks[i].substr(4));
    EXPECT_LT(n, 50) << picks[i];
    EXPECT_NE(n, 0) << "level 2 is above the limit";
  }
  EXPECT_EQ(std::set<std::string>(picks.begin(), picks.end()).size(), picks.size());
}

TEST_F(SelectionTest, PickReportsBadUseAndMissingFiles) {
  EXPECT_EQ(Tool(PathIn("missing.tdx")).status, 1);
  EXPECT_EQ(Tool("").status, 2);
  const std::string cat = UseCatalogue({Tune("/m/a.mp3", 512, 0)});
  EXPECT_EQ(Tool(cat + " --user 11").status, 2);
  EXPECT_EQ(Tool(cat + " --settings " + PathIn("missing.dat")).status, 1);
  const ToolRun alt = Tool(cat + " --alt 0 --count 2");
  EXPECT_EQ(alt.status, 0);
}

}  // namespace
}  // namespace vantro
