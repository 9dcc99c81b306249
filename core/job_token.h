// Which jobs are alive, so that a flag left behind can be told from a flag still in use.
//
// A stage thread holds a JobToken for its whole life (the driver creates the token before it
// starts the thread); so does a user-interface action that holds BusyFlag across a modal dialog.
// The status refresh releases a left-over flag only while no token is held: a flag whose job has
// returned is recovered, a flag whose job still works is never taken from it.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantro {

class JobToken {
 public:
  JobToken() noexcept;
  ~JobToken();
  JobToken(const JobToken&) = delete;
  JobToken& operator=(const JobToken&) = delete;
};

// Number of tokens held now.
std::uint32_t LiveJobs() noexcept;

}  // namespace vantro

#include <chrono>
#include <functional>

namespace vantro {

// Claims BusyFlag for a job: up to `tries` attempts `wait` apart. On the user-interface thread it
// tries once, since that thread never waits for a job to let go.
bool ClaimBusyForJob(int tries, std::chrono::milliseconds wait);

// Starts job on an idle thread holding a JobToken for its whole life. The token exists before the
// thread does: a job that has not been scheduled yet already counts as alive, so no stage starts
// beside it and the status refresh takes no flag from it. An empty job starts nothing. after,
// when given, runs on the job's thread once the token is gone.
void StartJobThread(std::function<void()> job, std::function<void()> after = {});

}  // namespace vantro
