// How long the user-interface thread is taken by a command and by the deferred actions that work
// on the PlayQueue, with a full catalogue (65,530 records) as the source: Details of the last
// entry's tune (found by its path, the slowest lookup), Remove, Clear List and Save As Playlist
// of a full PlayQueue, and a plain command (Play/Stop, a check box).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window_events.h"
#include "app/play_cycle.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/headless/headless_platform.h"
#include "selection/play_queue.h"
#include "selection/selection_state.h"
#include "tests/support/catalogue_maker.h"
#include "ui/dialog_entries.h"

namespace vantro {
namespace {

constexpr std::uint32_t kRecords = 65530;  // the blank record and 65,529 tunes
constexpr int kQueueRows = 1000;           // more than any PlayQueue holds in use

std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("vantro-cmdbench-") + std::to_string(::getpid()) + "-" + name))
      .string();
}

std::string TunePath(std::uint32_t i) {
  return "/music/artist" + std::to_string(i / 12) + "/tune" + std::to_string(i) + ".mp3";
}

const std::string& Catalogue() {
  static std::string path;
  if (!path.empty()) return path;
  path = BenchPath("full.tdx");
  std::vector<testing::TuneSpec> tunes;
  tunes.reserve(kRecords - 1);
  for (std::uint32_t i = 0; i + 1 < kRecords; ++i)
    tunes.push_back(testing::Tune(TunePath(i), 1u << (i % 10)));
  if (!testing::WriteCatalogue(path, tunes))
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return path;
}

struct Program {
  platform::headless::HeadlessPlatform platform;
  platform::headless::HeadlessWindow* window = nullptr;

  Program() {
    ResetAppState();
    ResetSelectionState();
    SetFirstRunDefaults(State());
    State().FullMode = 0;
    State().SourceMode = kModeDataBase;
    SetText(State().SourcePath, Catalogue().c_str());
    SetText(State().ProgramDir, "/nonexistent/");
    platform::SetCurrent(&platform);
    platform::MainWindowSpec desc;
    desc.width = 122;
    desc.height = 55;
    desc.events = &MainWindowEventsInstance();
    platform.CreateMainWindow(desc);
    window = platform.Main();
    platform.Pump();
    window->KillTimer(ids::kTimerTick);  // only what the benchmark does runs
  }
  ~Program() {
    Dialogs() = {};
    platform::SetCurrent(nullptr);
  }

  // The PlayQueue as the post stage leaves it: the last tunes of the catalogue.
  void Fill(int rows) {
    DetailTexts texts;
    texts[kDetailName] = "Title";
    texts[kDetailArtist] = "Artist";
    texts[kDetailAlbum] = "Album";
    for (int i = static_cast<int>(Queue().Size()); i < rows; ++i) {
      const std::string path = TunePath(kRecords - 2 - static_cast<std::uint32_t>(i));
      Queue().Append(MakeQueueEntry(0, path, texts));
    }
  }

  // A command as the window delivers it, and the deferred action it asks for run at once.
  void CommandAndAction(platform::ControlId id) {
    window->PostCommand(id);
    platform.Pump();
    if (window->TimerRunning(ids::kTimerDeferred)) window->FireTimer(ids::kTimerDeferred);
    platform.Pump();
  }
};

void BM_DetailsOfTheLastTune(benchmark::State& state) {
  Program p;
  p.Fill(1);
  p.window->SelectRow(ids::kQueueList, 0);
  std::uint32_t found = 0;
  Dialogs().TuneInfo = [&](platform::Window&) { found = State().TuneInfoRecord; };
  for (auto _ : state) p.CommandAndAction(2015);
  state.counters["record"] = found;
}
BENCHMARK(BM_DetailsOfTheLastTune)->Unit(benchmark::kMillisecond);

void BM_RemoveFromAFullQueue(benchmark::State& state) {
  Program p;
  for (auto _ : state) {
    state.PauseTiming();
    p.Fill(kQueueRows);
    p.window->SelectRow(ids::kQueueList, kQueueRows / 2);
    state.ResumeTiming();
    p.CommandAndAction(2017);
  }
}
BENCHMARK(BM_RemoveFromAFullQueue)->Unit(benchmark::kMillisecond);

void BM_ClearAFullQueue(benchmark::State& state) {
  Program p;
  for (auto _ : state) {
    state.PauseTiming();
    p.Fill(kQueueRows);
    state.ResumeTiming();
    p.CommandAndAction(2014);
  }
}
BENCHMARK(BM_ClearAFullQueue)->Unit(benchmark::kMillisecond);

void BM_SaveAFullQueueAsPlaylist(benchmark::State& state) {
  Program p;
  p.Fill(kQueueRows);
  const std::string list = BenchPath("list.m3u");
  for (auto _ : state) {
    p.platform.QueueSaveFile(platform::FileDialogAnswer{list, 1});
    p.CommandAndAction(2018);
  }
  std::filesystem::remove(list);
}
BENCHMARK(BM_SaveAFullQueueAsPlaylist)->Unit(benchmark::kMillisecond);

void BM_PlayStop(benchmark::State& state) {
  Program p;
  for (auto _ : state) p.CommandAndAction(ids::kPlayStop);
}
BENCHMARK(BM_PlayStop)->Unit(benchmark::kMicrosecond);

void BM_CheckBox(benchmark::State& state) {
  Program p;
  State().ViewMode = 3;
  p.window->PostCommand(ids::kViewCombo);
  p.platform.Pump();
  for (auto _ : state) {
    p.window->Click(5388);
    p.platform.Pump();
  }
}
BENCHMARK(BM_CheckBox)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantro

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove(vantro::BenchPath("full.tdx"));
  return 0;
}
