// The keyboard shortcuts of the main window's message loop.
#pragma once

#include <cstdint>

namespace vantro {

inline constexpr std::uint32_t kArmTicks = 10;

// Examines a key pressed in the main window or one of its controls; true when it was a shortcut,
// which then never reaches the control.
bool HandleShortcutKey(std::uint32_t virtualKey);

// Called by every play-cycle tick: a U or A arming lasts ten ticks.
void CountDownArming() noexcept;

}  // namespace vantro
