// Tunes one after another through the driver: the end of the media starts the next at once; a
// tune that cannot play is ended by the tick's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/playback/player_fixture.h"

namespace vantro {
namespace {

using testing::PlayerTest;

class FlowTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    State().SourceMode = kModePlaylist;
    State().PrepareCount = 0;
    State().Playing = 1;
    State().NextStage = kNextNone;
    SetGapless(true);
    window_->SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
  }
  // The player's path at each moment a new file was opened or joined, with the time.
  // The process's working folder is taken as each start is seen.
  struct Start {
    std::string path;
    std::uint64_t at;
    std::filesystem::path cwd;
    bool joined;
  };
  std::vector<Start> starts_;
  std::size_t seen_ = 0;
  // Stage threads run where the test lets them: after each step of time.
  bool runStages_ = false;
  void Watch() {
    const auto& players = platform_.Players();
    if (players.empty()) return;
    const auto& log = players.back()->log;
    for (; seen_ < log.size(); ++seen_) {
      // Opened, or joined to the tune before without a gap.
      for (const std::string_view how : {"Open ", "Joined "}) {
        if (log[seen_].rfind(how, 0) == 0)
          starts_.push_back({log[seen_].substr(how.size()), platform_.Now(),
                             std::filesystem::current_path(), how == "Joined "});
      }
    }
  }
  // Lets time pass in steps of 10 ms, with timer 1's tick at every whole second (the layout's
  // window does not route its timers to the driver).
  void Run(std::uint32_t ms) {
    for (std::uint32_t t = 0; t < ms; t += 10) {
      platform_.AdvanceTime(10);
      if (runStages_) {
        platform_.RunIdleThreads();
        platform_.Pump();
      }
      Watch();
      if (platform_.Now() % 1000 == 0) {
        OnTickTimer(*window_);
        platform_.Pump();
        Watch();
      }
    }
  }
};

TEST_F(FlowTest, TheNextTuneFollowsTheEndOfTheMediaAtOnce) {
  // Lengths that no tick lands on.
  const std::uint32_t lengths[] = {1234, 2501, 777, 3003};
  std::vector<std::string> paths;
  // Each tune in a folder of its own: a start that entered the tune's folder would show.
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    std::filesystem::create_directories(PathIn("d" + std::to_string(i)));
    paths.push_back(Media("d" + std::to_string(i) + "/t" + std::to_string(i) + ".mp3", lengths[i]));
    Queue(paths.back());
  }
  const std::filesystem::path cwd = std::filesystem::current_path();
  State().PlayRequest = kPlayWanted;
  Run(1000);  // the first tick starts the first tune
  ASSERT_EQ(starts_.size(), 1u);
  const std::uint64_t first = starts_[0].at;
  Run(9000);
  ASSERT_EQ(starts_.size(), 4u);
  EXPECT_EQ(first, 1000u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Opened by its whole path, with the program's working folder left as it was.
    EXPECT_EQ(starts_[i].path, paths[i]);
    EXPECT_EQ(starts_[i].cwd, cwd) << "tune " << i;
    // Within the 10 ms step in which the one before ended, not at a tick.
    if (i > 0) {
      EXPECT_LE(starts_[i].at - starts_[i - 1].at, lengths[i - 1] + 10) << "tune " << i;
    }
  }
  // Only one player was made for all of them.
  EXPECT_EQ(platform_.Players().size(), 1u);
}

TEST_F(FlowTest, AStaleEndNoticeEndsNoOtherTune) {
  const std::string a = Media("a.mp3", 500), b = Media("b.mp3", 60000);
  Queue(a);
  Queue(b);
  State().PlayRequest = kPlayWanted;
  OnTickTimer(*window_);
  platform_.AdvancePlayback(500);  // a's end notice is posted ...
  State().PlayRequest = kPlayWanted;
  OnTickTimer(*window_);  // ... but a Skip started b before it arrived
  ASSERT_EQ(Now(), b);
  platform_.Pump();
  EXPECT_EQ(Now(), b);
  EXPECT_EQ(Player().log.back(), "Play");
}

TEST_F(FlowTest, TheGiveUpOfAnUnplayableFileEndsNoOtherTune) {
  const std::string broken = Touch("broken.mp3"), b = Media("b.mp3", 60000);
  const std::string c = Media("c.mp3", 60000);
  for (const auto& p : {broken, b, c}) Queue(p);
  State().PlayRequest = kPlayWanted;
  OnTickTimer(*window_);  // the broken file: its give-up is posted ...
  ASSERT_EQ(Now(), broken);
  State().PlayRequest = kPlayWanted;
  OnTickTimer(*window_);  // ... but a Skip started b before it arrived
  ASSERT_EQ(Now(), b);
  platform_.Pump();
  EXPECT_EQ(Now(), b);
  EXPECT_EQ(vantro::Queue().Size(), 1u);
}

TEST_F(FlowTest, FilesThatCannotBeOpenedAreGivenUpAtOnce) {
  const std::string missing = PathIn("missing.mp3");
  const std::string broken = Touch("broken.mp3");  // a file the player cannot open
  const std::string vanishing = Media("vanishing.mp3", 60000);
  const std::string last = Media("last.mp3", 60000);
  for (const auto& p : {missing, broken, vanishing, last}) Queue(p);
  State().PlayRequest = kPlayWanted;
  Run(1000);
  // The first tick tried the missing file; the broken one and then the good one followed
  // within the same step, not a tick apart.
  EXPECT_EQ(Now(), vanishing);
  ASSERT_EQ(starts_.size(), 3u);
  EXPECT_EQ(starts_[0].path, missing);
  EXPECT_EQ(starts_[1].path, broken);
  EXPECT_EQ(starts_[2].at - starts_[0].at, 0u);
  Run(2000);
  EXPECT_EQ(Now(), vanishing);
  platform_.BreakPlayback(Player());  // the file goes away while it plays
  platform_.Pump();
  EXPECT_EQ(Now(), last);
}

TEST_F(FlowTest, APlayerThatNeverMovesEndsAtTheTenthTick) {
  const std::string stuck = Media("stuck.mp3", 60000), next = Media("next.mp3", 60000);
  Queue(stuck);
  Queue(next);
  platform_.SetPlaybackFollowsTime(false);
  State().PlayRequest = kPlayWanted;
  Run(1000);
  ASSERT_EQ(Now(), stuck);
  Run(9000);
  EXPECT_EQ(Now(), stuck);
  Run(1000);
  EXPECT_EQ(Now(), next);
}

TEST_F(FlowTest, StopRemovesThePlayerAndNoNoticeFollows) {
  const std::string a = Media("a.mp3", 1500);
  Queue(a);
  Queue(Media("b.mp3", 1500));
  State().PlayRequest = kPlayWanted;
  Run(1000);
  PlayStop(*window_);
  EXPECT_TRUE(Player().closed);
  Run(3000);
  EXPECT_EQ(Now(), a);
  EXPECT_EQ(State().QueueCount, 1u);
}

// Every entry the selection posts is played, in its order and without waiting for a tick: with
// the real stages in DataBase mode, tunes shorter than the stages take to prepare one, and files
// that cannot be opened among them.
TEST_F(FlowTest, EveryPostedTuneIsStartedInItsOrderAndAtOnce) {
  class Posted final : public QueueView {
   public:
    void Inserted(std::size_t, const QueueEntry& e) override { paths.push_back(e.path); }
    void Removed(std::size_t, std::size_t) override {}
    std::vector<std::string> paths;
  } posted;
  vantro::Queue().SetView(&posted);
  std::vector<testing::TuneSpec> tunes;
  std::map<std::string, std::uint32_t> lengths;  // of the files that play
  for (int i = 0; i < 24; ++i) {
    const std::string name = "t" + std::to_string(i) + ".mp3";
    // Lengths off the tick; every fifth file cannot be opened.
    const std::uint32_t ms = 600 + 170 * (i % 4);
    const std::string path = i % 5 == 4 ? Touch(name) : Media(name, ms);
    if (i % 5 != 4) lengths[path] = ms;
    tunes.push_back(testing::Tune(path, 512, 2000, "Artist " + std::to_string(i)));
  }
  UseCatalogue(tunes);
  State().SourceMode = kModeDataBase;
  State().HistoryOn = 1;
  State().PrepareCount = 3;
  State().NextStage = kNextBuild;
  State().PlayRequest = kPlayWanted;
  runStages_ = true;
  Run(120000);
  vantro::Queue().SetView(nullptr);
  std::vector<std::string> started;
  for (const Start& s : starts_) started.push_back(s.path);
  ASSERT_GT(started.size(), 60u);
  // What was posted and has not started is still waiting at the queue's head, in its order.
  ASSERT_EQ(started.size() + vantro::Queue().Size(), posted.paths.size());
  EXPECT_EQ(started,
            std::vector<std::string>(posted.paths.begin(), posted.paths.begin() + started.size()));
  for (std::size_t i = 0; i < vantro::Queue().Size(); ++i)
    EXPECT_EQ(vantro::Queue().At(i)->path, posted.paths[started.size() + i]);
  // From the end of a tune (or the give-up of a file) to the next start the stages follow one
  // another as each ends, a few steps of 10 ms each; a start that waited for the next tick
  // would take up to a second.
  for (std::size_t i = 1; i < starts_.size(); ++i) {
    const auto played = lengths.find(starts_[i - 1].path);
    const std::uint64_t end = starts_[i - 1].at + (played != lengths.end() ? played->second : 0);
    EXPECT_LE(starts_[i].at - end, 150u) << "start " << i << ": " << starts_[i].path;
  }
}

// Tunes shorter than the stages take a tick each to prepare one: while one plays with none
// prepared, the stages follow one another at once, so that the next is there to be joined
// before it ends, and every tune after the first follows the one before without a gap.
TEST_F(FlowTest, ShortTunesArePreparedWhileOnePlaysAndFollowWithoutAGap) {
  std::vector<testing::TuneSpec> tunes;
  std::map<std::string, std::uint32_t> lengths;
  for (int i = 0; i < 30; ++i) {
    const std::uint32_t ms = 700 + 130 * (i % 3);
    const std::string path = Media("t" + std::to_string(i) + ".mp3", ms);
    lengths[path] = ms;
    tunes.push_back(testing::Tune(path, 512, 2000, "Artist " + std::to_string(i)));
  }
  UseCatalogue(tunes);
  State().SourceMode = kModeDataBase;
  State().HistoryOn = 1;
  State().PrepareCount = 1;
  State().NextStage = kNextBuild;
  State().PlayRequest = kPlayWanted;
  runStages_ = true;
  Run(20000);
  ASSERT_GT(starts_.size(), 15u);
  EXPECT_FALSE(starts_[0].joined);
  for (std::size_t i = 1; i < starts_.size(); ++i) {
    EXPECT_TRUE(starts_[i].joined) << "start " << i << ": " << starts_[i].path;
    EXPECT_NE(starts_[i].path, starts_[i - 1].path) << "start " << i;
    // In the step of 10 ms in which the one before ended.
    EXPECT_LE(starts_[i].at - starts_[i - 1].at, lengths[starts_[i - 1].path] + 10)
        << "start " << i;
  }
  // Each start was the tune start, its entry taken once: the shown tune is the last joined.
  EXPECT_EQ(Now(), starts_.back().path);
}

}  // namespace
}  // namespace vantro
