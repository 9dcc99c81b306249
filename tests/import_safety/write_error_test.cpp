// Writes that fail: a full disk, a full quota, a failing device, a file size limit. The import
// stops with the cause, keeps what it added whole, and the catalogue stays sound.

#include <cerrno>

#include "safety_fixture.h"
#include "store/memory_file.h"

namespace vantro::testing {
namespace {

struct Failure {
  const char* name;
  int error;         // what the writes fail with
  const char* text;  // the start of the run's problem
  bool bySize;       // a size limit (the disk fills), else the n-th change fails
};
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class WriteErrorTest : public SafetyTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(WriteErrorTest, ImportStopsWithTheCauseAndTheCatalogueStaysSound) {
  const Failure& f = GetParam();
  constexpr int kFiles = 40;
  const std::string folder = MakeFolder("music", kFiles);
  const std::string reference = dir_ + "/reference.tdx";
  MakeCatalogue(reference, {folder});
  const std::map<std::string, Record> expected = RecordsOf(reference);

  // The records written one at a time, or gathered in runs (with far fewer changes to the file,
  // so that an earlier one fails).
  for (const bool gather : {false, true}) {
    SCOPED_TRACE(gather ? "gathered" : "one at a time");
    // The catalogue in memory, behind the store's file seam, where its writes can fail.
    MemoryFileSystem memory;
    SetStoreFileSystem(&memory);
    SetText(State().SourcePath, "mem.tdx");
    ASSERT_EQ(CreateTuneCatalogue(), 1u);
    CloseStore(kStoreToken);
    const std::uint64_t size = memory.Get("mem.tdx")->size();
    if (f.bySize) {
      memory.sizeLimit = size + 12 * kTuneStride;  // room for a dozen tunes
    } else {
      memory.failError = f.error;
      const std::uint64_t from = memory.changeCount;
      const std::uint64_t allowed = gather ? 8 : 30;
      memory.allowChange = [from, allowed](std::uint64_t n) { return n < from + allowed; };
    }

    ASSERT_EQ(OpenStore("mem.tdx", 1), kStoreToken);
    State().StatusPending = 0;
    ImportCounts counts;
    {
      ImportRun run(kStoreToken);
      if (gather) run.GatherWrites();
      EXPECT_FALSE(ImportSource(run, kImportDirectory, folder.c_str()));
      EXPECT_TRUE(run.Failed());
      EXPECT_EQ(run.Error(), f.error);
      EXPECT_EQ(run.Problem().rfind(f.text, 0), 0u) << run.Problem();
      EXPECT_EQ(State().StatusPending.load(), 1u);
      counts = run.counts();
      // Nothing more is added once a write failed, even where there would be room.
      memory.sizeLimit = std::uint64_t{1} << 31;
      memory.allowChange = nullptr;
      EXPECT_EQ(run.AddTune(folder + "/00039 Tune 39.mp3"), AddResult::kRefused);
    }
    CloseStore(kStoreToken);
    EXPECT_GT(counts.added, 0u);
    EXPECT_LT(counts.added, static_cast<std::uint32_t>(kFiles));

    // The tunes added before the failure are there, whole; nothing else is.
    int duplicates = 0;
    const std::map<std::string, Record> after = RecordsOf("mem.tdx", &duplicates);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(after.size(), counts.added);
    for (const auto& [path, record] : after) {
      ASSERT_EQ(expected.count(path), 1u) << path;
      EXPECT_EQ(record, expected.at(path));
    }
    // With room again, the import completes the catalogue.
    ASSERT_EQ(OpenStore("mem.tdx", 1), kStoreToken);
    ImportFolder(folder);
    CloseStore(kStoreToken);
    EXPECT_EQ(RecordsOf("mem.tdx"), expected);
    SetStoreFileSystem(nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WriteErrorTest,
    ::testing::Values(Failure{"DiskFull", ENOSPC, "disk full: ", true},
                      Failure{"QuotaFull", EDQUOT, "disk quota exceeded: ", false},
                      Failure{"DeviceFails", EIO, "input/output error: ", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The tool on a real file that may not grow past a limit: the summary says what was added, the
// cause goes to stderr, the exit status is not 0, and the catalogue opens whole.
TEST_F(WriteErrorTest, ToolStopsWithTheCauseAndANonZeroExit) {
  const std::string folder = MakeFolder("music", 200);
  // The shell's limit counts 512-byte blocks; a limit reached is a failed write (EFBIG) once the
  // signal that would end the program is ignored.
  const std::string cmd = "trap '' XFSZ; ulimit -f 400; exec '" TESSIDEX_PATH "' import '" + cat_ +
                          "' '" + folder + "' >'" + dir_ + "/out' 2>'" + dir_ + "/err'";
  ASSERT_EQ(Tool("create '" + cat_ + "'").status, 0);
  const int raw = std::system(("sh -c \"" + cmd + "\"").c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const std::string out = Slurp(dir_ + "/out"), err = Slurp(dir_ + "/err");
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("tessidex import: file too large: " + cat_ + ": the import stopped after "),
            std::string::npos)
      << err;
  ASSERT_EQ(out.rfind("added ", 0), 0u) << out;
  const unsigned added = static_cast<unsigned>(std::stoul(out.substr(6)));
  EXPECT_GT(added, 0u);
  EXPECT_LT(added, 200u);
  int duplicates = 0;
  EXPECT_EQ(RecordsOf(cat_, &duplicates).size(), added);
  EXPECT_EQ(duplicates, 0);
}

}  // namespace
}  // namespace vantro::testing
