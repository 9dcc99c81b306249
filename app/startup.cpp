#include "app/startup.h"

#include <vector>

#include "app/keyboard.h"
#include "app/main_window_events.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "selection/selection_state.h"

namespace vantro {

void AddSystemMenuEntries(platform::Window& window) {
  std::vector<platform::MenuEntry> entries;
  entries.push_back({0, "", false, true});
  entries.push_back({ids::kSysMenuPlay, State().Playing ? "Stop" : "Play", false, false});
  entries.push_back({ids::kSysMenuSkip, "Skip", false, false});
  window.SetSystemMenuEntries(entries);
}

platform::Window* StartUp(platform::Platform& platform, int argc, char** argv,
                          const std::string& programDir) {
  AppState& s = State();
  SetCommandLine(argc, argv);
  LoadSettings(programDir);

  platform::MainWindowSpec desc;
  desc.className = "Vantro";
  desc.title = "Vantro";
  if (s.SavePos) {
    desc.x = static_cast<int>(s.WindowLeft.load());
    desc.y = static_cast<int>(s.WindowTop.load());
  }
  desc.width = 122;
  desc.height = 55;
  desc.events = &MainWindowEventsInstance();
  ClearArtistMemory();

  platform.SetKeyHook([](std::uint32_t vk) { return HandleShortcutKey(vk); });
  platform::Window* window = platform.CreateMainWindow(desc);
  if (window == nullptr) return nullptr;
  window->Show(platform::ShowCommand::Normal);
  window->SetTopMost(s.OnTop == 1);

  std::string argument;
  for (std::uint32_t i = 1; GetArgument(i, argument) == kArgumentFound; ++i) {
    if (ArgumentIsOption(i) || !ArgumentStartsPlay(argument)) continue;
    s.Playing = 1;
    window->SetText(ids::kPlayStop, "Stop");
    window->SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
  }
  AddSystemMenuEntries(*window);
  s.RandomTick = platform.TickCount();
  return window;
}

int RunProgram(platform::Platform& platform, int argc, char** argv) {
  if (StartUp(platform, argc, argv, FindProgramDir()) == nullptr) return 1;
  return platform.Run();
}

}  // namespace vantro
