// The main window's controls: built once at creation, shown and enabled by view and mode.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace vantro {

void BuildMainWindow(platform::Window& window);
void ApplyViewAndMode(platform::Window& window);
void FillUserLists(platform::Window& window);
void AddTooltip(platform::Window& window, platform::ControlId id, std::string_view text);

}  // namespace vantro
