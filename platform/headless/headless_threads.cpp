// Idle threads, calls from other threads, posted work and the passing of time.
#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/headless/headless_internal.h"
#include "platform/idle_thread.h"

namespace vantro::platform::headless {

// Runs background jobs and keeps a simulated clock. In Deferred mode jobs wait in deferred_ until
// RunIdleThreads runs them on its caller's thread; otherwise each is given a real thread, counted
// in running_ under threadLock_. PumpUntil waits in wall-clock time, whereas timers and playback
// follow now_, which AdvanceTime moves and copies to nowShared_ for TickCount.
void HeadlessPlatform::StartIdleThread(std::function<void()> job) {
  std::unique_lock<std::mutex> g(threadLock_);
  ++started_;
  if (threadMode_ == ThreadMode::Deferred) {
    deferred_.push_back(std::move(job));
    return;
  }
  // Counted before the thread exists, so WaitIdleThreads cannot see zero between the start and the
  // job.
  ++running_;
  g.unlock();
  const bool started = StartDetachedIdleThread([this, job = std::move(job)] {
    job();
    // Held through the post below, so a waiter cannot see zero while this thread still has to use
    // the dispatcher.
    std::lock_guard<std::mutex> lg(threadLock_);
    --running_;
    threadsDone_.notify_all();
    // Wake a test that pumps while it waits for the threads.
    dispatcher_.Post([] {});
  });
  if (!started) {
    // No thread could be made: the job is dropped, as on the real platform.
    std::lock_guard<std::mutex> lg(threadLock_);
    --running_;
    threadsDone_.notify_all();
  }
}

std::size_t HeadlessPlatform::IdleThreadsStarted() const {
  std::lock_guard<std::mutex> g(threadLock_);
  return started_;
}

std::size_t HeadlessPlatform::IdleThreadsQueued() const {
  std::lock_guard<std::mutex> g(threadLock_);
  return deferred_.size();
}

std::size_t HeadlessPlatform::RunIdleThreads() {
  std::size_t count = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> g(threadLock_);
      if (deferred_.empty()) break;
      job = std::move(deferred_.front());
      deferred_.pop_front();
    }
    // Run without the lock, so the job may call StartIdleThread; in Deferred mode the new job
    // joins the queue and runs in this same call.
    job();
    ++count;
  }
  return count;
}

bool HeadlessPlatform::WaitIdleThreads(int timeoutMs) {
  return PumpUntil(
      [&] {
        std::lock_guard<std::mutex> g(threadLock_);
        return running_ == 0;
      },
      timeoutMs);
}

bool HeadlessPlatform::IsUiThread() const { return dispatcher_.IsUiThread(); }

void HeadlessPlatform::CallOnUiThread(const std::function<void()>& call) { dispatcher_.Call(call); }

void HeadlessPlatform::PostToUiThread(std::function<void()> work) {
  dispatcher_.Post(std::move(work));
}

std::uint32_t HeadlessPlatform::TickCount() const {
  return static_cast<std::uint32_t>(tickBase_.load() + nowShared_.load());
}

void HeadlessPlatform::SetTickCount(std::uint32_t tick) {
  // Unsigned wrap-around makes any tick reachable: at now_ 5000, tick 100 gives a base of 2^32 -
  // 4900, and TickCount's sum cut to 32 bits is 100 again.
  tickBase_.store(tick - static_cast<std::uint32_t>(now_));
}

std::size_t HeadlessPlatform::Pump() {
  AssertUiThread();
  return dispatcher_.Drain(kPumpLimit);
}

bool HeadlessPlatform::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump();
    // Checked before the deadline, so a timeout of 0 still gets one pump and one check.
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // Waits at most 20 ms at a time, so a condition that changes without posted work is still
    // noticed.
    dispatcher_.WaitForWork(static_cast<int>(std::min<long long>(left, 20)));
  }
}

void HeadlessPlatform::AdvanceTime(std::uint32_t ms) {
  AssertUiThread();
  const std::uint64_t target = now_ + ms;
  for (;;) {
    HeadlessWindow* next = nullptr;
    std::uint64_t nextSerial = 0;
    std::uint32_t nextId = 0;
    // One past the target, so with now_ 100 and ms 50 a timer due at 150 fires and one due at 151
    // does not. On a tie the first timer met wins.
    std::uint64_t due = target + 1;
    for (auto& w : windows_) {
      if (w->destroyed_ || w->ended_) continue;
      for (const auto& [id, t] : w->timers_)
        if (t.due < due) {
          due = t.due;
          next = w.get();
          nextSerial = w->serial_;
          nextId = id;
        }
    }
    if (!next) break;
    if (playbackFollowsTime_ && due > now_) AdvancePlayback(static_cast<std::uint32_t>(due - now_));
    now_ = std::max(now_, due);
    nowShared_.store(now_);
    Pump();
    // The posted work may have killed or restarted the timer, or ended and freed its dialog.
    next = WindowBySerial(nextSerial);
    if (!next) continue;
    auto it = next->timers_.find(nextId);
    // A restarted timer has a new due time; the search then begins again instead of firing it
    // early.
    if (next->destroyed_ || next->ended_ || it == next->timers_.end() || it->second.due != due)
      continue;
    next->FireTimer(nextId);
  }
  if (playbackFollowsTime_ && target > now_)
    AdvancePlayback(static_cast<std::uint32_t>(target - now_));
  now_ = target;
  nowShared_.store(now_);
  Pump();
}

}  // namespace vantro::platform::headless
