// The keyboard shortcuts of the main window's message loop.
#pragma once

#include <cstdint>

#include "app/arming.h"

namespace vantro {

// Examines a key pressed in the main window or one of its controls; true when it was a shortcut,
// which then never reaches the control.
bool HandleShortcutKey(std::uint32_t virtualKey);

}  // namespace vantro
