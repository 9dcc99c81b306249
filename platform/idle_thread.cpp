#include "platform/idle_thread.h"

#include <pthread.h>
#include <sched.h>

#include <system_error>
#include <thread>
#include <utility>

namespace vantro::platform {

namespace {

void SetIdlePriority() {
  sched_param param{};
  param.sched_priority = 0;
  // A refusal leaves the thread at normal priority, which is slower for the user but harmless.
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

}  // namespace

bool StartDetachedIdleThread(std::function<void()> job) {
  try {
    std::thread([job = std::move(job)]() mutable {
      SetIdlePriority();
      job();
      // Captures go here, on the worker, not whenever the thread object is reclaimed.
      job = nullptr;
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace vantro::platform
