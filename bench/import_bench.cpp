// The import's speed on a corpus of tagged MP3 files laid out Artist/Album/Title.mp3, such as
// make_corpus.sh builds: VANTRO_CORPUS names its folder (default /tmp/vantro-corpus-10k).
// Each run imports every album folder, as `tessidex import CATALOGUE CORPUS/*/*` does.
//
//   BM_ReadTags        the tag reader alone over every file (one open, read, close each)
//   BM_ScanAndTags     folder scans plus the tag and marker reading of ReloadSongData
//   BM_ImportEmpty     the whole import into a new catalogue
//   BM_ReImport        the same files again into the full catalogue: nothing is added
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/id3.h"
#include "catalogue/import.h"
#include "catalogue/media_file.h"
#include "catalogue/tag_reading.h"
#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "store/store.h"

namespace vantro {
namespace {

namespace fs = std::filesystem;

std::string CorpusDir() {
  const char* dir = std::getenv("VANTRO_CORPUS");
  return dir != nullptr ? dir : "/tmp/vantro-corpus-10k";
}

const std::vector<std::string>& AlbumFolders() {
  static const std::vector<std::string> folders = [] {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& artist : fs::directory_iterator(CorpusDir(), ec)) {
      if (!artist.is_directory()) continue;
      for (const auto& album : fs::directory_iterator(artist.path())) {
        if (album.is_directory()) out.push_back(album.path().string());
      }
    }
    return out;
  }();
  return folders;
}

const std::vector<std::string>& Files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    for (const std::string& album : AlbumFolders()) {
      for (const auto& f : fs::directory_iterator(album)) out.push_back(f.path().string());
    }
    return out;
  }();
  return files;
}

bool Ready(benchmark::State& state) {
  ResetAppState();
  SetFirstRunDefaults(State());
  if (Files().empty()) {
    state.SkipWithError(
        ("no corpus at " + CorpusDir() + " (make one with make_corpus.sh, or set VANTRO_CORPUS)")
            .c_str());
    return false;
  }
  return true;
}

void Report(benchmark::State& state) {
  state.counters["files"] = static_cast<double>(Files().size());
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(Files().size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadTags(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    for (const std::string& f : Files()) benchmark::DoNotOptimize(ReadTags(f.c_str()));
  }
  Report(state);
}
BENCHMARK(BM_ReadTags)->Unit(benchmark::kMillisecond)->UseRealTime();

// A CandidateSink that reads each file as the import would, without a catalogue.
class TagReadingSink final : public CandidateSink {
 public:
  std::string folder;
  bool AddCandidate(std::string_view name) override {
    const std::string path = folder + "/" + std::string(name);
    MediaFile file;
    if (file.Open(path.c_str())) benchmark::DoNotOptimize(HasEncoderMarker(file));
    benchmark::DoNotOptimize(ReadTagsFrom(file, path));
    return true;
  }
};

void BM_ScanAndTags(benchmark::State& state) {
  if (!Ready(state)) return;
  TagReadingSink sink;
  for (auto _ : state) {
    for (const std::string& album : AlbumFolders()) {
      sink.folder = album;
      ScanDirectory(album.c_str(), sink);
    }
  }
  Report(state);
}
BENCHMARK(BM_ScanAndTags)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string CataloguePath() {
  return (fs::temp_directory_path() / "vantro-import-bench.tdx").string();
}

// As tessidex import does it: the new records gathered and written in runs.
void ImportAll() {
  ImportRun run(kStoreToken);
  run.GatherWrites();
  for (const std::string& album : AlbumFolders()) ScanDirectory(album.c_str(), run);
}

void BM_ImportEmpty(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    SetText(State().SourcePath, CataloguePath().c_str());
    CreateTuneCatalogue();
    CloseStore(kStoreToken);
    state.ResumeTiming();
    OpenStore(CataloguePath().c_str(), 1);
    ImportAll();
    CloseStore(kStoreToken);
  }
  Report(state);
  fs::remove(CataloguePath());
}
BENCHMARK(BM_ImportEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReImport(benchmark::State& state) {
  if (!Ready(state)) return;
  SetText(State().SourcePath, CataloguePath().c_str());
  CreateTuneCatalogue();
  ImportAll();
  CloseStore(kStoreToken);
  for (auto _ : state) {
    OpenStore(CataloguePath().c_str(), 1);
    ImportAll();
    CloseStore(kStoreToken);
  }
  Report(state);
  fs::remove(CataloguePath());
}
BENCHMARK(BM_ReImport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vantro

BENCHMARK_MAIN();
