#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "selection/candidate_list.h"
#include "selection/selection_port.h"
#include "selection/selection_state.h"
#include "selection/stages.h"
#include "tests/support/selection_fixture.h"

namespace vantro {
namespace {

using testing::SelectionTest;

class ListTest : public SelectionTest {
 protected:
  std::string WritePlaylist(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = PathIn(name);
    std::ofstream out(path, std::ios::binary);
    out << "#EXTM3U\r\n";
    for (const std::string& l : lines) out << l << "\r\n";
    return path;
  }

  void UseSource(std::uint32_t mode, const std::string& path) {
    State().SourceMode = mode;
    SetText(State().SourcePath, path.c_str());
  }

  // Builds, then selects once with the clock at tick.
  void BuildAndSelect(std::uint32_t tick = 777) {
    BuildFromList();
    ASSERT_EQ(State().NextStage, 1u) << StatusText();
    State().RandomTick = tick;
    SelectFromList();
  }
};

TEST_F(ListTest, TwentyPlayableLinesAreTooFewTwentyOneEnough) {
  for (int n : {20, 21}) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(Touch("t" + std::to_string(i) + ".mp3"));
    lines.push_back(Touch("notes.txt"));  // not playable: not counted
    UseSource(kModePlaylist, WritePlaylist("p.m3u", lines));
    State().StatusPending = 0;
    BuildFromList();
    EXPECT_EQ(State().SourceCount, static_cast<std::uint32_t>(n));
    if (n == 20) {
      EXPECT_EQ(State().NextStage, 0u);
      EXPECT_EQ(StatusText(), "Only 20 playable tunes found: 21 are needed");
      EXPECT_FALSE(Candidates().Held());
    } else {
      EXPECT_EQ(State().NextStage, 1u);
      EXPECT_TRUE(Candidates().Held());
    }
    EXPECT_EQ(State().BusyFlag, 0u);
    EXPECT_EQ(State().StageBuilding, 0u);
  }
}

// A source too small to play from is told to the user once, not at every build; the same
// source with another count is told again.
TEST_F(ListTest, TooFewTunesAreToldOnceForASourceAndCount) {
  struct Port final : SelectionPort {
    void Post(const QueueEntry&) override {}
    void TellUnreachable(std::string_view) override {}
    void ShowUser(std::uint32_t) override {}
    void TellTooFew(std::string_view source, std::uint32_t found, std::uint32_t needed) override {
      told.push_back(std::string(source) + " " + std::to_string(found) + "/" +
                     std::to_string(needed));
    }
    std::vector<std::string> told;
  } port;
  SelectionPort* before = CurrentSelectionPort();
  SetSelectionPort(&port);
  std::vector<std::string> lines;
  for (int i = 0; i < 5; ++i) lines.push_back(Touch("t" + std::to_string(i) + ".mp3"));
  const std::string list = WritePlaylist("few.m3u", lines);
  UseSource(kModePlaylist, list);
  for (int i = 0; i < 3; ++i) BuildFromList();
  EXPECT_EQ(StatusText(), "Only 5 playable tunes found: 21 are needed");
  lines.push_back(Touch("t5.mp3"));
  WritePlaylist("few.m3u", lines);
  BuildFromList();
  BuildFromList();
  SetSelectionPort(before);
  EXPECT_EQ(port.told, (std::vector<std::string>{list + " 5/21", list + " 6/21"}));
}

TEST_F(ListTest, EntriesAreJoinedToTheirSource) {
  std::filesystem::create_directories(dir_ / "lists");
  struct Case {
    std::uint32_t mode;
    std::string source;
    std::string entry;     // as listed (a playlist line, or a file of the directory)
    std::string expected;  // the path the selection hands on
  };
  const std::string abs = Touch("elsewhere/abs.mp3");
  Touch("lists/rel.mp3");
  Touch("folder/f.mp3");
  const Case cases[] = {
      {kModePlaylist, PathIn("lists/p.m3u"), "rel.mp3", PathIn("lists/rel.mp3")},
      {kModePlaylist, PathIn("lists/p.m3u"), abs, abs},
      {kModeDirectory, PathIn("folder"), "f.mp3", PathIn("folder") + "/f.mp3"},
      {kModeDirectory, PathIn("folder") + "/", "f.mp3", PathIn("folder") + "//f.mp3"},
  };
  for (const Case& c : cases) {
    ResetSelectionState();
    SetLastPosted("Vantro.exe");
    if (c.mode == kModePlaylist) {
      std::ofstream out(c.source, std::ios::binary);
      for (int i = 0; i < 21; ++i) out << c.entry << "\r\n";
    } else {
      for (int i = 0; i < 20; ++i) Touch("folder/g" + std::to_string(i) + ".mp3");
    }
    UseSource(c.mode, c.source);
    BuildAndSelect();
    ASSERT_EQ(State().NextStage, 2u) << c.source << " " << StatusText();
    if (c.mode == kModePlaylist) {
      EXPECT_EQ(Selected(), c.expected);
    } else {
      // The folder lists g0..g19 and f in byte order; whichever was drawn, it is joined so.
      const std::string folderPrefix = c.source + (c.source.back() == '/' ? "/" : "/");
      EXPECT_EQ(Selected().rfind(folderPrefix, 0), 0u) << Selected();
      EXPECT_TRUE(std::filesystem::exists(Selected()));
    }
  }
}

TEST_F(ListTest, PlaylistNamedWithoutAFolderReadsItsEntriesBesideIt) {
  std::vector<std::string> lines;
  for (int i = 0; i < 21; ++i) lines.push_back("t" + std::to_string(i) + ".mp3");
  for (const std::string& l : lines) Touch(l);
  WritePlaylist("here.m3u", lines);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  UseSource(kModePlaylist, "here.m3u");
  BuildAndSelect();
  std::filesystem::current_path(cwd);
  ASSERT_EQ(State().NextStage, 2u) << StatusText();
  EXPECT_EQ(Selected().find('/'), std::string::npos) << Selected();
}

TEST_F(ListTest, LastPostedCountsAsUnreachable) {
  const std::string only = Touch("only.mp3");
  UseSource(kModePlaylist, WritePlaylist("p.m3u", std::vector<std::string>(21, only)));
  SetLastPosted(only);
  BuildAndSelect();
  EXPECT_EQ(State().NextStage, 0u);
  EXPECT_EQ(StatusText(), "Too many unreachable files");
  EXPECT_EQ(State().StageSelecting, 0u);
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(ListTest, HistoryOffRunOfUnreachableEntriesSpreadsItsDraws) {
  // Folders that look like tunes: each draw opens one (and finds it no file), and inotify tells
  // which were opened. Every draw of the run takes a fresh position, so a run that never finds
  // a file tries many different entries in its 100 attempts.
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) {
    std::filesystem::create_directories(dir_ / "d" / ("e" + std::to_string(i) + ".mp3"));
    lines.push_back(PathIn("d/e" + std::to_string(i) + ".mp3"));
  }
  UseSource(kModePlaylist, WritePlaylist("p.m3u", lines));
  State().HistoryOn = 0;
  BuildFromList();
  ASSERT_EQ(State().NextStage, 1u);

  const int fd = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_GE(::inotify_add_watch(fd, PathIn("d").c_str(), IN_OPEN), 0);
  SeedListDraws(7);
  SelectFromList();
  EXPECT_EQ(State().NextStage, 0u);
  EXPECT_EQ(Selection().Attempts, 100u);
  EXPECT_EQ(StatusText(), "Too many unreachable files");

  std::set<std::string> opened;
  alignas(inotify_event) char buf[64 * 1024];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      if (e->len > 0) opened.insert(e->name);
      p += sizeof(inotify_event) + e->len;
    }
  }
  ::close(fd);
  // About 63 for 100 uniform draws among 100 entries (the recent-probe check refuses a few).
  EXPECT_GE(opened.size(), 40u);
}

// Picks one tune after another as the pipeline would, skipping gather and post: the index of
// each pick in the list.
class ListDrawTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    for (int i = 0; i < kEntries; ++i) {
      names_.push_back(Touch("tunes/t" + std::to_string(i) + ".mp3"));
    }
    UseSource(kModePlaylist, WritePlaylist("p.m3u", names_));
    BuildFromList();
    ASSERT_EQ(State().NextStage, 1u) << StatusText();
  }

  std::vector<int> Picks(int count) {
    std::vector<int> picks;
    for (int i = 0; i < count; ++i) {
      State().NextStage = 1;
      // The clock moves on as it would between picks; the draw must not follow it.
      State().RandomTick = 1000u * static_cast<std::uint32_t>(i);
      SelectFromList();
      EXPECT_EQ(State().NextStage, 2u) << StatusText();
      const std::string picked(Selection().SelectedPath.data());
      const auto it = std::find(names_.begin(), names_.end(), picked);
      EXPECT_NE(it, names_.end()) << picked;
      picks.push_back(static_cast<int>(it - names_.begin()));
    }
    return picks;
  }

  static constexpr int kEntries = 500;
  std::vector<std::string> names_;
};

TEST_F(ListDrawTest, SuccessivePicksDoNotFollowTheListOrder) {
  for (std::uint32_t seed : {1u, 2u, 3u, 99u, 12345u}) {
    SeedListDraws(seed);
    const std::vector<int> picks = Picks(200);
    int stepsForward = 0;  // the next pick lies within the 25 entries after this one
    for (std::size_t i = 1; i < picks.size(); ++i) {
      const int step = (picks[i] - picks[i - 1] + kEntries) % kEntries;
      if (step >= 1 && step <= 25) ++stepsForward;
    }
    // A random draw lands there 5 % of the time (about 10 of 199); a draw that walks the list
    // lands there nearly always.
    EXPECT_LE(stepsForward, 25) << "seed " << seed;
    const std::set<int> distinct(picks.begin(), picks.end());
    EXPECT_GE(distinct.size(), 150u) << "seed " << seed;
  }
}

TEST_F(ListDrawTest, EveryEntryIsReachable) {
  SeedListDraws(4);
  const std::vector<int> picks = Picks(6000);
  const std::set<int> distinct(picks.begin(), picks.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kEntries));
}

TEST_F(ListTest, FailuresOfTheListBuild) {
  UseSource(kModePlaylist, PathIn("missing.m3u"));
  BuildFromList();
  EXPECT_EQ(State().NextStage, 0u);
  EXPECT_EQ(StatusText(), "Cannot open list");
  EXPECT_FALSE(Candidates().Held());

  UseSource(kModeDirectory, PathIn("no-such-folder"));
  BuildFromList();
  EXPECT_EQ(StatusText(), "Cannot open list");

  UseSource(kModeDirectory, "");
  BuildFromList();
  EXPECT_EQ(State().NextStage, 10u);
  EXPECT_EQ(StatusText(), "No file selected");
}

TEST_F(ListTest, SelectionWithoutAListAsksForABuild) {
  UseSource(kModePlaylist, PathIn("p.m3u"));
  State().NextStage = 1;  // as Play sets it with an empty PlayQueue
  SelectFromList();
  EXPECT_EQ(State().NextStage, 10u);
  EXPECT_EQ(State().StageSelecting, 0u);
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(ListTest, ANewBuildReusesTheListStillHeld) {
  std::vector<std::string> lines;
  for (int i = 0; i < 25; ++i) lines.push_back(Touch("t" + std::to_string(i) + ".mp3"));
  UseSource(kModePlaylist, WritePlaylist("p.m3u", lines));
  BuildFromList();
  ASSERT_TRUE(Candidates().Held());
  const std::string first(Candidates().Entry(0));
  lines.resize(22);
  lines.insert(lines.begin(), Touch("new.mp3"));
  WritePlaylist("p.m3u", lines);
  BuildFromList();
  EXPECT_EQ(State().SourceCount, 23u);
  EXPECT_EQ(Candidates().Entry(0), PathIn("new.mp3"));
  EXPECT_EQ(Candidates().Entry(23), "");  // the old entries beyond the new end are gone
}

TEST_F(ListTest, CandidateListHoldsTenThousandEntries) {
  CandidateList& list = Candidates();
  EXPECT_FALSE(list.Append("x.mp3"));  // no list held
  ASSERT_TRUE(list.Acquire());
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(list.Append("e" + std::to_string(i) + ".mp3"));
  EXPECT_FALSE(list.Append("one.too.many.mp3"));
  EXPECT_EQ(list.Count(), 10000u);
  EXPECT_EQ(list.Entry(9999), "e9999.mp3");
  const std::string longEntry(700, 'a');
  ASSERT_TRUE(list.Acquire());
  ASSERT_TRUE(list.Append(longEntry));
  EXPECT_EQ(list.Entry(0).size(), 599u);
}

}  // namespace
}  // namespace vantro
