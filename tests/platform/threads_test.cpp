// Calls from worker threads reach the UI thread and wait for it; on both platforms.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/headless/headless_platform.h"
#include "platform/idle_thread.h"

#include "tests/platform/fixture.h"

namespace vantro::platform::test {
namespace {

using Threads = Contract;

// Each call the worker makes on the window waits for the UI thread, so this thread has to pump
// events before it joins. Joining first would leave both threads waiting for each other.
TEST_P(Threads, WorkerCallsRunOnTheUiThreadAndReturnAnswers) {
  Recorder ev;
  Window* w = MakeMain(ev, 400, 300);
  ASSERT_TRUE(w->CreateControl({5300, ControlKind::Field, "", {8, 130, 200, 20}}));
  ASSERT_TRUE(w->CreateControl({5500, ControlKind::ListView, "", {0, 160, 400, 100}}));
  w->ListAddColumn(5500, 0, "Title", 100);
  std::atomic<bool> done{false};
  std::string readBack;
  // The flags start opposite to what is expected, so a worker that never ran cannot pass. They and
  // readBack can be plain variables because they are checked only after join(); done is atomic
  // because it is polled while the worker runs.
  bool workerOnUi = true, callOnUi = false;
  std::thread worker([&] {
    workerOnUi = p().IsUiThread();
    w->SetText(5300, "Vantro Building");
    readBack = w->GetText(5300);
    p().CallOnUiThread([&] { callOnUi = p().IsUiThread(); });
    done = true;
  });
  EXPECT_TRUE(d().PumpUntil([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_FALSE(workerOnUi);
  EXPECT_TRUE(callOnUi);
  EXPECT_EQ(readBack, "Vantro Building");
  EXPECT_EQ(w->GetText(5300), "Vantro Building");
}

TEST_P(Threads, ManyWorkersKeepTheirOwnOrder) {
  Recorder ev;
  Window* w = MakeMain(ev, 400, 300);
  ASSERT_TRUE(w->CreateControl({5500, ControlKind::ListView, "", {0, 0, 400, 300}}));
  w->ListAddColumn(5500, 0, "Title", 100);
  w->ListAddColumn(5500, 1, "Worker", 50);
  constexpr int kWorkers = 4, kRows = 40;
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kWorkers; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRows; ++i) {
        // Other workers' rows may land between this call and the next. The returned index still
        // names this worker's row, since rows are only added at the end and none are removed.
        int row = w->ListInsertRow(5500, -1, std::to_string(i));
        w->ListSetCell(5500, row, 1, std::to_string(t));
      }
      w->PostCommand(static_cast<ControlId>(100 + t));
      ++finished;
    });
  EXPECT_TRUE(d().PumpUntil([&] { return finished.load() == kWorkers; }, 10000));
  for (auto& t : workers) t.join();
  // Posted commands are not waited for by the workers, so finished can reach 4 while some are
  // still queued. The count is checked further down.
  d().PumpUntil([&] { return ev.commands.size() == kWorkers; }, 2000);
  ASSERT_EQ(w->ListRowCount(5500), kWorkers * kRows);
  // next[t] is the title due next from worker t. Rows (0, worker 2), (0, worker 0), (1, worker 2)
  // pass and leave next[2] at 2; worker 2's "1" ahead of its "0" would fail.
  std::vector<int> next(kWorkers, 0);
  for (int r = 0; r < kWorkers * kRows; ++r) {
    int t = std::stoi(w->ListCell(5500, r, 1));
    EXPECT_EQ(w->ListCell(5500, r, 0), std::to_string(next[t]++)) << "row " << r;
  }
  EXPECT_EQ(ev.commands.size(), static_cast<std::size_t>(kWorkers));
  EXPECT_TRUE(ev.commandOnUiThread);
}

TEST_P(Threads, IdleThreadRunsDetachedAtIdlePriority) {
  Recorder ev;
  Window* w = MakeMain(ev);
  ASSERT_TRUE(w->CreateControl({5303, ControlKind::Field, "", {8, 8, 100, 20}}));
  d().UseRealThreads();
  std::atomic<int> policy{-1};
  std::atomic<bool> onUi{true}, done{false};
  // A detached thread cannot be joined, so the job stores done last: once it is seen, policy and
  // onUi are set too.
  p().StartIdleThread([&] {
    policy = sched_getscheduler(0);
    onUi = p().IsUiThread();
    w->SetText(5303, "37 tunes prepared");
    done = true;
  });
  EXPECT_TRUE(d().PumpUntil([&] { return done.load(); }, 5000));
  EXPECT_EQ(policy.load(), SCHED_IDLE);
  EXPECT_FALSE(onUi.load());
  EXPECT_EQ(w->GetText(5303), "37 tunes prepared");
}

TEST_P(Threads, WorkerOpensADialogAndGetsItsResult) {
  Recorder mainEv;
  Window* w = MakeMain(mainEv);
  Recorder ev;
  // The clicked control's id becomes the dialog's result: button 1 leads to EndDialog(1), and
  // RunDialog returns 1 to the worker.
  ev.onCommand = [](Window& dlg, ControlId id, std::uint32_t) {
    dlg.EndDialog(static_cast<int>(id));
  };
  static constexpr DialogControl kControls[] = {
      {1, ControlKind::Button, "Cancel", {85, 52, 50, 14}}};
  DialogTemplate t;
  t.templateId = 1005;
  t.caption = "Vantro 1.01";
  t.width = 190;
  t.height = 72;
  t.controls = kControls;
  d().WhenDialogOpens([&](Window& dlg) { d().Click(dlg, 1); });
  // -100 means no answer yet. It differs from the expected 1 and from the -1 with which the Qt
  // driver ends a dialog left open.
  std::atomic<int> result{-100};
  std::thread worker([&] { result = p().RunDialog(t, ev, nullptr); });
  EXPECT_TRUE(d().PumpUntil([&] { return result.load() != -100; }, 8000));
  worker.join();
  EXPECT_EQ(result.load(), 1);
  (void)w;
}

TEST_P(Threads, ADestroyedWindowIsHarmlessFromAWorker) {
  Recorder ev;
  Window* w = MakeMain(ev);
  ASSERT_TRUE(w->CreateControl({5300, ControlKind::Field, "x", {8, 8, 100, 20}}));
  // The worker goes on using w after this: its calls must return instead of hanging, the text
  // reads as empty and the command is dropped.
  w->Destroy();
  std::atomic<bool> done{false};
  std::string text = "unset";
  std::thread worker([&] {
    w->SetText(5300, "late");
    text = w->GetText(5300);
    w->PostCommand(1);
    done = true;
  });
  EXPECT_TRUE(d().PumpUntil([&] { return done.load(); }, 5000));
  worker.join();
  // Gives a command that was wrongly queued the chance to arrive before the check.
  d().Pump();
  EXPECT_EQ(text, "");
  EXPECT_TRUE(ev.commands.empty());
}

TEST_P(Threads, UiThreadAssertionHoldsOnTheUiThreadAndInMarshalledCalls) {
  // The setting outlives this test, so the earlier value is put back at the end.
  const bool was = UiThreadChecks();
  SetUiThreadChecks(true);
  Recorder ev;
  MakeMain(ev);
  AssertUiThread();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    p().CallOnUiThread([] { AssertUiThread(); });
    done = true;
  });
  EXPECT_TRUE(d().PumpUntil([&] { return done.load(); }, 5000));
  worker.join();
  SetUiThreadChecks(was);
}

VANTRO_ON_BOTH_PLATFORMS(Threads);

TEST(UiThreadAssertion, AbortsOffTheUiThreadNamingTheCaller) {
  // This style runs the test afresh in a child process, so the platform made inside the statement
  // never becomes current in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        headless::HeadlessPlatform platform;  // turns the checks on
        SetCurrent(&platform);
        std::thread([] { AssertUiThread(); }).join();
      },
      "threads_test.cpp:[0-9]+ .*ran off the user-interface thread");
  // Without a platform there is no thread to hold to.
  SetCurrent(nullptr);
  std::thread([] { AssertUiThread(); }).join();
}

// The helper both platforms start their idle threads with: the job runs at idle priority and
// what it captured is let go once it has run, so a job's references never outlive it.
TEST(IdleThreadHelper, RunsTheJobAtIdlePriorityThenReleasesItsCaptures) {
  auto token = std::make_shared<int>(0);
  std::promise<int> policy;
  std::future<int> seen = policy.get_future();
  ASSERT_TRUE(
      StartDetachedIdleThread([token, &policy] { policy.set_value(sched_getscheduler(0)); }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The promise is fulfilled inside the job, before its captures are destroyed, so the future
  // alone would not show the release. The count falls to 1 when only the test's own token is left.
  while (token.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(token.use_count(), 1) << "the job's captures were released";
  // The bounded wait makes a job that never ran fail here, where get() would block forever.
  ASSERT_EQ(seen.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(seen.get(), SCHED_IDLE);
}

}  // namespace
}  // namespace vantro::platform::test
