#include "app/main_window_events.h"

#include "app/commands.h"
#include "app/play_cycle.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "ui/main_window_layout.h"

namespace vantro {

namespace {

// Shared by close and destroy: the file always reflects the state at exit.
void ShutDown(platform::Window&) {
  SaveSettings();
  platform::Current().TrayDelete();
  platform::Current().Quit(0);
}

}  // namespace

MainWindowEvents& MainWindowEventsInstance() {
  static MainWindowEvents events;
  return events;
}

void MainWindowEvents::OnCreate(platform::Window& w) { BuildMainWindow(w); }

void MainWindowEvents::OnCommand(platform::Window& w, platform::ControlId id, std::uint32_t code) {
  RunCommand(w, id, code);
}

void MainWindowEvents::OnTimer(platform::Window& w, std::uint32_t timerId) {
  switch (timerId) {
    case ids::kTimerTick:
      OnTickTimer(w);
      break;
    case ids::kTimerDeferred:
      OnDeferredTimer(w);
      break;
    case ids::kTimerBlitz:
      OnBlitzTimer(w);
      break;
    default:
      break;
  }
}

void MainWindowEvents::OnClose(platform::Window& w) { ShutDown(w); }

void MainWindowEvents::OnDestroy(platform::Window& w) { ShutDown(w); }

void MainWindowEvents::OnEndSession(platform::Window& w) {
  SaveSettings();
  w.Destroy();
}

void MainWindowEvents::OnSize(platform::Window& w, platform::SizeEvent) {
  State().FullMode = w.IsMaximized() ? 1 : 0;
}

void MainWindowEvents::OnSystemCommand(platform::Window& w, std::uint32_t entryId) {
  if (entryId == ids::kSysMenuPlay) w.PostCommand(ids::kPlayStop);
  if (entryId == ids::kSysMenuSkip) w.PostCommand(ids::kSkip);
}

}  // namespace vantro
