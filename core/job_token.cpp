/*
 * Counts live jobs through the lifetime of JobToken objects, claims BusyFlag with retries, and
 * starts threads that count as alive from before their launch.
 */
#include "core/job_token.h"

#include <memory>
#include <thread>
#include <utility>

#include "core/app_state.h"
#include "platform/platform.h"

namespace vantro {

namespace {
std::atomic<std::uint32_t> g_liveJobs{0};
}

JobToken::JobToken() noexcept { g_liveJobs.fetch_add(1, std::memory_order_acq_rel); }
JobToken::~JobToken() { g_liveJobs.fetch_sub(1, std::memory_order_acq_rel); }

std::uint32_t LiveJobs() noexcept { return g_liveJobs.load(std::memory_order_acquire); }

bool ClaimBusyForJob(int tries, std::chrono::milliseconds wait) {
  AppState& s = State();
  for (int i = 0; i < tries; ++i) {
    if (ClaimFlag(s.BusyFlag)) return true;
    // Tested after the claim, so the user-interface thread gets its one attempt but never sleeps.
    if (platform::Current().IsUiThread()) return false;
    std::this_thread::sleep_for(wait);
  }
  return false;
}

void StartJobThread(std::function<void()> job, std::function<void()> after) {
  if (!job) return;
  // Shared because std::function needs a copyable closure and JobToken cannot be copied; copies of
  // the closure still count as one job.
  auto token = std::make_shared<JobToken>();
  platform::Current().StartIdleThread(
      [job = std::move(job), token, after = std::move(after)]() mutable {
        job();
        token.reset();  // the job has ended, whatever still holds the closure
        if (after) after();
      });
}

}  // namespace vantro
