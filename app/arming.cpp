/*
 * Steps both shared arming counters towards zero.
 */
#include "app/arming.h"

#include "core/app_state.h"

namespace vantro {

void CountDownArming() noexcept {
  AppState& s = State();
  for (std::uint32_t* arm : {&s.UserArm, &s.AltArm}) {
    // Unsigned: decrementing zero would wrap.
    if (*arm > 0) *arm -= 1;
  }
}

}  // namespace vantro
