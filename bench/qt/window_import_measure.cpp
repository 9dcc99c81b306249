// window_import_measure CORPUS WORKDIR: imports the folder tree CORPUS through the program's own
// window on the Qt platform (offscreen): the import button, the folder chooser answered with
// CORPUS, the progress dialog until it shows "Finished". Prints how long the import took and how
// late the window handled the events it was sent meanwhile (a timer asked for every 10 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/dialog_jobs.h"
#include "app/main_window_events.h"
#include "app/play_cycle.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_testing.h"
#include "store/store.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace qt = vantro::platform::qt_testing;

struct Probe {
  bool running = true;
  std::vector<double> lateMs;
  void Arm() {
    const auto due = Clock::now() + std::chrono::milliseconds(10);
    qt::After(10, [this, due] {
      lateMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
      if (running) Arm();
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_import_measure CORPUS WORKDIR\n");
    return 2;
  }
  const std::string corpus = argv[1];
  const std::string work = std::string(argv[2]) + "/";
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  vantro::AppState& s = vantro::State();
  vantro::SetFirstRunDefaults(s);
  vantro::SetText(s.ProgramDir, work.c_str());
  const std::string catalogue = work + "window.tdx";
  vantro::SetText(s.SourcePath, catalogue.c_str());
  if (vantro::CreateTuneCatalogue() == 0) return 1;
  vantro::CloseStore(vantro::kStoreToken);
  s.SourceMode = vantro::kModeDataBase;
  s.FullMode = 1;
  vantro::PlayCycleHooks hooks;
  vantro::WireDialogsAndJobs(hooks);
  vantro::SetPlayCycleHooks(hooks);

  vantro::platform::MainWindowSpec desc;
  desc.className = "Vantro";
  desc.title = "Vantro";
  desc.width = 122;
  desc.height = 55;
  desc.events = &vantro::MainWindowEventsInstance();
  vantro::platform::Window* window = platform->CreateMainWindow(desc);
  window->Show(vantro::platform::ShowCommand::Maximize);
  qt::ProcessEvents(200);
  window->ComboSelect(vantro::ids::kImportSourceCombo, 1);  // "Directory"

  // The import ends when the job drops JobRunning (the dialog itself refreshes only every
  // 200 ms); the dialog's "Finished" is then pressed as a user would.
  Clock::time_point start{}, end{};
  bool done = false;
  std::function<void()> watch = [&] {
    if (start == Clock::time_point{} && qt::AnswerFileDialog(corpus)) start = Clock::now();
    if (start != Clock::time_point{} && end == Clock::time_point{} && s.JobRunning == 0) {
      end = Clock::now();
    }
    vantro::platform::Window* d = qt::ActiveDialog();
    if (end != Clock::time_point{} && d != nullptr && d->GetText(1) == "Finished") {
      qt::Click(*d, 1);
      done = true;
      return;
    }
    qt::After(1, watch);
  };
  Probe probe;
  probe.Arm();
  qt::After(5, watch);
  window->PostCommand(5211);
  qt::ProcessUntil([&] { return done; }, 30 * 60 * 1000);
  probe.running = false;
  qt::ProcessEvents(100);

  std::uint32_t live = 0;
  if (vantro::OpenStore(catalogue.c_str(), 0) != 0) {
    live = vantro::CountLive(vantro::kStoreToken);
    vantro::CloseStore(vantro::kStoreToken);
  }
  std::vector<double> late = probe.lateMs;
  std::sort(late.begin(), late.end());
  const double seconds = std::chrono::duration<double>(end - start).count();
  const auto pct = [&](double q) {
    return late.empty()
               ? 0.0
               : late[std::min(late.size() - 1, static_cast<std::size_t>(q * late.size()))];
  };
  std::printf("import %s: %.2f s, %u live records (with the blank one)\n",
              done ? "finished" : "DID NOT FINISH", seconds, live);
  std::fflush(stdout);
  std::printf("window events: %zu probes, late by median %.1f ms, p99 %.1f ms, max %.1f ms\n",
              late.size(), pct(0.5), pct(0.99), late.empty() ? 0.0 : late.back());
  std::fflush(stdout);
  std::_Exit(done ? 0 : 1);
}
