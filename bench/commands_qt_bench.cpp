// The PlayQueue actions on the real list widget (Qt, offscreen): Remove, Clear List and Save As
// Playlist of a full PlayQueue, as the user-interface thread does them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/main_window_events.h"
#include "app/play_cycle.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_testing.h"
#include "selection/play_queue.h"
#include "selection/selection_state.h"

namespace vantro {
namespace {

constexpr int kQueueRows = 1000;
platform::Window* g_window = nullptr;

void Fill(int rows) {
  platform::Window& w = *g_window;
  (void)w;
  DetailTexts texts;
  texts[kDetailName] = "Title";
  for (int i = static_cast<int>(Queue().Size()); i < rows; ++i)
    Queue().Append(MakeQueueEntry(0, "/music/tune" + std::to_string(i) + ".mp3", texts));
}

// The deferred action the command asked for, run at once.
void RunAction(DeferredAction action) {
  RequestDeferredAction(*g_window, action, 100);
  OnDeferredTimer(*g_window);
}

void BM_QtRemoveFromAFullQueue(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Fill(kQueueRows);
    g_window->ListSelectRow(ids::kQueueList, kQueueRows / 2);
    state.ResumeTiming();
    RunAction(kActionRemove);
  }
}
BENCHMARK(BM_QtRemoveFromAFullQueue)->Unit(benchmark::kMillisecond);

void BM_QtClearAFullQueue(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Fill(kQueueRows);
    state.ResumeTiming();
    RunAction(kActionClearList);
  }
}
BENCHMARK(BM_QtClearAFullQueue)->Unit(benchmark::kMillisecond);

void BM_QtSaveAFullQueueAsPlaylist(benchmark::State& state) {
  Fill(kQueueRows);
  const std::string list = "/tmp/vantro-qtbench-" + std::to_string(::getpid()) + ".m3u";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(list);  // no "replace?" question in between
    state.ResumeTiming();
    // The save dialog answered as soon as it shows; its own wait is the user's, not counted.
    platform::qt_testing::After(0, [list] { platform::qt_testing::AnswerFileDialog(list); });
    RunAction(kActionSaveList);
  }
  std::filesystem::remove(list);
}
BENCHMARK(BM_QtSaveAFullQueueAsPlaylist)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantro

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  benchmark::Initialize(&argc, argv);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  vantro::ResetAppState();
  vantro::ResetSelectionState();
  vantro::SetFirstRunDefaults(vantro::State());
  vantro::State().FullMode = 0;
  vantro::platform::MainWindowSpec desc;
  desc.width = 122;
  desc.height = 55;
  desc.events = &vantro::MainWindowEventsInstance();
  vantro::g_window = platform->CreateMainWindow(desc);
  vantro::g_window->Show(vantro::platform::ShowCommand::Maximize);
  vantro::g_window->KillTimer(vantro::ids::kTimerTick);
  vantro::platform::qt_testing::ProcessEvents(200);
  benchmark::RunSpecifiedBenchmarks();
  vantro::State().ProgramDir[0] = '\0';
  vantro::platform::SetCurrent(nullptr);
  return 0;
}
