/*
 * Owns the shared state and resets it in place, since atomics cannot be assigned.
 */
#include "core/app_state.h"

#include <memory>

namespace vantro {

namespace {
AppState g_state;
}

AppState& State() noexcept { return g_state; }

void ResetAppState() noexcept {
  std::destroy_at(&g_state);
  std::construct_at(&g_state);
}

}  // namespace vantro
