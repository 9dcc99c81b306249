// The U and A arming of the keyboard, which the play-cycle tick counts down: a digit pressed
// while one is armed picks a user or an Alt mode.
#pragma once

#include <cstdint>

namespace vantro {

inline constexpr std::uint32_t kArmTicks = 10;

// Called by every play-cycle tick: a U or A arming lasts ten ticks.
void CountDownArming() noexcept;

}  // namespace vantro
