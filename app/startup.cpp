/*
 * Brings the program up to a shown main window, then runs the platform's message loop. The steps
 * pass values through the shared AppState, so their order matters: settings load before the window
 * position is read from it, and the own settings load before the volume and the gapless flag are
 * taken.
 */
#include "app/startup.h"

#include "app/keyboard.h"
#include "app/main_window_events.h"
#include "app/system_menu.h"
#include "app/volume.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/own_settings.h"
#include "core/settings.h"
#include "playback/player_control.h"
#include "selection/memory_file.h"
#include "selection/selection_state.h"
#include "ui/platform_hooks.h"

namespace vantro {

platform::Window* StartUp(platform::Platform& platform, int argc, char** argv,
                          const std::string& programDir) {
  AppState& s = State();
  SetCommandLine(argc, argv);
  HookProgramToPlatform();
  LoadSettings(programDir);

  platform::MainWindowSpec desc;
  desc.className = "Vantro";
  desc.title = "Vantro";
  // Without SavePos, x and y keep the defaults of MainWindowSpec.
  if (s.SavePos) {
    desc.x = static_cast<int>(s.WindowLeft.load());
    desc.y = static_cast<int>(s.WindowTop.load());
  }
  desc.width = 122;
  desc.height = 55;
  desc.events = &MainWindowEventsInstance();
  ClearArtistMemory();
  LoadMemories(std::string(s.ProgramDir.data()) + kMemoriesFileName);
  LoadOwnSettings(s.ProgramDir.data());
  TakeKeptVolume();
  // Audio tunes follow one another without a gap unless the own settings say "gapless=0".
  SetGapless(Own().Flag(kGaplessKey).value_or(true));

  platform.SetKeyHook([](std::uint32_t vk) { return HandleShortcutKey(vk); });
  platform::Window* window = platform.CreateMainWindow(desc);
  // A null window ends start-up before any argument is looked at, and RunProgram turns it into
  // exit code 1.
  if (window == nullptr) return nullptr;
  window->Show(platform::ShowCommand::Normal);
  window->SetTopMost(s.OnTop == 1);

  std::string argument;
  // Starts at 1 because argument 0 is by convention the program's name.
  for (std::uint32_t i = 1; GetArgument(i, argument) == kArgumentFound; ++i) {
    if (ArgumentIsOption(i) || !ArgumentStartsPlay(argument)) continue;
    s.Playing = 1;
    window->SetText(ids::kPlayStop, "Stop");
    window->SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
  }
  // Comes after the loop because the Play/Stop entry reads Playing, which an argument may just
  // have set.
  AddSystemMenuEntries(*window);
  s.RandomTick = platform.TickCount();
  return window;
}

int RunProgram(platform::Platform& platform, int argc, char** argv) {
  if (StartUp(platform, argc, argv, FindProgramDir()) == nullptr) return 1;
  return platform.Run();
}

}  // namespace vantro
