// The main window's controls: building them when the window is created, showing the chosen view
// and enabling what the source mode and Alt mode allow, the user lists and the tooltips.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "ui/main_window_table.h"

namespace vantro {

// The layout quantities of the screen as BuildMainWindow read it (all zero before then). Any
// thread may call it; the player and the cover art place themselves by it.
layout::Metrics ScreenMetrics() noexcept;

// Client-area rectangles that the window paints itself.
platform::Rect CoverRegion() noexcept;   // left W/2, top 25, right W, bottom W/2
platform::Rect RatingRegion() noexcept;  // left 5, top 55, right W/2, bottom 75

// On the creation of the main window: every control, the window's first state, timer 1.
// User-interface thread.
void BuildMainWindow(platform::Window& window);

// Visibility of the view controls and the enabled state that the source mode, the Alt mode and
// the "All" box decide. User-interface thread.
void ApplyViewAndMode(platform::Window& window);

// Fills the user combo and the Alt mode combo from the settings and selects the current ones.
void FillUserLists(platform::Window& window);

// Takes the queue list's column widths and the window's corner into AppState (a maximised or
// minimised window keeps the saved corner), then saves the settings. User-interface thread.
void SaveSettingsOf(platform::Window* window);

// Attaches a tooltip to a control of the main window or of a dialog.
void AddTooltip(platform::Window& window, platform::ControlId id, std::string_view text);

}  // namespace vantro
