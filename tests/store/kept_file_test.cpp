// The file the store keeps open between sessions: taken up again only while nobody else changed
// it, read afresh otherwise, and never written through a view of bytes the file no longer holds.
// Also when its writes go to the device.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "store/memory_file.h"
#include "store/store.h"
#include "store/store_file.h"
#include "store_fixture.h"
#include "tests/support/first_difference.h"

namespace vantro::testing {
namespace {

constexpr std::uint32_t kRecords = 12;

class KeptFileTest : public StoreTest {
 protected:
  // A store of a text and a number field holding records "r1".."r12" with numbers 1..12, left
  // kept by its last session.
  void MakeStore() {
    CreateSmall();
    for (std::uint32_t i = 1; i <= kRecords; ++i) {
      const std::uint32_t slot = AllocateRecord(kStoreToken);
      PutText(slot, 1, ("r" + std::to_string(i)).c_str());
      PutNumber(slot, 2, i);
    }
    CloseStore(kStoreToken);
  }
};

// Some work through the store, the same whichever file system it runs on; what it answered.
std::vector<std::uint32_t> Work() {
  std::vector<std::uint32_t> answers;
  answers.push_back(CountLive(kStoreToken));
  answers.push_back(NthLive(kStoreToken, CountLive(kStoreToken)));
  const std::uint32_t slot = AllocateRecord(kStoreToken);
  answers.push_back(slot);
  std::memset(TextBuffer.data(), 0, TextBuffer.size());
  std::strcpy(TextBuffer.data(), "new");
  WriteField(kStoreToken, slot, 1);
  NumberBuffer = 77;
  WriteField(kStoreToken, slot, 2);
  const std::uint32_t second = NthLive(kStoreToken, 2);
  answers.push_back(second);
  NumberBuffer = 500;
  WriteField(kStoreToken, second, 2);
  const std::uint32_t third = NthLive(kStoreToken, 3);
  answers.push_back(third);
  DeleteRecord(kStoreToken, third);
  answers.push_back(CountLive(kStoreToken));
  for (std::uint32_t s = 1; s <= DescribeStore().capacity; ++s)
    answers.push_back(GetStatus(kStoreToken, s));
  return answers;
}

void PwriteAll(const std::string& path, std::uint64_t offset, const void* data, std::size_t n) {
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, data, n, static_cast<off_t>(offset)), static_cast<ssize_t>(n));
  ::close(fd);
}

// Runs fn in a child process and waits for it.
void InChild(const std::function<void()>& fn) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fn();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

struct Change {
  const char* name;
  // Changes the file at path behind the store's back; older holds its bytes of an earlier
  // session, layout the record area offset and stride.
  std::function<void(const std::string& path, const Bytes& older, std::uint32_t area,
                     std::uint32_t stride)>
      apply;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class ChangedBehindTest : public KeptFileTest, public ::testing::WithParamInterface<Change> {};

TEST_P(ChangedBehindTest, NextSessionReadsTheFileAfreshAndWritesOnlyWhatItMeans) {
  MakeStore();
  const Bytes older = ReadAll(path_);
  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  EXPECT_TRUE(DescribeStore().resumed) << "an unchanged file is taken up again";
  const std::uint32_t area = DescribeStore().recordAreaOffset;
  const std::uint32_t stride = DescribeStore().stride;
  // A session that writes and is kept, with its status view loaded.
  PutNumber(NthLive(kStoreToken, 5), 2, 1000);
  EXPECT_EQ(CountLive(kStoreToken), kRecords);
  CloseStore(kStoreToken);

  GetParam().apply(path_, older, area, stride);
  const Bytes changed = ReadAll(path_);

  // The same work on a copy of the changed bytes in memory, where nothing is ever kept.
  MemoryFileSystem memory;
  memory.Put("copy.tdx", changed);
  SetStoreFileSystem(&memory);
  ASSERT_EQ(OpenStore("copy.tdx", 1), kStoreToken);
  const std::vector<std::uint32_t> expected = Work();
  CloseStore(kStoreToken);
  SetStoreFileSystem(nullptr);

  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  EXPECT_FALSE(DescribeStore().resumed);
  EXPECT_EQ(Work(), expected);
  CloseStore(kStoreToken);
  EXPECT_PRED_FORMAT2(SameBytes, ReadAll(path_), *memory.Get("copy.tdx"));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedBehindTest,
    ::testing::Values(
        Change{"AnotherProcessWroteStatusAndField",
               [](const std::string& path, const Bytes&, std::uint32_t area, std::uint32_t stride) {
                 InChild([&] {
                   const std::uint8_t deleted[2] = {StatusDeleted, 0};
                   PwriteAll(path, area + 2 * stride, deleted, 2);        // slot 3
                   PwriteAll(path, area + 6 * stride + 2, "changed", 8);  // slot 7's text
                 });
               }},
        Change{"AnotherProcessUsedTheStore",
               [](const std::string& path, const Bytes&, std::uint32_t, std::uint32_t) {
                 // The child starts with the parent's kept file in its memory, and must not use it.
                 InChild([&] {
                   ASSERT_EQ(OpenStore(path.c_str(), 1), kStoreToken);
                   EXPECT_FALSE(DescribeStore().resumed);
                   DeleteRecord(kStoreToken, 4);
                   NumberBuffer = 4444;
                   WriteField(kStoreToken, 9, 2);
                   CloseStore(kStoreToken);
                 });
               }},
        Change{"ReplacedByARenamedCopy",
               [](const std::string& path, const Bytes& older, std::uint32_t, std::uint32_t) {
                 WriteAll(path + ".copy", older);
                 ASSERT_EQ(std::rename((path + ".copy").c_str(), path.c_str()), 0);
               }},
        Change{"OverwrittenInPlaceByACopy",
               [](const std::string& path, const Bytes& older, std::uint32_t, std::uint32_t) {
                 WriteAll(path, older);
               }},
        Change{"CutShort",
               [](const std::string& path, const Bytes&, std::uint32_t area, std::uint32_t stride) {
                 std::filesystem::resize_file(path, area + 7 * stride + 5);
               }},
        Change{"RewrittenWithTheSameBytes", [](const std::string& path, const Bytes&, std::uint32_t,
                                               std::uint32_t) { WriteAll(path, ReadAll(path)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeptFileTest, ReadOnlySessionOnAKeptWritableFileWritesNothing) {
  MakeStore();
  const Bytes before = ReadAll(path_);
  ASSERT_EQ(OpenStore(path_.c_str(), 0), kStoreToken);
  EXPECT_TRUE(DescribeStore().resumed);
  PutNumber(3, 2, 999);
  DeleteRecord(kStoreToken, 4);
  AllocateRecord(kStoreToken);
  CloseStore(kStoreToken);
  EXPECT_PRED_FORMAT2(SameBytes, ReadAll(path_), before);
  // And the next writable session sees the file as it is.
  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  EXPECT_EQ(GetNumber(3, 2), 3u);
  EXPECT_EQ(CountLive(kStoreToken), kRecords);
}

TEST_F(KeptFileTest, AnotherPathOrAReadOnlyKeptFileIsNotTakenUp) {
  MakeStore();
  const std::string other = dir_ + "/other.tdx";
  std::filesystem::copy_file(path_, other);
  ASSERT_EQ(OpenStore(other.c_str(), 0), kStoreToken);
  EXPECT_FALSE(DescribeStore().resumed);
  CloseStore(kStoreToken);
  // A file kept from a read-only session serves read-only sessions, not writable ones. (A copy
  // is only trusted once its time has settled, so give it one that has.)
  std::filesystem::last_write_time(
      other, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_EQ(OpenStore(other.c_str(), 0), kStoreToken);
  EXPECT_FALSE(DescribeStore().resumed);
  CloseStore(kStoreToken);
  ASSERT_EQ(OpenStore(other.c_str(), 0), kStoreToken);
  EXPECT_TRUE(DescribeStore().resumed);
  CloseStore(kStoreToken);
  ASSERT_EQ(OpenStore(other.c_str(), 1), kStoreToken);
  EXPECT_FALSE(DescribeStore().resumed);
  EXPECT_EQ(CountLive(kStoreToken), kRecords);
}

// ---- When writes reach the device ----

// POSIX files that count their syncs and offer the POSIX stamps, so that the store keeps them.
class CountingFileSystem final : public StoreFileSystem {
 public:
  int syncs = 0;
  std::unique_ptr<StoreFile> Open(const char* path, FileMode mode) noexcept override {
    auto f = PosixFileSystem().Open(path, mode);
    return f ? std::make_unique<File>(*this, std::move(f)) : nullptr;
  }
  bool StampOf(const char* path, FileStamp& stamp) noexcept override {
    return PosixFileSystem().StampOf(path, stamp);
  }

 private:
  struct File final : StoreFile {
    File(CountingFileSystem& fs, std::unique_ptr<StoreFile> f) : fs(fs), f(std::move(f)) {}
    std::size_t ReadAt(std::uint64_t o, void* d, std::size_t n) noexcept override {
      return f->ReadAt(o, d, n);
    }
    bool WriteAt(std::uint64_t o, const void* d, std::size_t n) noexcept override {
      return f->WriteAt(o, d, n);
    }
    bool Truncate(std::uint64_t s) noexcept override { return f->Truncate(s); }
    std::uint64_t Size() noexcept override { return f->Size(); }
    bool Sync() noexcept override {
      ++fs.syncs;
      return f->Sync();
    }
    const std::uint8_t* Map(std::uint64_t& length) noexcept override { return f->Map(length); }
    bool Stamp(FileStamp& stamp, bool mark) noexcept override { return f->Stamp(stamp, mark); }
    void Unlock() noexcept override { f->Unlock(); }
    bool Lock(bool exclusive) noexcept override { return f->Lock(exclusive); }
    CountingFileSystem& fs;
    std::unique_ptr<StoreFile> f;
  };
};

TEST_F(KeptFileTest, DeferredFieldWritesWaitForTheNextSyncOrTheFinalClose) {
  MakeStore();
  CountingFileSystem counting;
  SetStoreFileSystem(&counting);
  struct Step {
    const char* what;
    std::function<void()> session;
    int syncs;  // at its close
  };
  const Step steps[] = {
      {"reading", [] { CountLive(kStoreToken); }, 0},
      {"deferred score writes",
       [] {
         DeferSync(kStoreToken);
         for (std::uint32_t s = 1; s <= kRecords; ++s) {
           NumberBuffer = 100 + s;
           WriteField(kStoreToken, s, 2);
         }
       },
       0},
      {"a deferred session that deletes a record",
       [] {
         DeferSync(kStoreToken);
         DeleteRecord(kStoreToken, 2);
       },
       1},
      {"a field write without DeferSync",
       [] {
         NumberBuffer = 5;
         WriteField(kStoreToken, 3, 2);
       },
       1},
      {"a deferred session that makes a record",
       [] {
         DeferSync(kStoreToken);
         AllocateRecord(kStoreToken);
       },
       1},
      {"deferred score writes again",
       [] {
         DeferSync(kStoreToken);
         NumberBuffer = 6;
         WriteField(kStoreToken, 3, 2);
       },
       0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
    step.session();
    counting.syncs = 0;
    CloseStore(kStoreToken);
    EXPECT_EQ(counting.syncs, step.syncs);
  }
  // Opening another file closes the kept one for good: its deferred writes go to the device.
  counting.syncs = 0;
  EXPECT_EQ(OpenStore((dir_ + "/missing.tdx").c_str(), 1), 0u);
  EXPECT_EQ(counting.syncs, 1);
  ASSERT_EQ(OpenStore(path_.c_str(), 0), kStoreToken);
  EXPECT_EQ(GetNumber(3, 2), 6u);
}

}  // namespace
}  // namespace vantro::testing
