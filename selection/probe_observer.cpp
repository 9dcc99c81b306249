/*
 * Keeps one observer pointer; the release store pairs with the acquire load, so a fetching thread
 * sees the observer fully built.
 */
#include "selection/probe_observer.h"

#include <atomic>

namespace vantro {

namespace {
std::atomic<ProbeObserver*> gObserver{nullptr};
}  // namespace

void SetProbeObserver(ProbeObserver* observer) noexcept {
  gObserver.store(observer, std::memory_order_release);
}

ProbeObserver* CurrentProbeObserver() noexcept { return gObserver.load(std::memory_order_acquire); }

}  // namespace vantro
