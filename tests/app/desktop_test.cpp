// The desktop's media controls as the program answers them: the state they show and the window's
// own commands they run.
#include "app/desktop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/commands.h"
#include "tests/support/driver_fixture.h"

namespace vantro::testing {
namespace {

using platform::MediaCommand;

class DesktopTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ResetMediaCommands();
    platform_.SetTickCount(5000);
  }

  // A tune as a tune start leaves it: its path, its end and its texts in the Tune page.
  void LoadTune(const std::string& path, const char* title, const char* artist, const char* album) {
    AppState& s = State();
    SetText(s.CurrentName, path.c_str());
    s.EndPosition = 183000;
    window_->SetText(5313, path);
    window_->SetText(5342, title);
    window_->SetText(5340, artist);
    window_->SetText(5341, album);
  }
};

TEST_F(DesktopTest, NothingLoadedShowsNoTune) {
  platform::MediaState m = DesktopState();
  EXPECT_FALSE(m.playing);
  EXPECT_FALSE(m.hasTune);
  EXPECT_FALSE(m.canGoNext);
  EXPECT_FALSE(m.canPause);
  EXPECT_TRUE(m.canPlay);
  // A path left from a stopped tune is no tune: Stop closed the player and cleared the end.
  SetText(State().CurrentName, "/m/old.mp3");
  EXPECT_FALSE(DesktopState().hasTune);
}

TEST_F(DesktopTest, ALoadedTuneShowsItsTextsLengthAndRating) {
  State().Playing = 1;
  State().CurrentRating = 7;
  LoadTune("/m/Ada Harbour/01 Morning Light.mp3", "Morning Light", "Ada Harbour", "No Data");
  platform::MediaState m = DesktopState();
  EXPECT_TRUE(m.playing);
  EXPECT_TRUE(m.hasTune);
  EXPECT_TRUE(m.canGoNext);
  EXPECT_EQ(m.title, "Morning Light");
  EXPECT_EQ(m.artist, "Ada Harbour");
  EXPECT_EQ(m.album, "");  // the reader's "No Data" is no album
  EXPECT_EQ(m.path, "/m/Ada Harbour/01 Morning Light.mp3");
  EXPECT_EQ(m.lengthMs, 183000u);
  EXPECT_EQ(m.rating, 7);

  // The same path always gives the same id; another path another one; ids are plain words.
  const std::string id = m.trackId;
  EXPECT_EQ(DesktopState().trackId, id);
  ASSERT_FALSE(id.empty());
  for (char c : id) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << id;
  LoadTune("/m/Ada Harbour/02 Copper Roads.mp3", "Copper Roads", "Ada Harbour", "First Tides");
  EXPECT_NE(DesktopState().trackId, id);

  // A tune start under way has its new path but not yet its texts: the desktop still sees the
  // old tune whole.
  SetText(State().CurrentName, "/m/Ada Harbour/03 Next.mp3");
  EXPECT_EQ(DesktopState().path, "/m/Ada Harbour/02 Copper Roads.mp3");
  EXPECT_EQ(DesktopState().title, "Copper Roads");

  // Tunes of a playlist or folder have no ratings.
  State().SourceMode = kModePlaylist;
  EXPECT_EQ(DesktopState().rating, -1);
}

struct CommandCase {
  const char* name;
  MediaCommand command;
  bool playingBefore;
  bool playingAfter;
  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
};

class MediaCommandTest : public DesktopTest, public ::testing::WithParamInterface<CommandCase> {};

// Play, Stop and Play-Pause with nothing playing go through the Play/Stop command, and only a
// command that changes something runs it; Pause and Play-Pause of a playing tune hold it
// without stopping play.
TEST_P(MediaCommandTest, RunsPlayStopOnlyWhenItChangesSomething) {
  const CommandCase& c = GetParam();
  if (c.playingBefore) RunCommand(*window_, ids::kPlayStop, platform::kClicked);
  ASSERT_EQ(State().Playing != 0, c.playingBefore);
  State().EndPosition = c.playingBefore ? 1000 : 0;
  const int closedBefore = closed_;
  RunMediaCommand(c.command);
  EXPECT_EQ(State().Playing != 0, c.playingAfter);
  EXPECT_EQ(window_->GetText(ids::kPlayStop), c.playingAfter ? "Stop" : "Play");
  if (c.playingAfter) {
    EXPECT_TRUE(window_->TimerRunning(ids::kTimerTick));
  }
  if (c.playingBefore && !c.playingAfter) {
    EXPECT_FALSE(window_->TimerRunning(ids::kTimerTick));
  }
  // Stopping closes the player, as the button does.
  EXPECT_EQ(closed_ - closedBefore, c.playingBefore && !c.playingAfter ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaCommandTest,
    ::testing::Values(CommandCase{"PlayWhileStopped", MediaCommand::Play, false, true},
                      CommandCase{"PlayWhilePlaying", MediaCommand::Play, true, true},
                      CommandCase{"PauseWhilePlaying", MediaCommand::Pause, true, true},
                      CommandCase{"PauseWhileStopped", MediaCommand::Pause, false, false},
                      CommandCase{"StopWhilePlaying", MediaCommand::Stop, true, false},
                      CommandCase{"StopWhileStopped", MediaCommand::Stop, false, false},
                      CommandCase{"PlayPauseStarts", MediaCommand::PlayPause, false, true},
                      CommandCase{"PlayPauseHolds", MediaCommand::PlayPause, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopTest, NextStartsTheNextTuneAtOnceNotAtTheTick) {
  FillQueue(3);
  RunCommand(*window_, ids::kPlayStop, platform::kClicked);
  RunMediaCommand(MediaCommand::Next);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], "/m/e0.mp3");
  EXPECT_EQ(State().PlayRequest, kPlayNone);
  EXPECT_EQ(Rows(), 2);
}

// With nothing prepared Next is a tune end's path: the stages start at once, one after another,
// and the first tune they post plays; the tick would start the first of them a second later.
TEST_F(DesktopTest, NextWithNothingPreparedStartsTheStagesAtOnce) {
  State().Playing = 1;
  State().NextStage = kNextNone;
  window_->SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
  const std::size_t before = platform_.IdleThreadsQueued();
  RunMediaCommand(MediaCommand::Next);
  EXPECT_EQ(platform_.IdleThreadsQueued(), before + 1) << "no stage was started";
  EXPECT_EQ(State().PlayRequest, kPlayWanted);
  EXPECT_TRUE(started_.empty());
}

TEST_F(DesktopTest, NextAHundredTimesASecondStartsATuneOnlyEveryThreeHundredMs) {
  FillQueue(20);
  RunCommand(*window_, ids::kPlayStop, platform::kClicked);
  for (std::uint32_t ms = 0; ms < 1000; ms += 10) {
    platform_.SetTickCount(5000 + ms);
    RunMediaCommand(MediaCommand::Next);
  }
  // Starts at 0, 300, 600 and 900 ms; the others only ask the tick for the next tune.
  EXPECT_EQ(started_.size(), 4u);
  EXPECT_EQ(Rows(), 16);
  EXPECT_EQ(State().PlayRequest, kPlayWanted);
  // The tick clock wraps without stopping the spacing from letting Next through.
  ResetMediaCommands();
  platform_.SetTickCount(0xFFFFFF00u);
  RunMediaCommand(MediaCommand::Next);
  platform_.SetTickCount(0x00000100u);
  RunMediaCommand(MediaCommand::Next);
  EXPECT_EQ(started_.size(), 6u);
}

// Back does nothing with an empty PlayQueue, so a desktop may not offer Previous then, and
// offers it again as soon as a tune is prepared.
TEST_F(DesktopTest, PreviousIsOfferedOnlyWhileATuneIsPrepared) {
  EXPECT_FALSE(DesktopState().canGoPrevious) << "stopped";
  FillQueue(1);
  RunCommand(*window_, ids::kPlayStop, platform::kClicked);
  ASSERT_EQ(State().Playing, 1u);
  EXPECT_TRUE(DesktopState().canGoPrevious);
  RunMediaCommand(MediaCommand::Next);
  ASSERT_EQ(State().QueueCount, 0u);
  State().BackHistory[0] = 3;
  EXPECT_FALSE(DesktopState().canGoPrevious) << "nothing prepared, whatever the history holds";
  EXPECT_TRUE(DesktopState().canGoNext) << "Next waits for the next prepared tune";
  FillQueue(1);
  EXPECT_TRUE(DesktopState().canGoPrevious);
}

TEST_F(DesktopTest, NextWhileStoppedOnlyAsksAsSkipDoes) {
  FillQueue(2);
  RunMediaCommand(MediaCommand::Next);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(State().Playing, 0u);
  EXPECT_EQ(Rows(), 2);
}

TEST_F(DesktopTest, RaiseShowsAMinimisedWindow) {
  window_->Show(platform::ShowCommand::Minimize);
  ASSERT_TRUE(window_->IsMinimized());
  RunMediaCommand(MediaCommand::Raise);
  EXPECT_FALSE(window_->IsMinimized());
  EXPECT_TRUE(window_->IsShown());
}

TEST_F(DesktopTest, QuitEndsTheWindowAndLaterCommandsDoNothing) {
  RunMediaCommand(MediaCommand::Quit);
  EXPECT_EQ(platform_.MainWindow(), nullptr);
  // A client still calling while the program shuts down.
  for (MediaCommand c : {MediaCommand::Play, MediaCommand::Next, MediaCommand::Previous,
                         MediaCommand::Stop, MediaCommand::Raise, MediaCommand::Quit}) {
    RunMediaCommand(c);
  }
  EXPECT_EQ(State().Playing, 0u);
  EXPECT_FALSE(DesktopState().hasTune);
}

TEST_F(DesktopTest, OneInstancePerSettingsFolder) {
  const std::string dir = PathIn("settings");
  const std::string runtime = PathIn("runtime");
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(runtime);
  const std::string lockFile = dir + "/" + kLockFileName;
  const int first = LockInstance(dir, runtime);
  ASSERT_GE(first, 0);
  EXPECT_EQ(LockInstance(dir, runtime), kLockTaken);
  EXPECT_GE(LockInstance(PathIn(""), runtime), 0) << "another folder is free";
  // The lock is a file of this user nobody else may open, not the folder others can open too.
  struct stat st {};
  ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0) << "whoever locks the folder stops nobody";
  EXPECT_EQ(LockInstance(dir, runtime), kLockTaken);
  ::close(folder);
  ::close(first);
  const int again = LockInstance(dir, runtime);
  EXPECT_GE(again, 0) << "the lock goes with its holder";
  ::close(again);

  // A lock file others may open is made private again.
  ASSERT_EQ(::chmod(lockFile.c_str(), 0666), 0);
  const int fixed = LockInstance(dir, runtime);
  EXPECT_GE(fixed, 0);
  ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::close(fixed);

  // A link at the lock's name is never followed: the lock moves to the runtime folder.
  const std::string elsewhere = PathIn("elsewhere");
  std::filesystem::create_directories(elsewhere);
  std::filesystem::remove(lockFile);
  ASSERT_EQ(::symlink((elsewhere + "/target").c_str(), lockFile.c_str()), 0);
  const int viaRuntime = LockInstance(dir, runtime);
  EXPECT_GE(viaRuntime, 0);
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/target"));
  EXPECT_TRUE(std::filesystem::exists(RuntimeLockPath(dir, runtime)));
  EXPECT_EQ(LockInstance(dir, runtime), kLockTaken);
  ::close(viaRuntime);
  EXPECT_EQ(LockInstance(dir, ""), kLockUnavailable);

  EXPECT_EQ(LockInstance(PathIn("missing"), ""), kLockUnavailable);
  // Where no lock can be had the program runs as before.
  EXPECT_TRUE(ClaimProgramDir(PathIn("missing")));
}

// A lock file another user placed in the settings folder (one both may write) cannot be used to
// keep this user's program from starting.
TEST_F(DesktopTest, AnotherUsersLockFileStopsNobody) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string dir = PathIn("shared");
  const std::string runtime = PathIn("runtime");
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(runtime);
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  const std::string lockFile = dir + "/" + kLockFileName;
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) _exit(4);
    char c;
    if (::read(done[0], &c, 1) < 0) _exit(5);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  const int fd = LockInstance(dir, runtime);
  EXPECT_GE(fd, 0) << "another user's lock held in the folder";
  if (fd >= 0) ::close(fd);
  ASSERT_EQ(::write(done[1], "x", 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int p : {ready[0], ready[1], done[0], done[1]}) ::close(p);
}

}  // namespace
}  // namespace vantro::testing
