/*
 * Gathers the main window's extra system-menu entries in a list and hands them over in one call.
 */
#include "app/system_menu.h"

#include <vector>

#include "core/app_state.h"
#include "core/ids.h"

namespace vantro {

void AddSystemMenuEntries(platform::Window& window) {
  std::vector<platform::MenuEntry> entries;
  entries.push_back({0, "", false, true});
  // The label is picked once, from Playing at call time.
  entries.push_back({ids::kSysMenuPlay, State().Playing ? "Stop" : "Play", false, false});
  entries.push_back({ids::kSysMenuSkip, "Skip", false, false});
  entries.push_back({ids::kSysMenuFullWindow, "Full Window", false, false});
  window.SetSystemMenuEntries(entries);
}

}  // namespace vantro
