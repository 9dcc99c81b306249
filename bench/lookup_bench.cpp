// The tune start's catalogue lookup on a full catalogue of 65,530 records: a path that is not
// there (the 51 attempts and the retry without the last ten characters), a path that is, and the
// first lookup after the catalogue changed (the copy of the paths read again); beside them one
// attempt of the store's own search, which the copy stands in for.
//
// Run: build with -DVANTRO_BENCH=ON, then build/<dir>/bench/lookup_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/tags.h"
#include "core/app_state.h"
#include "playback/player_control.h"
#include "store/store.h"
#include "tests/support/catalogue_maker.h"

namespace {

using namespace vantro;

std::string g_path;

std::string PathOf(std::uint32_t i) {
  return "/home/listener/Music/Artist " + std::to_string(i % 977) + "/Album " +
         std::to_string(i % 13) + "/" + std::to_string(i) + " - A tune title.mp3";
}
const std::string kMissing = "/home/listener/Music/Artist 5/Album 5/not in the catalogue.mp3";

void Build() {
  if (!g_path.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  g_path = std::string(tmp != nullptr ? tmp : "/tmp") + "/vantro_lookup_" +
           std::to_string(getpid()) + ".tdx";
  std::vector<testing::TuneSpec> tunes;
  for (std::uint32_t i = 0; i + 1 < kMaxCapacity; ++i)
    tunes.push_back(testing::Tune(PathOf(i), 64));
  if (!testing::WriteCatalogue(g_path, tunes)) {
    std::fprintf(stderr, "cannot write %s\n", g_path.c_str());
    std::exit(1);
  }
  SetText(State().SourcePath, g_path.c_str());
  std::atexit([] { std::remove(g_path.c_str()); });
}

void BM_LookupMissing(benchmark::State& st) {
  Build();
  FindTuneRecord(kMissing, nullptr);  // the copy is made once
  for (auto _ : st) benchmark::DoNotOptimize(FindTuneRecord(kMissing, nullptr));
}
BENCHMARK(BM_LookupMissing)->Unit(benchmark::kMicrosecond);

void BM_LookupFound(benchmark::State& st) {
  Build();
  const std::string path = PathOf(1234);
  RecordDetails d;
  for (auto _ : st) benchmark::DoNotOptimize(FindTuneRecord(path, &d));
}
BENCHMARK(BM_LookupFound)->Unit(benchmark::kMicrosecond);

void BM_LookupMissingAfterAChange(benchmark::State& st) {
  Build();
  for (auto _ : st) {
    TunePaths().Clear();
    benchmark::DoNotOptimize(FindTuneRecord(kMissing, nullptr));
  }
}
BENCHMARK(BM_LookupMissingAfterAChange)->Unit(benchmark::kMillisecond);

void BM_StoreSearchOneAttempt(benchmark::State& st) {
  Build();
  for (auto _ : st) {
    OpenStore(g_path.c_str(), 0);
    benchmark::DoNotOptimize(FindInField(kStoreToken, FieldPath, kMissing));
    benchmark::DoNotOptimize(FindInField(
        kStoreToken, FieldPath, std::string_view(kMissing).substr(0, kMissing.size() - 10)));
    CloseStore(kStoreToken);
  }
}
BENCHMARK(BM_StoreSearchOneAttempt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
