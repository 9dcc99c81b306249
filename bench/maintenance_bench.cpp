// The database functions on a full catalogue of 65,530 records (slot 1 and 65,529 tunes), with
// one path in fifty there twice. Every function opens the catalogue and closes it inside the
// timing, as a run from the window does.
//
//   BM_SavePlaylist, BM_RemoveDuplicates, BM_CopyRatings, BM_UpScore, BM_ReDefault
//   BM_RemoveMissing   the tunes' files exist (one in a hundred deleted), 655 folders; warm
//   BM_ImportCorpus / BM_ReloadCorpus   import of the make_corpus.sh files (VANTRO_CORPUS,
//                      default /tmp/vantro-corpus-10k) against Reload Song Data of the same tunes
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/import.h"
#include "catalogue/maintenance.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "store/store.h"
#include "tests/support/catalogue_maker.h"

namespace vantro {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kTunes = kMaxCapacity - 1;
constexpr std::uint32_t kPerFolder = 100;

fs::path BenchDir() { return fs::temp_directory_path() / "vantro-maintenance-bench"; }
std::string CataloguePath() { return (BenchDir() / "full.tdx").string(); }
std::string MasterPath() { return (BenchDir() / "master.tdx").string(); }

std::string TunePath(std::uint32_t i) {
  return (BenchDir() / "music" / ("Artist " + std::to_string(i / kPerFolder)) /
          ("Track " + std::to_string(i % kPerFolder) + ".mp3"))
      .string();
}

// The master catalogue, and the files its tunes name, made once per run of the program.
void MakeMaster() {
  static bool made = false;
  if (made) return;
  made = true;
  ResetAppState();
  SetFirstRunDefaults(State());
  fs::create_directories(BenchDir());
  std::vector<testing::TuneSpec> tunes;
  tunes.reserve(kTunes);
  for (std::uint32_t i = 0; i < kTunes; ++i) {
    // Every fiftieth tune names the file of the tune before it.
    const std::uint32_t file = (i % 50 == 49) ? i - 1 : i;
    tunes.push_back(testing::Tune(TunePath(file), 32, 1000));
    if (file == i && i % 100 != 7) {
      fs::create_directories(fs::path(TunePath(i)).parent_path());
      std::ofstream(TunePath(i)) << "x";
    }
  }
  testing::WriteCatalogue(MasterPath(), tunes);
}

// A fresh copy of the master for each timed run.
void FreshCatalogue(benchmark::State& state) {
  state.PauseTiming();
  fs::copy_file(MasterPath(), CataloguePath(), fs::copy_options::overwrite_existing);
  state.ResumeTiming();
}

template <class F>
void RunOnFull(benchmark::State& state, F&& work) {
  MakeMaster();
  std::uint32_t changed = 0;
  for (auto _ : state) {
    FreshCatalogue(state);
    OpenStore(CataloguePath().c_str(), 1);
    changed = work().changed;
    CloseStore(kStoreToken);
  }
  state.counters["records"] = kTunes + 1;
  state.counters["changed"] = changed;
}

void BM_SavePlaylist(benchmark::State& state) {
  const std::string out = (BenchDir() / "out.m3u").string();
  RunOnFull(state, [&] { return SaveCatalogueAsPlaylist(kStoreToken, out); });
}
BENCHMARK(BM_SavePlaylist)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RemoveDuplicates(benchmark::State& state) {
  RunOnFull(state, [] { return RemoveDuplicates(kStoreToken); });
}
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CopyRatings(benchmark::State& state) {
  RunOnFull(state, [] { return CopyRatings(kStoreToken, 2, 5); });
}
BENCHMARK(BM_CopyRatings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_UpScore(benchmark::State& state) {
  RunOnFull(state, [] { return UpScore(kStoreToken, 1, 2000); });
}
BENCHMARK(BM_UpScore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ReDefault(benchmark::State& state) {
  RunOnFull(state, [] { return ReDefault(kStoreToken, 1, 32); });
}
BENCHMARK(BM_ReDefault)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RemoveMissing(benchmark::State& state) {
  MakeMaster();
  {  // warm the folders and the inodes
    OpenStore(MasterPath().c_str(), 0);
    RemoveMissing(kStoreToken, true);
    CloseStore(kStoreToken);
  }
  RunOnFull(state, [] { return RemoveMissing(kStoreToken); });
}
BENCHMARK(BM_RemoveMissing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ---- Reload against import, on real tagged files

std::string CorpusDir() {
  const char* dir = std::getenv("VANTRO_CORPUS");
  return dir != nullptr ? dir : "/tmp/vantro-corpus-10k";
}

std::vector<std::string> AlbumFolders() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& artist : fs::directory_iterator(CorpusDir(), ec)) {
    if (!artist.is_directory()) continue;
    for (const auto& album : fs::directory_iterator(artist.path())) {
      if (album.is_directory()) out.push_back(album.path().string());
    }
  }
  return out;
}

std::string CorpusCatalogue() { return (BenchDir() / "corpus.tdx").string(); }

bool ImportCorpus() {
  const std::vector<std::string> albums = AlbumFolders();
  if (albums.empty()) return false;
  SetText(State().SourcePath, CorpusCatalogue().c_str());
  CreateTuneCatalogue();
  {
    ImportRun run(kStoreToken);
    for (const std::string& album : albums) ScanDirectory(album.c_str(), run);
  }
  CloseStore(kStoreToken);
  return true;
}

void BM_ImportCorpus(benchmark::State& state) {
  ResetAppState();
  SetFirstRunDefaults(State());
  fs::create_directories(BenchDir());
  for (auto _ : state) {
    if (!ImportCorpus()) {
      state.SkipWithError(("no corpus at " + CorpusDir()).c_str());
      return;
    }
  }
}
BENCHMARK(BM_ImportCorpus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReloadCorpus(benchmark::State& state) {
  ResetAppState();
  SetFirstRunDefaults(State());
  fs::create_directories(BenchDir());
  if (!ImportCorpus()) {
    state.SkipWithError(("no corpus at " + CorpusDir()).c_str());
    return;
  }
  std::uint32_t changed = 0;
  for (auto _ : state) {
    OpenStore(CorpusCatalogue().c_str(), 1);
    changed = ReloadAllSongData(kStoreToken).changed;
    CloseStore(kStoreToken);
  }
  state.counters["changed"] = changed;
}
BENCHMARK(BM_ReloadCorpus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace vantro

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  vantro::fs::remove_all(vantro::BenchDir(), ec);
  return 0;
}
