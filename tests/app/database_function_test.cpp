// The database functions run from the window: inputs, the confirmation texts, refusals at every
// step, one run for "Go!" pressed twice, and no run beside an import.

#include "app/database_function.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/play_cycle.h"
#include "catalogue/import.h"
#include "catalogue/maintenance.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "store/memory_file.h"
#include "store/store.h"
#include "store/store_file.h"
#include "tests/support/selection_fixture.h"
#include "ui/dialog_entries.h"

namespace vantro {
namespace {

using platform::headless::HeadlessWindow;

// Runs the database functions against a real catalogue file holding four tunes, with scripted
// dialogs and rating pad answers in place of a user. A test queues its answers first, then starts
// the function, which works through them before it returns, and afterwards reads the file, the
// status text and the flags. Most tests call the function directly through Run; the last goes
// through the deferred action and an idle thread, as the window does. The catalogue at path_ is
// shared by all steps of a test, so a later step sees what an earlier one changed.
class DatabaseFunctionTest : public testing::SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    window_ = &MakeWindow();
    platform_.Pump();
    // Pad answers come from pad_ in order. Once it is empty the stub returns 2, the same number as
    // the cancel button, so a function that asks for more pads than the test planned is cancelled
    // rather than left waiting.
    Dialogs().RatingPad = [this](platform::Window&, std::string_view) {
      std::uint32_t r = 2;
      if (!pad_.empty()) {
        r = pad_.front();
        pad_.pop_front();
      }
      ++padsShown_;
      return r;
    };
    std::vector<testing::TuneSpec> tunes;
    for (int i = 0; i < 4; ++i) {
      testing::TuneSpec t = testing::Tune(PathIn("m/t" + std::to_string(i) + ".mp3"), 0, 0);
      // Each user gets a different value and score (user 1 has 100 and 200, user 5 has 104 and
      // 204), so a check can tell whose field was read or written. The numbers are the same in
      // each tune.
      for (std::uint32_t u = 0; u < kUserCount; ++u) {
        t.values[u] = 100 + u;
        t.scores[u] = 200 + u;
      }
      tunes.push_back(t);
    }
    tunes[2].path = tunes[0].path;  // slot 4 repeats slot 2
    path_ = UseCatalogue(tunes);
  }
  void TearDown() override {
    // The stub captures this fixture, so it has to go before the fixture does.
    Dialogs().RatingPad = nullptr;
    SelectionTest::TearDown();
  }

  // Answers the next question and remembers its first line.
  void Confirm(bool ok) {
    // The script runs later, when the function opens its question, so ok is captured by value.
    // Queue it before Run, which does not return until the function has ended.
    platform_.QueueDialog([this, ok](HeadlessWindow& d) {
      asked_.push_back(d.GetText(850) + "|" + d.GetText(852));
      d.Click(ok ? 1 : 2);
    });
  }
  void Run(std::uint32_t function) {
    State().DatabaseFunction = function;
    RunDatabaseFunction();
  }
  std::uint32_t Number(std::uint32_t slot, std::uint32_t field) {
    return testing::ReadNumberAt(path_, slot, field);
  }
  // The count is one higher than the number of tunes: the fixture's four tunes in slots 2 to 5
  // give 5.
  std::uint32_t Live() {
    OpenStore(path_.c_str(), 0);
    const std::uint32_t n = CountLive(kStoreToken);
    CloseStore(kStoreToken);
    return n;
  }
  void ExpectFlagsClear() {
    EXPECT_EQ(State().BusyFlag, 0u);
    EXPECT_EQ(State().JobRunning, 0u);
  }

  HeadlessWindow* window_ = nullptr;
  std::string path_;
  std::deque<std::uint32_t> pad_;
  int padsShown_ = 0;
  std::vector<std::string> asked_;
};

TEST_F(DatabaseFunctionTest, EachFunctionAsksItsConfirmationAndRuns) {
  // The first two answers go to Copy Ratings, as source user 2 and target user 5; the third picks
  // user 1 for UpScore. The other two functions take nothing from the pad.
  pad_ = {1202, 1205, 1201};
  platform_.QueueSaveFile(platform::FileDialogAnswer{PathIn("out.m3u"), 2});
  for (std::uint32_t f : {kSavePlaylist, kCopyRatings, kUpScore, kRemoveDuplicates}) {
    Confirm(true);
    Run(f);
    ExpectFlagsClear();
  }
  EXPECT_EQ(asked_, (std::vector<std::string>{
                        "Save DB as Playlist " + PathIn("out.m3u") + "|Confirm?",
                        "Copy Ratings from 2 to 5|Confirm?", "UpScore Songs for  1|Confirm?",
                        "Remove duplicates|Confirm?"}));
  EXPECT_TRUE(std::filesystem::exists(PathIn("out.m3u")));
  // User 2's value 101 has replaced user 5's 104, while user 5's current field keeps its 204: the
  // copy touches the value field alone.
  EXPECT_EQ(Number(3, ValueFieldOf(4)), 101u);
  EXPECT_EQ(Number(3, CurrentFieldOf(4)), 204u);
  EXPECT_EQ(Number(5, ValueFieldOf(0)), 2000u);
  EXPECT_EQ(Live(), 4u);  // slot 4 went as a duplicate
  EXPECT_EQ(std::string(State().StatusText.data()), "Removed 1 duplicates");
}

TEST_F(DatabaseFunctionTest, ReDefaultStartsFromTheTypedRecord) {
  // The typed number is the first slot to be rewritten, and the run goes on to the last: 4
  // rewrites slots 4 and 5. Text, a negative number and 0 rewrite nothing, and a number too large
  // for 32 bits ends up at the last record, slot 5.
  struct Case {
    std::string typed;
    bool ok;
    std::vector<std::uint32_t> rewritten;
  } const cases[] = {{"4", true, {4, 5}}, {"abc", true, {}},
                     {"-3", true, {}},    {"12345678901234567890", true, {5}},
                     {"2", false, {}},    {"0", true, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    platform_.QueueDialog([&](HeadlessWindow& d) {
      EXPECT_EQ(d.GetText(850), "Start From");
      EXPECT_EQ(d.GetText(1001), "0");
      d.Type(1001, c.typed);
      if (c.ok) d.Click(1);
    });
    Confirm(true);
    Run(kReDefault);
    for (std::uint32_t slot : {2u, 3u, 4u, 5u}) {
      const bool rewritten = std::count(c.rewritten.begin(), c.rewritten.end(), slot) != 0;
      // User 4 stands for all users here: 103 is the value from SetUp, 32 the default.
      EXPECT_EQ(Number(slot, ValueFieldOf(3)), rewritten ? 32u : 103u) << slot;
    }
    // Put the values back for the next case.
    OpenStore(path_.c_str(), 1);
    // The value fields are enough to restore, as the check above reads no other field.
    for (std::uint32_t slot = 2; slot <= 5; ++slot) {
      for (std::uint32_t u = 0; u < kUserCount; ++u) {
        WriteNumber(kStoreToken, slot, ValueFieldOf(u), 100 + u);
      }
    }
    CloseStore(kStoreToken);
  }
}

// Every refusal ends the run with nothing changed, the flags free and StatusPending set.
TEST_F(DatabaseFunctionTest, RefusalsAtEveryStepChangeNothing) {
  const std::string before = [&] {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // confirmQueued marks the cases that get as far as the question. The others must end earlier, at
  // the pad or the save dialog, and so leave asked_ empty.
  struct Case {
    const char* what;
    std::uint32_t function;
    std::deque<std::uint32_t> pad;
    bool confirmQueued;
  } const cases[] = {
      {"copy: first pad cancelled", kCopyRatings, {2}, false},
      {"copy: second pad 0", kCopyRatings, {1203, 1200}, false},
      {"copy: D", kCopyRatings, {1213}, false},
      {"copy: the same user twice", kCopyRatings, {1203, 1203}, false},
      {"upscore: cancelled", kUpScore, {2}, false},
      {"upscore: refused", kUpScore, {1204}, true},
      {"duplicates: refused", kRemoveDuplicates, {}, true},
      {"missing: refused", kRemoveMissing, {}, true},
      {"playlist: save dialog cancelled", kSavePlaylist, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pad_ = c.pad;
    asked_.clear();
    if (c.confirmQueued) Confirm(false);
    // Cleared for each case, so that the 1 expected below comes from this run and not from the one
    // before.
    State().StatusPending = 0;
    Run(c.function);
    EXPECT_EQ(State().StatusPending, 1u);
    EXPECT_EQ(asked_.size(), c.confirmQueued ? 1u : 0u);
    EXPECT_EQ(platform_.DialogScriptsLeft(), 0u);
    ExpectFlagsClear();
  }
  std::ifstream in(path_, std::ios::binary);
  // The whole file is compared byte for byte, once after all the cases, so a mismatch does not
  // tell which case caused it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

TEST_F(DatabaseFunctionTest, NoRunBesideAnImportOrWithoutACatalogue) {
  State().JobRunning = 1;
  Run(kRemoveDuplicates);
  EXPECT_TRUE(platform_.Dialogs().empty());
  // The flag belongs to the import, so the refused run must leave it set; clearing it would let
  // another job start beside the import.
  EXPECT_EQ(State().JobRunning, 1u);
  State().JobRunning = 0;

  SetText(State().SourcePath, PathIn("missing.tdx").c_str());
  Confirm(true);
  Run(kRemoveDuplicates);
  EXPECT_EQ(State().StatusPending, 1u);
  ExpectFlagsClear();
}

TEST_F(DatabaseFunctionTest, RemoveMissingFromTheWindowReportsWhatItKept) {
  // The files' folder is not there at all: every record is kept and counted.
  Confirm(true);
  Run(kRemoveMissing);
  EXPECT_EQ(Live(), 5u);
  EXPECT_EQ(std::string(State().StatusText.data()), "Removed 0, kept 4 (folder not reachable)");
  // Creating these files also creates their folder, so a file not found there now counts as gone.
  // Slots 2 and 4 share t0.mp3 and slot 5 has t3.mp3, which leaves slot 3 to be removed: 5 live
  // records become 4.
  Touch("m/t0.mp3");
  Touch("m/t3.mp3");
  Confirm(true);
  Run(kRemoveMissing);
  EXPECT_EQ(Live(), 4u);  // t1.mp3 is gone from a folder that is there
  EXPECT_EQ(std::string(State().StatusText.data()), "Removed 1, kept 0 (folder not reachable)");
}

// A catalogue whose writes fail (the device, a full disk): the run says why on the status line
// instead of counting the tunes it meant to change.
TEST_F(DatabaseFunctionTest, WritesThatFailAreToldNotCounted) {
  MemoryFileSystem memory;
  SetStoreFileSystem(&memory);
  SetText(State().SourcePath, "mem.tdx");
  ASSERT_EQ(CreateTuneCatalogue(), 1u);
  // Files gone from a folder that is there: Remove Missing deletes their records.
  Touch("m/other.mp3");
  for (const char* name : {"m/a.mp3", "m/b.mp3", "m/c.mp3"})
    AddTune(kStoreToken, PathIn(name).c_str());
  CloseStore(kStoreToken);
  // Set after the catalogue is built and closed, since building it needs writes that succeed. From
  // here each change is refused, so the records stay as they are and every case still finds work
  // to do.
  memory.allowChange = [](std::uint64_t) { return false; };
  struct Case {
    const char* what;
    std::uint32_t function;
    std::deque<std::uint32_t> pad;
    int error;
  } const cases[] = {
      {"copy", kCopyRatings, {1201, 1202}, EIO},
      {"upscore", kUpScore, {1203}, ENOSPC},
      {"redefault", kReDefault, {}, EIO},
      {"missing", kRemoveMissing, {}, EDQUOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memory.failError = c.error;
    pad_ = c.pad;
    if (c.function == kReDefault) {
      platform_.QueueDialog([](HeadlessWindow& d) {
        d.Type(1001, "1");
        d.Click(1);
      });
    }
    Confirm(true);
    Run(c.function);
    EXPECT_EQ(StatusText(), WriteProblemText(c.error));
    ExpectFlagsClear();
  }
  // The file system is a local of this test, so the store must let go of it before it is
  // destroyed.
  SetStoreFileSystem(nullptr);
}

TEST_F(DatabaseFunctionTest, GoPressedTwiceStartsOneRun) {
  SetPlayCycleHooks([] {
    PlayCycleHooks h;
    h.RunDatabaseFunction = &RunDatabaseFunction;
    return h;
  }());
  // The function is chosen once, then requested twice and the timer fired twice, yet one thread is
  // queued. The answer is queued before RunIdleThreads because the question comes up inside that
  // thread.
  State().DatabaseFunction = kRemoveDuplicates;
  RequestDeferredAction(*window_, kActionDatabaseFunction, 1000);
  RequestDeferredAction(*window_, kActionDatabaseFunction, 1000);
  OnDeferredTimer(*window_);
  OnDeferredTimer(*window_);
  EXPECT_EQ(platform_.IdleThreadsQueued(), 1u);
  Confirm(true);
  platform_.RunIdleThreads();
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_EQ(Live(), 4u);
  ExpectFlagsClear();
}

}  // namespace
}  // namespace vantro
