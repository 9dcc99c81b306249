#include "platform/platform.h"

#include <atomic>
#include <cstdlib>
#include <cstdio>

namespace vantro::platform {

namespace {
std::atomic<Platform*> g_current{nullptr};
}

Platform& Current() {
  Platform* p = g_current.load(std::memory_order_acquire);
  if (p == nullptr) {
    std::fputs("vantro: no platform set\n", stderr);
    std::abort();
  }
  return *p;
}

void SetCurrent(Platform* platform) { g_current.store(platform, std::memory_order_release); }

}  // namespace vantro::platform
