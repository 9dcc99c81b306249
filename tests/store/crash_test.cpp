// Interrupted work: writes that fail one at a time through the file seam, and a child process
// killed at random moments. Afterwards the file opens and walks, and at most the record in
// flight differs from what the work had finished.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "store/memory_file.h"
#include "store/store.h"
#include "store_fixture.h"

namespace vantro::testing {
namespace {

// Records of these tests hold "rec-K" in field 1, K in field 2 and "" or "note-K" in field 3.
// A record is whole when its name and number agree; a caller stopped between its writes leaves
// a partial one; a record that mixes two records' bytes is corrupt.
std::string RecordName(std::uint32_t id) { return "rec-" + std::to_string(id); }
std::string NoteOf(std::uint32_t id) { return "note-" + std::to_string(id); }

std::uint32_t IdIn(const std::string& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (text.compare(0, n, prefix) != 0 || text.size() == n) return 0;
  return static_cast<std::uint32_t>(std::stoul(text.substr(n)));
}

struct Survey {
  std::multiset<std::uint32_t> ids;  // of the whole live records
  std::vector<std::uint32_t> partialSlots;
  std::size_t corrupt = 0;
};

Survey SurveyOpenStore() {
  Survey out;
  std::uint32_t walked = 0;
  const std::uint32_t capacity = DescribeStore().capacity;
  for (std::uint32_t slot = 1; slot <= capacity; ++slot) {
    if (GetStatus(kStoreToken, slot) != StatusLive) continue;
    ++walked;
    ReadField(kStoreToken, slot, 1);
    const std::uint32_t nameId = IdIn(TextBuffer.data(), "rec-");
    ReadField(kStoreToken, slot, 2);
    const std::uint32_t number = NumberBuffer;
    ReadField(kStoreToken, slot, 3);
    const std::uint32_t noteId = IdIn(TextBuffer.data(), "note-");
    std::set<std::uint32_t> mentioned;
    for (std::uint32_t id : {nameId, number, noteId}) {
      if (id != 0) mentioned.insert(id);
    }
    if (mentioned.size() > 1) {
      ++out.corrupt;
      out.partialSlots.push_back(slot);
    } else if (nameId != 0 && number != 0) {
      out.ids.insert(number);
    } else {
      out.partialSlots.push_back(slot);
    }
  }
  EXPECT_EQ(walked, CountLive(kStoreToken));
  return out;
}

// Checks the file against the finished work: no corrupt record, no deleted record back, and
// at most one record (the one in flight) different.
void ExpectAtMostTheRecordInFlight(const std::multiset<std::uint32_t>& expected,
                                   const std::set<std::uint32_t>& deleted, const Survey& actual) {
  EXPECT_EQ(actual.corrupt, 0u);
  std::vector<std::uint32_t> missing, extra;
  std::set_difference(expected.begin(), expected.end(), actual.ids.begin(), actual.ids.end(),
                      std::back_inserter(missing));
  std::set_difference(actual.ids.begin(), actual.ids.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  for (std::uint32_t id : extra) {
    // A second copy of a live record is what an interrupted compaction move leaves.
    EXPECT_TRUE(deleted.count(id) == 0 || expected.count(id) > 0)
        << "deleted record " << id << " is back";
  }
  EXPECT_LE(missing.size() + extra.size() + actual.partialSlots.size(), 1u)
      << missing.size() << " missing, " << extra.size() << " extra, " << actual.partialSlots.size()
      << " partial";
}

// ---- Failing writes ----

// Fails the n-th change (write or truncation) of every file it opens, passing all else through,
// the read view included.
class FailingFileSystem final : public StoreFileSystem {
 public:
  explicit FailingFileSystem(StoreFileSystem& inner) : inner_(inner) {}
  std::uint64_t failAt = 0;
  std::uint64_t changes = 0;
  bool Injected() const { return failAt != 0 && changes >= failAt; }

  std::unique_ptr<StoreFile> Open(const char* path, FileMode mode) noexcept override {
    auto f = inner_.Open(path, mode);
    if (!f) return nullptr;
    return std::make_unique<File>(*this, std::move(f));
  }
  bool Publish(const char* temp, const char* path, bool replace) noexcept override {
    return inner_.Publish(temp, path, replace);
  }
  bool Remove(const char* path) noexcept override { return inner_.Remove(path); }

 private:
  struct File final : StoreFile {
    File(FailingFileSystem& fs, std::unique_ptr<StoreFile> f) : fs(fs), f(std::move(f)) {}
    bool Next() { return ++fs.changes != fs.failAt; }
    std::size_t ReadAt(std::uint64_t o, void* d, std::size_t n) noexcept override {
      return f->ReadAt(o, d, n);
    }
    bool WriteAt(std::uint64_t o, const void* d, std::size_t n) noexcept override {
      return Next() && f->WriteAt(o, d, n);
    }
    bool Truncate(std::uint64_t s) noexcept override { return Next() && f->Truncate(s); }
    std::uint64_t Size() noexcept override { return f->Size(); }
    bool Sync() noexcept override { return f->Sync(); }
    const std::uint8_t* Map(std::uint64_t& length) noexcept override { return f->Map(length); }
    FailingFileSystem& fs;
    std::unique_ptr<StoreFile> f;
  };
  StoreFileSystem& inner_;
};

class FailingWriteTest : public StoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FailingWriteTest, EveryFailedWriteLeavesOnlyWholeRecords) {
  const bool onDisk = GetParam();
  MemoryFileSystem memory;
  StoreFileSystem& inner = onDisk ? PosixFileSystem() : memory;
  const std::string path = onDisk ? path_ : std::string("mem.tdx");

  // The starting store: capacity 60 with 45 records spread over it.
  SetStoreFileSystem(&inner);
  ASSERT_EQ(CreateStore(path.c_str(), 3), kStoreToken);
  SetFieldType(kStoreToken, 1, kTypeText64);
  SetFieldType(kStoreToken, 2, kTypeNumber4);
  SetFieldType(kStoreToken, 3, kTypeText16);
  LayoutStore(kStoreToken);
  std::multiset<std::uint32_t> base;
  std::set<std::uint32_t> baseDeleted;
  for (std::uint32_t id = 1; id <= 60; ++id) {
    const std::uint32_t slot = AllocateRecord(kStoreToken);
    PutText(slot, 1, RecordName(id).c_str());
    PutNumber(slot, 2, id);
    PutText(slot, 3, NoteOf(id).c_str());
    base.insert(id);
  }
  for (std::uint32_t id = 3; id <= 60; id += 4) {
    ASSERT_EQ(GetNumber(id, 2), id);  // allocated in order into a new store
    DeleteRecord(kStoreToken, id);
    base.erase(id);
    baseDeleted.insert(id);
  }
  CloseStore(kStoreToken);
  const Bytes baseBytes = onDisk ? ReadAll(path_) : *memory.Get(path);

  FailingFileSystem failing(inner);
  SetStoreFileSystem(&failing);
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE("failing change " + std::to_string(n));
    if (onDisk) {
      WriteAll(path_, baseBytes);
    } else {
      memory.Put(path, baseBytes);
    }
    failing.changes = 0;
    failing.failAt = n;
    std::multiset<std::uint32_t> expected = base;
    std::set<std::uint32_t> deleted = baseDeleted;
    ASSERT_EQ(OpenStore(path.c_str(), 1), kStoreToken);
    // Deletions down to a compaction and shrink, then allocations up to growth.
    std::uint32_t nextId = 1000;
    for (int step = 0; step < 70; ++step) {
      const std::uint64_t before = failing.changes;
      if (step < 25 && CountLive(kStoreToken) > 0) {
        const std::uint32_t slot = NthLive(kStoreToken, 1 + (step * 7) % CountLive(kStoreToken));
        ReadField(kStoreToken, slot, 2);
        const std::uint32_t id = NumberBuffer;
        DeleteRecord(kStoreToken, slot);
        const bool hit = failing.failAt > before && failing.failAt <= failing.changes;
        if (!hit && expected.count(id) > 0) {
          expected.erase(expected.find(id));
          deleted.insert(id);
        }
      } else {
        const std::uint32_t id = nextId++;
        const std::uint32_t slot = AllocateRecord(kStoreToken);
        // Every other record gathers its fields into one write.
        const bool gather = id % 2 == 1;
        if (gather) BeginRecordWrite(kStoreToken, slot);
        PutText(slot, 1, RecordName(id).c_str());
        PutNumber(slot, 2, id);
        if (gather) EndRecordWrite(kStoreToken);
        const bool hit = failing.failAt > before && failing.failAt <= failing.changes;
        if (!hit) expected.insert(id);
      }
    }
    CloseStore(kStoreToken);
    const bool injected = failing.Injected();
    failing.failAt = 0;

    ASSERT_EQ(OpenStore(path.c_str(), 0), kStoreToken);
    const Survey survey = SurveyOpenStore();
    CloseStore(kStoreToken);
    ExpectAtMostTheRecordInFlight(expected, deleted, survey);
    if (!injected) break;
    ASSERT_LT(n, 100000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Seams, FailingWriteTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "PosixFiles" : "MemoryFiles";
                         });

// ---- Killed process ----

// The child: allocates and fills, deletes and compacts, one store open per step, and reports
// each finished step on the pipe ("A id" or "D id").
[[noreturn]] void ChildWork(const std::string& path, int out, std::uint32_t firstId,
                            unsigned seed) {
  std::mt19937 rng(seed);
  std::uint32_t id = firstId;
  for (int step = 0;; ++step) {
    if (OpenStore(path.c_str(), 1) != kStoreToken) _exit(3);
    const bool shrinking = (step / 40) % 2 == 1;
    const std::uint32_t live = CountLive(kStoreToken);
    char line[32];
    int len = 0;
    // A compaction is a step of its own, so every step has one operation in flight.
    if (step % 15 == 14) {
      CompactStore(kStoreToken);
      len = std::snprintf(line, sizeof line, "C 0\n");
    } else if (live > 0 && rng() % 100 < (shrinking ? 80u : 25u)) {
      const std::uint32_t slot = NthLive(kStoreToken, 1 + rng() % live);
      ReadField(kStoreToken, slot, 2);
      const std::uint32_t victim = NumberBuffer;
      DeleteRecord(kStoreToken, slot);
      len = std::snprintf(line, sizeof line, "D %u\n", victim);
    } else {
      const std::uint32_t slot = AllocateRecord(kStoreToken);
      const std::string name = RecordName(id);
      // Every other record gathers its fields into one write.
      const bool gather = id % 2 == 0;
      if (gather) BeginRecordWrite(kStoreToken, slot);
      std::memset(TextBuffer.data(), 0, TextBuffer.size());
      std::memcpy(TextBuffer.data(), name.c_str(), name.size());
      WriteField(kStoreToken, slot, 1);
      NumberBuffer = id;
      WriteField(kStoreToken, slot, 2);
      if (gather) EndRecordWrite(kStoreToken);
      len = std::snprintf(line, sizeof line, "A %u\n", id);
      ++id;
    }
    CloseStore(kStoreToken);
    if (write(out, line, static_cast<std::size_t>(len)) != len) _exit(4);
  }
}

TEST_F(StoreTest, KilledWriterLosesAtMostTheRecordInFlight) {
  Create({kTypeText64, kTypeNumber4, kTypeText300});
  CloseStore(kStoreToken);
  std::multiset<std::uint32_t> expected;
  std::set<std::uint32_t> deleted;
  std::mt19937 rng(20240611);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      ChildWork(path_, fds[1], static_cast<std::uint32_t>(round + 1) * 100000u, rng());
    }
    close(fds[1]);
    // Kill at a random moment once the child is under way, however slow the machine is.
    std::string reports;
    char buf[4096];
    for (ssize_t n;
         reports.find('\n') == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0;) {
      reports.append(buf, static_cast<std::size_t>(n));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself: " << status;
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
      reports.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    std::size_t steps = 0;
    for (std::size_t pos = 0; pos < reports.size();) {
      std::size_t end = reports.find('\n', pos);
      if (end == std::string::npos) break;
      const std::uint32_t id =
          static_cast<std::uint32_t>(std::stoul(reports.substr(pos + 2, end - pos - 2)));
      if (reports[pos] == 'C') {
        // a finished compaction changes no record
      } else if (reports[pos] == 'A') {
        expected.insert(id);
      } else if (expected.count(id) > 0) {
        expected.erase(expected.find(id));
        if (expected.count(id) == 0) deleted.insert(id);
      }
      pos = end + 1;
      ++steps;
    }

    ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
    const Survey survey = SurveyOpenStore();
    ExpectAtMostTheRecordInFlight(expected, deleted, survey);
    EXPECT_GT(steps, 0u);
    // Start the next round from what the file holds, without the half-made record.
    for (std::uint32_t slot : survey.partialSlots) DeleteRecord(kStoreToken, slot);
    expected = survey.ids;
    CloseStore(kStoreToken);
  }
}

}  // namespace
}  // namespace vantro::testing
