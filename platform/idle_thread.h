// The one way both platforms start background work: a detached thread at idle priority.
#pragma once

#include <functional>

namespace vantro::platform {

// Runs job on a new detached thread that first lowers itself to the idle scheduling class, so it
// takes only time nothing else wants. Returns false when no thread could be made: the job is
// then dropped unrun and its captures are released before this returns.
bool StartDetachedIdleThread(std::function<void()> job);

}  // namespace vantro::platform
