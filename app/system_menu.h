// The entries the program adds to the main window's system menu.
#pragma once

#include "platform/platform.h"

namespace vantro {

// Replaces the system-menu entries: a separator, "Play"/"Stop" (1) following Playing, "Skip" (3).
void AddSystemMenuEntries(platform::Window& window);

}  // namespace vantro
