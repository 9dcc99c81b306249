// The program's entry and the one place that wires it together: the Qt platform, the player, the
// dialogs and the jobs are handed to the parts that call them, then the start-up sequence and the
// message loop run.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/database_function.h"
#include "app/desktop.h"
#include "app/dialog_jobs.h"
#include "app/main_window_events.h"
#include "app/play_cycle.h"
#include "app/startup.h"
#include "core/arguments.h"
#include "core/settings.h"
#include "platform/qt/qt_platform.h"
#include "playback/cover_art.h"
#include "playback/player_control.h"
#include "ui/database_options.h"
#include "ui/dialog_entries.h"
#include "ui/internals.h"
#include "ui/tune_info.h"

namespace {

// Each section is filled by the part of the program that builds it. False: this process must not
// run the program.
bool WireProgram(vantro::platform::Platform& platform, const std::string& programDir,
                 std::unique_ptr<vantro::platform::MediaControls>& desktop) {
  vantro::PlayCycleHooks hooks;
  // Player and cover art.
  hooks.PlayNext = [] { vantro::PlayNext(); };
  hooks.PlayerPosition = [] { return vantro::PlayerPosition(); };
  hooks.PlayerEnd = [] { return vantro::PlayerEnd(); };
  hooks.ClosePlayer = [] { vantro::ClosePlayer(); };
  hooks.Back = [] { vantro::Back(); };
  hooks.Restart = [] { vantro::Restart(); };
  hooks.ToggleFullScreen = [] { vantro::ToggleFullScreen(); };
  hooks.SeekPercent = [](int percent) { vantro::SeekPercent(percent); };
  hooks.PreloadNext = [] { vantro::PreloadNext(); };
  hooks.LoadCover = [] { vantro::LoadCover(); };
  hooks.CoverFailures = [] { return vantro::CoverFailures(); };
  hooks.DrawCover = [](vantro::platform::Painter& painter) { vantro::DrawCover(painter); };
  vantro::SetTuneEndedHandler([&platform] {
    if (vantro::platform::Window* w = platform.MainWindow()) vantro::OnTuneEnded(*w);
  });
  vantro::SetTuneStartedHandler([&platform] {
    if (vantro::platform::Window* w = platform.MainWindow()) vantro::OnTuneStarted(*w);
  });

  // Dialogs and jobs.
  vantro::WireDialogsAndJobs(hooks);
  vantro::Dialogs().TuneInfo = [](vantro::platform::Window& owner) { vantro::ShowTuneInfo(owner); };
  vantro::Dialogs().DatabaseOptions = [](vantro::platform::Window& owner) {
    vantro::ShowDatabaseOptions(owner);
  };
  vantro::Dialogs().Internals = [](vantro::platform::Window& owner) {
    vantro::ShowInternals(owner);
  };
  hooks.RunDatabaseFunction = &vantro::RunDatabaseFunction;

  // Desktop: media keys, the panel's player applet and playerctl reach the program through the
  // session bus. A second instance on the same settings would overwrite the first one's
  // settings and race it on the catalogue: it shows the running one's window instead and ends.
  desktop = vantro::platform::CreateMprisControls(platform);
  if (!vantro::ClaimProgramDir(programDir)) {
    const bool raised = desktop && desktop->RaiseRunningInstance();
    std::fprintf(stderr, "vantro: already running with the settings in %s%s\n", programDir.c_str(),
                 raised ? "; its window is shown" : "");
    return false;
  }
  if (desktop) vantro::ConnectMediaControls(*desktop);

  vantro::SetPlayCycleHooks(hooks);
  return true;
}

// The options for the program that runs already: sent over the session bus, 0 when it took the
// command, 1 with one line on stderr when it did not, 2 for a rating that is no rating.
int TellRunningProgram(const vantro::OptionUse& use) {
  using vantro::platform::RemoteAnswer;
  using vantro::platform::RemoteCommand;
  RemoteCommand command = RemoteCommand::Skip;
  std::uint32_t rating = 0;
  switch (use.id) {
    case vantro::OptionId::kRate: {
      const std::string& v = use.value;
      if (v.empty() || v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos ||
          std::stoul(v) > vantro::platform::kHighestRating) {
        std::fprintf(stderr, "vantro: --rate needs a rating from 0 to 10, not '%s'\n", v.c_str());
        return 2;
      }
      rating = static_cast<std::uint32_t>(std::stoul(v));
      command = RemoteCommand::Rate;
      break;
    }
    case vantro::OptionId::kPlayStop: command = RemoteCommand::PlayStop; break;
    case vantro::OptionId::kBack: command = RemoteCommand::Back; break;
    default: break;
  }
  switch (vantro::platform::SendRemoteCommand(command, rating)) {
    case RemoteAnswer::kDone: return 0;
    case RemoteAnswer::kNotRated:
      std::fputs("vantro: no tune from a catalogue is playing; nothing was rated\n", stderr);
      return 1;
    case RemoteAnswer::kNoProgram: break;
  }
  std::fputs("vantro: the program is not running\n", stderr);
  return 1;
}

// Answers the options that print and end: help, version, or a command line that is wrong (exit
// 2). -1: the program runs. None of them needs a display.
int AnswerCommandLine(int argc, char** argv) {
  const vantro::ParsedOptions parsed = vantro::ParseOptions(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "vantro: %s\nTry 'vantro --help' for more information.\n",
                 parsed.error.c_str());
    return 2;
  }
  for (const vantro::OptionUse& use : parsed.options) {
    switch (use.id) {
      case vantro::OptionId::kHelp:
        std::fputs(vantro::OptionsHelpText("vantro").c_str(), stdout);
        return 0;
      case vantro::OptionId::kVersion: std::printf("vantro %s\n", VANTRO_VERSION); return 0;
      case vantro::OptionId::kRate:
      case vantro::OptionId::kSkip:
      case vantro::OptionId::kPlayStop:
      case vantro::OptionId::kBack: return TellRunningProgram(use);
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = AnswerCommandLine(argc, argv); code >= 0) return code;
  // Qt's ffmpeg media backend crashes when no sound device exists; GStreamer falls back quietly.
  setenv("QT_MEDIA_BACKEND", "gstreamer", 1);
  // A write past a file-size limit fails with EFBIG and is reported like a full disk, rather
  // than ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  const std::string programDir = vantro::FindProgramDir();
  int code = 1;
  // Lives until the process ends; taken down by the order below, never by exit()'s teardown.
  std::unique_ptr<vantro::platform::MediaControls> desktop;
  // The display going away ends the process from inside the loop: the settings are saved (once)
  // while the window still answers, then the bus objects go while the bus still exists.
  platform->SetLastWords([&desktop] {
    vantro::SaveSettingsOnceAtExit();
    if (desktop) desktop->Stop();
  });
  if (WireProgram(*platform, programDir, desktop)) {
    code = vantro::StartUp(*platform, argc, argv, programDir) != nullptr ? platform->Run() : 1;
  }
  // The way out saved the settings; the bus objects go before the process does.
  if (desktop) desktop->Stop();
  // The settings are saved by now. Job threads are detached and never waited for, so one may
  // still be running: end the process here rather than tear the platform down beneath it.
  std::fflush(nullptr);
  std::_Exit(code);
}
