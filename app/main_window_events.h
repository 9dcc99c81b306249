// The main window's event handling: creation, commands, timers, close, destroy and the end of
// the session, size changes and the tray, painting, the position slider, the system-menu entries,
// the popup menu and double-clicks in the PlayQueue.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "platform/platform.h"

namespace vantro {

class MainWindowEvents : public platform::WindowEvents {
 public:
  void OnCreate(platform::Window& w) override;
  void OnCommand(platform::Window& w, platform::ControlId id, std::uint32_t code) override;
  void OnTimer(platform::Window& w, std::uint32_t timerId) override;
  void OnClose(platform::Window& w) override;
  void OnDestroy(platform::Window& w) override;
  void OnEndSession(platform::Window& w) override;
  void OnSize(platform::Window& w, platform::SizeEvent event) override;
  void OnPaint(platform::Window& w, platform::Painter& painter) override;
  void OnSlider(platform::Window& w, platform::ControlId id, int position) override;
  void OnSystemCommand(platform::Window& w, std::uint32_t entryId) override;
  void OnContextMenu(platform::Window& w, platform::ControlId child) override;
  void OnRightButtonUp(platform::Window& w) override;
  void OnListDoubleClick(platform::Window& w, platform::ControlId id) override;
  void OnTray(platform::Window& w, platform::TrayEvent event) override;
  void OnDrop(platform::Window& w, const std::vector<std::string>& paths) override;
};

// Saves the settings unless this run's way out saved them already (close, destroy, the end of
// the session, or the display going away all end here, and the file is written once).
void SaveSettingsOnceAtExit();

// The one instance the main window uses.
MainWindowEvents& MainWindowEventsInstance();

// The tray tip while no tune plays.
inline constexpr std::string_view kTrayTip = "Vantro 1.01";

// The window's title while no tune plays.
inline constexpr std::string_view kWindowTitle = "Vantro";

// The tray tip now: NowPlayingCaption while playing, or the tune's path when it has no title;
// else kTrayTip (cut by the platform).
std::string TrayTipNow();

// The window title now: NowPlayingCaption while playing, else kWindowTitle.
std::string WindowTitleNow(const platform::Window& window);

// The popup menu's entries for the state given, in their order.
std::vector<platform::MenuEntry> PopupEntries(const AppState& state);

// How long the end of the program waits for a job that still works on the catalogue.
inline constexpr std::uint32_t kExitWaitMs = 5000;

}  // namespace vantro
