// The program's entry and the one place that wires it together: the Qt platform, the player, the
// dialogs and the jobs are handed to the parts that call them, then the start-up sequence and the
// message loop run.
#include <cstdio>
#include <cstdlib>

#include "app/database_function.h"
#include "app/database_options.h"
#include "app/dialog_entries.h"
#include "app/internals.h"
#include "app/play_cycle.h"
#include "app/tune_info.h"
#include "app/startup.h"
#include "platform/qt/qt_platform.h"

namespace {

// Each section is filled by the part of the program that builds it.
void WireProgram(vantro::platform::Platform&) {
  vantro::PlayCycleHooks hooks;
  // Player and cover art.

  // Dialogs and jobs.
  vantro::Dialogs().TuneInfo = [](vantro::platform::Window& owner) { vantro::ShowTuneInfo(owner); };
  vantro::Dialogs().DatabaseOptions = [](vantro::platform::Window& owner) {
    vantro::ShowDatabaseOptions(owner);
  };
  vantro::Dialogs().Internals = [](vantro::platform::Window& owner) { vantro::ShowInternals(owner); };
  hooks.RunDatabaseFunction = &vantro::RunDatabaseFunction;

  vantro::SetPlayCycleHooks(hooks);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt's ffmpeg media backend crashes when no sound device exists; GStreamer falls back quietly.
  setenv("QT_MEDIA_BACKEND", "gstreamer", 1);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  WireProgram(*platform);
  int code = vantro::RunProgram(*platform, argc, argv);
  // The settings are saved by now. Job threads are detached and never waited for, so one may
  // still be running: end the process here rather than tear the platform down beneath it.
  std::fflush(nullptr);
  std::_Exit(code);
}
