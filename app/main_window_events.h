// The main window's event handling: creation, commands, timers, size, close and the session end.
#pragma once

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
  void OnSystemCommand(platform::Window& w, std::uint32_t entryId) override;
};

// The one instance the main window uses.
MainWindowEvents& MainWindowEventsInstance();

}  // namespace vantro
