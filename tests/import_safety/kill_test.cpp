// An import killed at random moments, the catalogue's creation among them: every file opens,
// every live record is the one an uninterrupted import makes for its path, and the next import
// completes the catalogue with every file once.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "safety_fixture.h"

namespace vantro::testing {
namespace {

// The killed writer: creates the catalogue when there is none, then imports the folder, its
// records written one at a time or gathered in runs.
[[noreturn]] void ImportInChild(const std::string& catalogue, const std::string& folder,
                                bool gather) {
  if (::access(catalogue.c_str(), F_OK) != 0) {
    SetText(State().SourcePath, catalogue.c_str());
    CreateTuneCatalogue();
    CloseStore(kStoreToken);
  }
  if (OpenStore(catalogue.c_str(), 1) == kStoreToken) {
    ImportRun run(kStoreToken);
    if (gather) run.GatherWrites();
    ScanDirectory(folder.c_str(), run);
    run.Finish();
    CloseStore(kStoreToken);
  }
  _exit(0);
}

class KillTest : public SafetyTest {};
class KilledImportTest : public SafetyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledImportTest, LeavesOnlyWholeRecordsAndTheNextCompletesTheCatalogue) {
  const bool gather = GetParam();
  constexpr int kRounds = 200;
  constexpr int kFiles = 60;
  const std::string folder = MakeFolder("music", kFiles);
  const std::string reference = dir_ + "/reference.tdx";
  MakeCatalogue(reference, {folder});
  const std::map<std::string, Record> expected = RecordsOf(reference);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kFiles));

  // How long an uninterrupted creation and import takes here, so that the kills fall all over it.
  const auto t0 = std::chrono::steady_clock::now();
  {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) ImportInChild(dir_ + "/timing.tdx", folder, gather);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
  }
  const auto whole =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

  std::mt19937 rng(20250611);
  int killed = 0, created = 0;
  std::int64_t creationSpan = whole.count(), importSpan = whole.count();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every tenth round starts without a catalogue, so that its creation is killed too; the
    // others with half of the records deleted, so that there is work to kill.
    if (round % 10 == 0) {
      std::filesystem::remove(cat_);
      ++created;
    } else if (OpenStore(cat_.c_str(), 1) == kStoreToken) {
      for (std::uint32_t slot = 2; slot <= DescribeStore().capacity; ++slot) {
        if (rng() % 2 == 0) DeleteRecord(kStoreToken, slot);
      }
      CloseStore(kStoreToken);
    }
    // The kill falls somewhere in the round's work, as long as the last such round took.
    const bool creating = ::access(cat_.c_str(), F_OK) != 0;
    std::int64_t& span = creating ? creationSpan : importSpan;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) ImportInChild(cat_, folder, gather);
    std::this_thread::sleep_for(
        std::chrono::microseconds(rng() % static_cast<std::uint64_t>(span + 1)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
      ++killed;
    } else {
      span = std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::steady_clock::now() - start)
                 .count();
    }

    if (::access(cat_.c_str(), F_OK) != 0) continue;  // killed before the catalogue took its place
    // A kill in the middle of moving a record down (when the catalogue shrinks) may leave it
    // twice, both copies whole; the next import deletes one.
    for (const auto& [path, record] : RecordsOf(cat_)) {
      auto it = expected.find(path);
      ASSERT_NE(it, expected.end()) << "a record with an unknown path: '" << path << "'";
      EXPECT_EQ(record, it->second) << path;
    }
  }
  EXPECT_GT(killed, kRounds / 3) << "too few imports were killed to tell anything";

  // An import to the end completes the catalogue.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) ImportInChild(cat_, folder, gather);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  int duplicates = 0;
  EXPECT_EQ(RecordsOf(cat_, &duplicates), expected);
  EXPECT_EQ(duplicates, 0);
  std::printf("%d of %d rounds killed, %d creations; an uninterrupted run takes %lld us\n", killed,
              kRounds, created, static_cast<long long>(whole.count()));
}

INSTANTIATE_TEST_SUITE_P(Writes, KilledImportTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Gathered" : "OneAtATime"; });

// Catalogues that writers of the past left damaged by their kills: a blank live record, a
// record that holds only its path, and such a record beside the whole one of the same path.
TEST_F(KillTest, ImportMendsRecordsThatOlderKillsLeftHalfMade) {
  const std::string folder = MakeFolder("music", 4);
  const std::string reference = dir_ + "/reference.tdx";
  MakeCatalogue(reference, {folder});
  const std::map<std::string, Record> expected = RecordsOf(reference);
  const std::string a = folder + "/00000 Tune 0.mp3", b = folder + "/00001 Tune 1.mp3";
  const std::string elsewhere = dir_ + "/gone/x.mp3";

  SetText(State().SourcePath, cat_.c_str());
  ASSERT_EQ(CreateTuneCatalogue(), 1u);
  CloseStore(kStoreToken);
  ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  {
    ImportRun run(kStoreToken);
    ASSERT_EQ(run.AddTune(a), AddResult::kAdded);  // slot 2, whole
  }
  auto pathOnly = [](const std::string& path) {
    const std::uint32_t slot = AllocateRecord(kStoreToken);
    WriteText(kStoreToken, slot, FieldPath, path.c_str());
    return slot;
  };
  const std::uint32_t blank = AllocateRecord(kStoreToken);  // all zero, live
  const std::uint32_t halfB = pathOnly(b);
  const std::uint32_t halfA = pathOnly(a);
  const std::uint32_t halfElsewhere = pathOnly(elsewhere);
  CloseStore(kStoreToken);

  ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  const ImportCounts counts = ImportFolder(folder);
  EXPECT_EQ(counts.added, 3u);  // b again, and the two never imported
  EXPECT_EQ(counts.present, 1u);
  // The blank and both half-made records of the folder's files are gone (their slots taken
  // again); the half-made record whose file this import did not meet is left as it is.
  EXPECT_EQ(CountLive(kStoreToken), 1u + 4u + 1u);
  EXPECT_EQ(GetStatus(kStoreToken, halfElsewhere), StatusLive);
  CloseStore(kStoreToken);
  int duplicates = 0;
  std::map<std::string, Record> records = RecordsOf(cat_, &duplicates);
  EXPECT_EQ(duplicates, 0);
  EXPECT_EQ(records.count(""), 0u);
  ASSERT_EQ(records.count(elsewhere), 1u);
  records.erase(elsewhere);
  EXPECT_EQ(records, expected);
  (void)blank;
  (void)halfA;
  (void)halfB;
}

}  // namespace
}  // namespace vantro::testing
