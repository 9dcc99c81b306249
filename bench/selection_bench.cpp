// Speed of the selection on a full catalogue (65,530 records, warm): one database build, the
// worst build of 102 failed probes, a BlitzBuild of 200 tunes, and the play-cycle tick.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/play_cycle.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/headless/headless_platform.h"
#include "selection/play_queue.h"
#include "selection/selection_state.h"
#include "selection/stages.h"
#include "store/store.h"
#include "tests/support/catalogue_maker.h"
#include "ui/main_window_layout.h"

namespace vantro {
namespace {

using testing::Tune;
using testing::TuneSpec;

constexpr std::uint32_t kRecords = 65530;  // the blank record and 65,529 tunes

std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("vantro-bench-") + std::to_string(::getpid()) + "-" + name))
      .string();
}

// Ratings 1..10 spread evenly, each tune at a random point of its score cycle; or every tune
// rated 0, so that no probe ever finds a candidate and every run makes its 102 probes.
const std::string& Catalogue(bool unrated) {
  static std::string rated, zero;
  std::string& path = unrated ? zero : rated;
  if (!path.empty()) return path;
  path = BenchPath(unrated ? "zero.tdx" : "rated.tdx");
  std::vector<TuneSpec> tunes;
  tunes.reserve(kRecords - 1);
  std::uint32_t rng = 1;
  for (std::uint32_t i = 0; i + 1 < kRecords; ++i) {
    rng = rng * 1664525u + 1013904223u;
    // A score at a random point of the tune's cycle (0, then 1 + c * value while at most the
    // target, the last point past it), as a catalogue long in use holds them.
    const std::uint32_t value = 1u << (i % 10);
    const std::uint32_t cycle = (1000 - 1) / value + 2;
    const std::uint32_t c = (rng >> 8) % cycle;
    TuneSpec t =
        Tune("/music/artist" + std::to_string(i / 12) + "/tune" + std::to_string(i) + ".mp3",
             unrated ? 0 : value, unrated ? 1 : (c == 0 ? 0 : 1 + c * value),
             "Artist " + std::to_string(i / 12));
    tunes.push_back(std::move(t));
  }
  if (!testing::WriteCatalogue(path, tunes))
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return path;
}

class LayoutEvents final : public platform::WindowEvents {
 public:
  void OnCreate(platform::Window& w) override { BuildMainWindow(w); }
};

struct Program {
  platform::headless::HeadlessPlatform platform;
  LayoutEvents events;
  platform::headless::HeadlessWindow* window = nullptr;

  explicit Program(const std::string& catalogue) {
    ResetAppState();
    ResetSelectionState();
    SetFirstRunDefaults(State());
    State().SourceMode = kModeDataBase;
    SetText(State().SourcePath, catalogue.c_str());
    platform::SetCurrent(&platform);
    platform::MainWindowSpec desc;
    desc.width = 122;
    desc.height = 55;
    desc.events = &events;
    platform.CreateMainWindow(desc);
    window = platform.Main();
    platform.Pump();
  }
  ~Program() { platform::SetCurrent(nullptr); }
};

void BM_BuildFromCatalogue(benchmark::State& state) {
  Program p(Catalogue(false));
  std::uint32_t tick = 1, picks = 0, runs = 0;
  for (auto _ : state) {
    p.platform.SetTickCount(tick += 3001);
    BuildFromCatalogue();
    picks += State().NextStage == 2;
    ++runs;
    SetLastPosted(std::string_view(Selection().SelectedPath.data()));
  }
  state.counters["picked"] = static_cast<double>(picks) / runs;
}
BENCHMARK(BM_BuildFromCatalogue)->Unit(benchmark::kMillisecond);

void BM_BuildFromCatalogueDeep(benchmark::State& state) {
  Program p(Catalogue(true));
  std::uint32_t tick = 1, deep = 0, runs = 0;
  for (auto _ : state) {
    p.platform.SetTickCount(tick += 3001);
    BuildFromCatalogue();
    deep += State().NextStage == 10;
    ++runs;
  }
  state.counters["failed"] = static_cast<double>(deep) / runs;
}
BENCHMARK(BM_BuildFromCatalogueDeep)->Unit(benchmark::kMillisecond);

void BM_BlitzBuild200(benchmark::State& state) {
  Program p(Catalogue(false));
  State().PrepareCount = 200;
  for (auto _ : state) {
    state.PauseTiming();
    Queue().Clear();
    state.ResumeTiming();
    BlitzBuild(*p.window);
    while (p.window->TimerRunning(ids::kTimerBlitz)) OnBlitzTimer(*p.window);
  }
  state.counters["queued"] = State().QueueCount.load();
}
BENCHMARK(BM_BlitzBuild200)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Tick(benchmark::State& state) {
  Program p(Catalogue(false));
  std::uint32_t position = 0;
  PlayCycleHooks hooks;
  hooks.PlayerPosition = [&] { return position += 1000; };
  SetPlayCycleHooks(hooks);
  State().Playing = 1;
  State().EndPosition = 0xFFFFFFF0u;
  State().QueueCount = 10;  // prepared: the tick starts no stage
  State().ViewMode = 4;
  for (auto _ : state) OnTickTimer(*p.window);
  SetPlayCycleHooks({});
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantro

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const char* name : {"rated.tdx", "zero.tdx"})
    std::filesystem::remove(vantro::BenchPath(name));
  return 0;
}
