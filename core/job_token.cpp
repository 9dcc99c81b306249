#include "core/job_token.h"

namespace vantro {

namespace {
std::atomic<std::uint32_t> g_liveJobs{0};
}

JobToken::JobToken() noexcept { g_liveJobs.fetch_add(1, std::memory_order_acq_rel); }
JobToken::~JobToken() { g_liveJobs.fetch_sub(1, std::memory_order_acq_rel); }

std::uint32_t LiveJobs() noexcept { return g_liveJobs.load(std::memory_order_acquire); }

}  // namespace vantro
