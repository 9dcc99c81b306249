// The import's speed on a corpus of tagged FLAC files, as make_flac_corpus.sh builds it
// (VANTRO_FLAC_CORPUS names its folder, default /tmp/vantro-flac-10k), against the tag library
// reading the same files by itself.
//
//   BM_BareTagLib      the tag library alone: each file opened by name, its Vorbis comment's
//                      title, artist, album and comment taken, no audio properties
//   BM_ReadTags        the program's tag reader over every file
//   BM_ImportEmpty     the whole import, "All" on, of every album folder into a new catalogue
#include <benchmark/benchmark.h>
#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/import.h"
#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "store/store.h"

namespace vantro {
namespace {

namespace fs = std::filesystem;

std::string CorpusDir() {
  const char* dir = std::getenv("VANTRO_FLAC_CORPUS");
  return dir != nullptr ? dir : "/tmp/vantro-flac-10k";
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
  State().AllTypes = 1;  // FLAC files are imported only with "All" on
  if (Files().empty()) {
    state.SkipWithError(("no corpus at " + CorpusDir() +
                         " (make one with make_flac_corpus.sh, or set VANTRO_FLAC_CORPUS)")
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

void BM_BareTagLib(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    for (const std::string& path : Files()) {
      TagLib::FLAC::File f(path.c_str(), false);
      const TagLib::Ogg::XiphComment* tag = f.isValid() ? f.xiphComment(false) : nullptr;
      if (tag == nullptr) continue;
      const TagLib::Ogg::FieldListMap& fields = tag->fieldListMap();
      for (const char* name : {"TITLE", "ARTIST", "ALBUM", "COMMENT"}) {
        const auto it = fields.find(name);
        if (it != fields.end() && !it->second.isEmpty()) {
          benchmark::DoNotOptimize(it->second.front().to8Bit(true));
        }
      }
    }
  }
  Report(state);
}
BENCHMARK(BM_BareTagLib)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTags(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    for (const std::string& f : Files()) benchmark::DoNotOptimize(ReadTags(f.c_str()));
  }
  Report(state);
}
BENCHMARK(BM_ReadTags)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string CataloguePath() {
  return (fs::temp_directory_path() / "vantro-flac-bench.tdx").string();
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
    {
      ImportRun run(kStoreToken);
      for (const std::string& album : AlbumFolders()) ScanDirectory(album.c_str(), run);
      if (run.counts().added != Files().size()) state.SkipWithError("not every file was added");
    }
    CloseStore(kStoreToken);
  }
  Report(state);
  fs::remove(CataloguePath());
}
BENCHMARK(BM_ImportEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace vantro

BENCHMARK_MAIN();
