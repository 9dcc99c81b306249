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
