// One writer at a time: two imports at once, the player's build stage during an import, and a
// catalogue that another program holds.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/headless/headless_platform.h"
#include "platform/platform.h"
#include "safety_fixture.h"
#include "selection/selection_state.h"
#include "selection/stages.h"

namespace vantro::testing {
namespace {

// Starts tessidex with the arguments, its output in out and err; the child's pid.
pid_t StartTool(const std::vector<std::string>& args, const std::string& out,
                const std::string& err) {
  const pid_t child = fork();
  if (child == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TESSIDEX_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TESSIDEX_PATH, argv.data());
    _exit(127);
  }
  return child;
}

int Wait(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Holds the catalogue open in a child process (writable or not) until released.
class Holder {
 public:
  Holder(const std::string& path, bool writable) {
    int ready[2], release[2];
    EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(release, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      char c = OpenStore(path.c_str(), writable ? 1 : 0) == kStoreToken ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(2);
      if (read(release[0], &c, 1) < 0) _exit(2);
      CloseStore(kStoreToken);
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    EXPECT_EQ(c, 'y');
  }
  ~Holder() { Release(); }
  void Release() {
    if (pid_ <= 0) return;
    close(release_);
    Wait(pid_);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int release_ = -1;
};

class WritersTest : public SafetyTest {};

TEST_F(WritersTest, TwoImportsAtOnceEndWithEveryTuneOnce) {
  const std::string a = MakeFolder("a", 5000), b = MakeFolder("b", 5000);
  // Neither finds a catalogue: both make one, and one of them is used by both.
  const pid_t first = StartTool({"import", cat_, a}, dir_ + "/out-a", dir_ + "/err-a");
  const pid_t second = StartTool({"import", cat_, b}, dir_ + "/out-b", dir_ + "/err-b");
  EXPECT_EQ(Wait(first), 0) << Slurp(dir_ + "/err-a");
  EXPECT_EQ(Wait(second), 0) << Slurp(dir_ + "/err-b");
  EXPECT_EQ(Slurp(dir_ + "/out-a").rfind("added 5000,", 0), 0u) << Slurp(dir_ + "/out-a");
  EXPECT_EQ(Slurp(dir_ + "/out-b").rfind("added 5000,", 0), 0u) << Slurp(dir_ + "/out-b");
  int duplicates = 0;
  const auto records = RecordsOf(cat_, &duplicates);
  EXPECT_EQ(records.size(), 10000u);
  EXPECT_EQ(duplicates, 0);
}

TEST_F(WritersTest, BuildStageDuringAnImportNeitherWaitsNorLosesARecord) {
  const std::string old = MakeFolder("old", 200), fresh = MakeFolder("new", 3000);
  MakeCatalogue(cat_, {old});
  platform::headless::HeadlessPlatform headless;
  platform::SetCurrent(&headless);
  ResetSelectionState();
  State().SourceMode = kModeDataBase;
  State().AllTypes = 1;
  SetText(State().SourcePath, cat_.c_str());
  SetLastPosted("Vantro.exe");

  const pid_t import = StartTool({"import", cat_, fresh}, dir_ + "/out", dir_ + "/err");
  int busy = 0, picks = 0, deep = 0;
  std::uint32_t tick = 1;
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  while (waitpid(import, &status, WNOHANG) == 0) {
    headless.SetTickCount(tick += 3000);
    const auto before = std::chrono::steady_clock::now();
    BuildFromCatalogue();
    // A stage never waits for the lock: a busy catalogue is one that cannot be opened.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    if (State().NextStage == 2) {
      ++picks;
      SetLastPosted(std::string_view(Selection().SelectedPath.data()));
    } else if (std::string(State().StatusText.data()) == "Cannot open list") {
      ++busy;
    } else {
      ++deep;
    }
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(dir_ + "/err");
  for (int i = 0; i < 50; ++i) {
    headless.SetTickCount(tick += 3000);
    BuildFromCatalogue();
    if (State().NextStage == 2) {
      ++picks;
      SetLastPosted(std::string_view(Selection().SelectedPath.data()));
    } else {
      ++deep;
    }
  }
  platform::SetCurrent(nullptr);
  EXPECT_GT(busy, 0) << "no build met the import";
  EXPECT_GT(picks, 0);

  int duplicates = 0;
  const auto records = RecordsOf(cat_, &duplicates);
  EXPECT_EQ(records.size(), 3200u);
  EXPECT_EQ(duplicates, 0);
  // Every pick's play count is there, and at most one more for each run that failed after its
  // hundred and first probe (the tune it took then is dropped, its play count stays).
  std::uint64_t played = 0;
  for (const auto& [path, record] : records) played += std::stoul(record[FieldPlayCount - 1]);
  EXPECT_GE(played, static_cast<std::uint64_t>(picks));
  EXPECT_LE(played, static_cast<std::uint64_t>(picks + deep));
}

TEST_F(WritersTest, ACatalogueInUseIsBusyAtOnceForTheStoreAndWaitedForByTheTool) {
  MakeCatalogue(cat_, {MakeFolder("music", 20)});
  {
    Holder writer(cat_, true);
    // The store never waits: writable and read-only opens alike meet a writer.
    EXPECT_EQ(OpenStore(cat_.c_str(), 1), 0u);
    EXPECT_EQ(LastOpenProblem(), OpenProblem::Busy);
    EXPECT_EQ(OpenStore(cat_.c_str(), 0), 0u);
    EXPECT_EQ(LastOpenProblem(), OpenProblem::Busy);
    const ToolRun info = Tool("info --no-wait '" + cat_ + "'");
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, "tessidex info: " + cat_ + ": in use by another program\n");
  }
  {
    // Readers share the catalogue; a writer waits for them.
    Holder reader(cat_, false);
    EXPECT_EQ(Tool("info --no-wait '" + cat_ + "'").status, 0);
    ASSERT_EQ(OpenStore(cat_.c_str(), 0), kStoreToken);
    CloseStore(kStoreToken);
    EXPECT_EQ(OpenStore(cat_.c_str(), 1), 0u);
    EXPECT_EQ(Tool("pick --no-wait '" + cat_ + "'").status, 1);
  }
  // The kept file of this process is taken up again only when nobody holds it.
  ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  CloseStore(kStoreToken);
  {
    Holder writer(cat_, true);
    EXPECT_EQ(OpenStore(cat_.c_str(), 0), 0u);
    EXPECT_EQ(LastOpenProblem(), OpenProblem::Busy);
    // Without --no-wait the tool waits, says so after a second, and goes on once it may.
    const pid_t waiting = StartTool({"info", cat_}, dir_ + "/out", dir_ + "/err");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    writer.Release();
    EXPECT_EQ(Wait(waiting), 0);
    EXPECT_EQ(Slurp(dir_ + "/err"),
              "tessidex info: " + cat_ + " is in use by another program; waiting...\n");
    EXPECT_EQ(Slurp(dir_ + "/out").rfind("fields: 46\n", 0), 0u);
  }
  ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  EXPECT_EQ(CountLive(kStoreToken), 21u);
}

}  // namespace
}  // namespace vantro::testing
