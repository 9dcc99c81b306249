// Record slots: allocation, growth, compaction, shrinking, navigation and the capacity limit.

#include <unistd.h>

#include <algorithm>
#include <random>

#include "store/memory_file.h"
#include "store/store.h"
#include "store_fixture.h"

namespace vantro::testing {
namespace {

// Builds a store of the given capacity whose live slots are exactly `live` (others empty).
class SlotTest : public StoreTest {
 protected:
  void Build(std::uint32_t capacity, std::initializer_list<std::uint32_t> live) {
    CreateSmall();
    GrowTo(capacity);
    MakeLive(live);
  }
  void BuildCount(std::uint32_t capacity, std::uint32_t liveCount) {
    CreateSmall();
    GrowTo(capacity);
    for (std::uint32_t s = 1; s <= liveCount; ++s) SetStatus(kStoreToken, s, StatusLive);
  }
  std::uint32_t CapacityWord() { return WordAt(ReadAll(path_), kCapacityOffset); }
};

TEST_F(SlotTest, GrowsOnlyAboveEightyPercent) {
  BuildCount(10, 8);
  EXPECT_EQ(AllocateRecord(kStoreToken), 9u);  // fill 80: no growth
  EXPECT_EQ(DescribeStore().capacity, 10u);
  const std::uint64_t size = ReadAll(path_).size();
  EXPECT_EQ(AllocateRecord(kStoreToken), 10u);  // fill 90: grows first
  EXPECT_EQ(DescribeStore().capacity, 20u);
  EXPECT_EQ(CapacityWord(), 20u);
  EXPECT_EQ(ReadAll(path_).size(), size + 10 * DescribeStore().stride);
  for (std::uint32_t s = 11; s <= 20; ++s) EXPECT_EQ(GetStatus(kStoreToken, s), StatusEmpty);
}

TEST_F(SlotTest, CompactsAndShrinksBelowSeventyPercent) {
  // 41 live of 60 (fill 68) spread over the store, so compaction has to move them. Slots this
  // large leave no spare zero bytes of the new header at the file's end.
  Create({kTypeText1000, kTypeNumber4});
  GrowTo(60);
  for (std::uint32_t s = 1; s <= 60; ++s) {
    if (s % 3 != 0 || s > 57) {
      SetStatus(kStoreToken, s, StatusLive);
      PutNumber(s, 2, s);
    }
  }
  ASSERT_EQ(CountLive(kStoreToken), 41u);
  CloseStore(kStoreToken);
  const std::uint64_t size = ReadAll(path_).size();
  Reopen();
  const std::uint32_t slot = AllocateRecord(kStoreToken);
  EXPECT_EQ(DescribeStore().capacity, 50u);
  EXPECT_EQ(CapacityWord(), 50u);
  EXPECT_EQ(ReadAll(path_).size(), size - 10 * DescribeStore().stride);
  EXPECT_EQ(slot, 42u);
  EXPECT_EQ(CountLive(kStoreToken), 42u);
  // The moved records kept their order and their bytes.
  std::uint32_t previous = 0;
  for (std::uint32_t s = 1; s <= 41; ++s) {
    ASSERT_EQ(GetStatus(kStoreToken, s), StatusLive);
    const std::uint32_t original = GetNumber(s, 2);
    EXPECT_GT(original, previous);
    previous = original;
  }
  EXPECT_EQ(previous, 60u);
}

TEST_F(SlotTest, CapacityFiftyNeverShrinks) {
  BuildCount(50, 5);
  const std::uint64_t size = ReadAll(path_).size();
  EXPECT_EQ(AllocateRecord(kStoreToken), 6u);
  EXPECT_EQ(DescribeStore().capacity, 50u);
  EXPECT_EQ(ReadAll(path_).size(), size);
}

TEST_F(SlotTest, CompactionKeepsOrderAndMarksPassedSlotsDeleted) {
  Build(60, {3, 5, 60});
  SetStatus(kStoreToken, 4, StatusScratch);
  PutText(3, 1, "three");
  PutText(5, 1, "five");
  PutText(60, 1, "sixty");
  NumberBuffer = 9;
  EXPECT_EQ(CompactStore(kStoreToken), 1u);
  EXPECT_EQ(GetText(1, 1), "three");
  EXPECT_EQ(GetText(2, 1), "five");
  EXPECT_EQ(GetText(3, 1), "sixty");
  for (std::uint32_t s = 1; s <= 3; ++s) EXPECT_EQ(GetStatus(kStoreToken, s), StatusLive);
  // Every slot a record moved down over ends deleted, as one-slot-at-a-time moves leave it.
  for (std::uint32_t s = 4; s <= 60; ++s) EXPECT_EQ(GetStatus(kStoreToken, s), StatusDeleted) << s;
  EXPECT_EQ(CountLive(kStoreToken), 3u);
  // The statuses are those of the file, not only of memory.
  Reopen();
  EXPECT_EQ(LastLive(kStoreToken), 3u);
  EXPECT_EQ(GetStatus(kStoreToken, 60), StatusDeleted);
}

TEST_F(SlotTest, CompactionLeavesUntouchedSlotsAboveTheLastMovedRecord) {
  Build(20, {2, 4});
  SetStatus(kStoreToken, 9, StatusScratch);
  SetStatus(kStoreToken, 12, 11);  // above 10 counts as live for compaction only
  CompactStore(kStoreToken);
  const std::uint32_t expected[] = {10, 10, 11, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 0};
  for (std::uint32_t s = 1; s <= 14; ++s)
    EXPECT_EQ(GetStatus(kStoreToken, s), expected[s - 1]) << s;
}

TEST_F(SlotTest, DeletedSlotIsReusedFirstWithZeroFields) {
  Build(10, {1, 2, 3});
  PutText(2, 1, "old tune");
  PutNumber(2, 2, 1234);
  DeleteRecord(kStoreToken, 2);
  EXPECT_EQ(GetStatus(kStoreToken, 2), StatusDeleted);
  EXPECT_EQ(GetText(2, 1), "old tune");  // deleting leaves the bytes
  SetText(TextBuffer, "staged path");
  NumberBuffer = 77;
  EXPECT_EQ(AllocateRecord(kStoreToken), 2u);
  EXPECT_STREQ(TextBuffer.data(), "staged path");  // kept for the caller
  EXPECT_EQ(NumberBuffer, 77u);
  EXPECT_EQ(GetText(2, 1), "");
  EXPECT_EQ(GetNumber(2, 2), 0u);
  EXPECT_EQ(GetStatus(kStoreToken, 2), StatusLive);
}

TEST_F(SlotTest, AllocationKeepsBuffersAcrossCompaction) {
  BuildCount(60, 0);
  for (std::uint32_t s = 20; s <= 40; ++s) SetStatus(kStoreToken, s, StatusLive);
  SetText(TextBuffer, "/music/staged.mp3");
  NumberBuffer = 5;
  EXPECT_EQ(AllocateRecord(kStoreToken), 22u);
  EXPECT_STREQ(TextBuffer.data(), "/music/staged.mp3");
  EXPECT_EQ(NumberBuffer, 5u);
}

TEST_F(SlotTest, NavigationEdges) {
  Build(20, {1, 4, 9});
  const std::uint32_t cap = 20;
  struct Case {
    const char* what;
    std::uint32_t got, want;
  } cases[] = {
      {"NextLive on the highest live", NextLive(kStoreToken, 9), 9},
      {"NextLive from 0", NextLive(kStoreToken, 0), 0},
      {"NextLive from 4", NextLive(kStoreToken, 4), 9},
      {"NextLive from the capacity", NextLive(kStoreToken, cap), cap},
      {"NextLive beyond the capacity", NextLive(kStoreToken, cap + 3), cap + 3},
      {"PreviousLive(1)", PreviousLive(kStoreToken, 1), 1},
      {"PreviousLive(0)", PreviousLive(kStoreToken, 0), 0},
      {"PreviousLive(9)", PreviousLive(kStoreToken, 9), 4},
      {"PreviousLive(4)", PreviousLive(kStoreToken, 4), 1},
      {"PreviousLive beyond the capacity", PreviousLive(kStoreToken, cap + 5), 9},
      {"NthLive(0)", NthLive(kStoreToken, 0), 0},
      {"NthLive(3)", NthLive(kStoreToken, 3), 9},
      {"NthLive beyond the count", NthLive(kStoreToken, 4), 0},
      {"NextWithStatus beyond the capacity", NextWithStatus(kStoreToken, 10, cap + 5), cap},
      {"NextWithStatus(0) from 0", NextWithStatus(kStoreToken, 0, 0), 2},
      {"NextWithStatus none", NextWithStatus(kStoreToken, 5, 3), 3},
      {"FirstRecord with 1, 4, 9 live", FirstRecord(kStoreToken), 4},
      {"LastLive", LastLive(kStoreToken), 9},
      {"CountLive", CountLive(kStoreToken), 3},
      {"CountLiveUpTo(0)", CountLiveUpTo(kStoreToken, 0), 0},
      {"CountLiveUpTo(4)", CountLiveUpTo(kStoreToken, 4), 2},
      {"CountLiveUpTo beyond", CountLiveUpTo(kStoreToken, 1000), 3},
      {"GetStatus(0)", GetStatus(kStoreToken, 0), 0},
      {"SetStatus(0)", SetStatus(kStoreToken, 0, 10), 0},
      {"CopyRecord to 0", CopyRecord(kStoreToken, 1, 0), 0},
      {"CopyRecord from 0", CopyRecord(kStoreToken, 0, 1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  MakeLive({1});
  EXPECT_EQ(FirstRecord(kStoreToken), 1u);
  EXPECT_EQ(LastLive(kStoreToken), 1u);
  MakeLive({});
  EXPECT_EQ(LastLive(kStoreToken), 0u);
  EXPECT_EQ(PreviousLive(kStoreToken, 5), 5u);
}

TEST_F(SlotTest, WalkVisitsEveryLiveRecordAfterSlotOneOnce) {
  Build(30, {1, 2, 7, 8, 30});
  std::vector<std::uint32_t> seen;
  std::uint32_t cur = FirstRecord(kStoreToken);
  while (true) {
    seen.push_back(cur);
    std::uint32_t next = NextLive(kStoreToken, cur);
    if (next == cur) break;
    cur = next;
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 7, 8, 30}));
}

// POSIX files, read only, whose view holds the first `limit` bytes (none at 0), and after them
// bytes that are not the file's: the rest must be read.
class ShortViewFileSystem final : public StoreFileSystem {
 public:
  explicit ShortViewFileSystem(std::uint64_t limit) : limit_(limit) {}
  std::unique_ptr<StoreFile> Open(const char* path, FileMode mode) noexcept override {
    auto f = PosixFileSystem().Open(path, mode);
    return f ? std::make_unique<File>(limit_, std::move(f)) : nullptr;
  }

 private:
  struct File final : StoreFile {
    File(std::uint64_t limit, std::unique_ptr<StoreFile> f) : limit(limit), f(std::move(f)) {}
    std::size_t ReadAt(std::uint64_t o, void* d, std::size_t n) noexcept override {
      return f->ReadAt(o, d, n);
    }
    bool WriteAt(std::uint64_t o, const void* d, std::size_t n) noexcept override {
      return f->WriteAt(o, d, n);
    }
    bool Truncate(std::uint64_t s) noexcept override { return f->Truncate(s); }
    std::uint64_t Size() noexcept override { return f->Size(); }
    bool Sync() noexcept override { return f->Sync(); }
    const std::uint8_t* Map(std::uint64_t& length) noexcept override {
      const std::uint64_t size = f->Size();
      length = std::min(limit, size);
      if (length == 0) return nullptr;
      copy.assign(size + 4096, 0xEE);
      f->ReadAt(0, copy.data(), length);
      return copy.data();
    }
    std::uint64_t limit;
    std::unique_ptr<StoreFile> f;
    std::vector<std::uint8_t> copy;
  };
  std::uint64_t limit_;
};

// The status words come from the view, and from reads where the view ends, also in the middle of
// a word: every one is the file's.
TEST_F(SlotTest, StatusWordsAreTheFilesWhereverTheViewEnds) {
  // 20 KB slots: 1300 of them make a file of about 26 MB.
  Create({kTypeText5000, kTypeText5000, kTypeText5000, kTypeText5000});
  constexpr std::uint32_t kSlots = 1300;
  GrowTo(kSlots);
  std::mt19937 rng(16);
  const std::uint32_t words[] = {StatusEmpty, StatusDeleted, StatusScratch, StatusLive, StatusLive,
                                 11,          0x1234};
  std::vector<std::uint32_t> expected(kSlots);
  for (std::uint32_t slot = 1; slot <= kSlots; ++slot) {
    expected[slot - 1] = words[rng() % std::size(words)];
    SetStatus(kStoreToken, slot, expected[slot - 1]);
  }
  const std::uint64_t area = DescribeStore().recordAreaOffset, stride = DescribeStore().stride;
  CloseStore(kStoreToken);
  const auto word = [&](std::uint32_t slot) { return area + (slot - 1) * stride; };
  const auto liveAmong = [&](std::uint32_t n) {
    return static_cast<std::uint32_t>(
        std::count(expected.begin(), expected.begin() + n, StatusLive));
  };
  const auto check = [&](std::uint32_t slots) {
    EXPECT_EQ(DescribeStore().capacity, slots);
    EXPECT_EQ(CountLive(kStoreToken), liveAmong(slots));
    std::uint32_t wrong = 0;
    for (std::uint32_t slot = 1; slot <= slots; ++slot)
      wrong += GetStatus(kStoreToken, slot) != expected[slot - 1];
    EXPECT_EQ(wrong, 0u);
    const std::uint32_t last = static_cast<std::uint32_t>(
        std::find(expected.rend() - slots, expected.rend(), StatusLive).base() - expected.begin());
    EXPECT_EQ(NthLive(kStoreToken, liveAmong(slots)), last);
  };
  struct Case {
    const char* name;
    std::uint64_t limit;
  };
  const Case cases[] = {
      {"the whole file", ~std::uint64_t{0}},
      {"no view", 0},
      {"the header only", area},
      {"up to the middle of a word", word(700) + 1},
      {"up to the end of a word", word(700) + 2},
      {"up to the middle of the last word", word(kSlots) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShortViewFileSystem fs(c.limit);
    SetStoreFileSystem(&fs);
    ASSERT_EQ(OpenStore(path_.c_str(), 0), kStoreToken);
    check(kSlots);
    CloseStore(kStoreToken);
    SetStoreFileSystem(nullptr);
  }
  // Cut behind the store's back between two sessions: the next reads the words the file still
  // holds whole slots for.
  ASSERT_EQ(OpenStore(path_.c_str(), 0), kStoreToken);
  check(kSlots);
  CloseStore(kStoreToken);
  ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(word(900) + 2)), 0);
  ASSERT_EQ(OpenStore(path_.c_str(), 0), kStoreToken);
  EXPECT_FALSE(DescribeStore().resumed);
  check(899);
}

TEST_F(SlotTest, CopyRecordCopiesFieldsNotStatus) {
  Build(10, {1});
  PutText(1, 1, "tune");
  PutNumber(1, 2, 99);
  EXPECT_EQ(CopyRecord(kStoreToken, 1, 5), 1u);
  EXPECT_EQ(GetStatus(kStoreToken, 5), StatusEmpty);
  EXPECT_EQ(GetText(5, 1), "tune");
  EXPECT_EQ(GetNumber(5, 2), 99u);
  EXPECT_EQ(CopyRecord(kStoreToken, 1, 11), 0u);  // beyond the record area
}

TEST_F(SlotTest, CapacityStopsAtTheLargestSixteenBitMultipleOfTen) {
  Create({kTypeNumber1});  // stride 3 keeps the full-size store small
  GrowTo(kMaxCapacity - 10);
  for (std::uint32_t s = 1; s <= DescribeStore().capacity; ++s)
    SetStatus(kStoreToken, s, StatusLive);
  // Fill above 80 %: the store grows once more to 65,530 and then stays full.
  EXPECT_EQ(AllocateRecord(kStoreToken), kMaxCapacity - 9);
  EXPECT_EQ(DescribeStore().capacity, kMaxCapacity);
  for (std::uint32_t s = kMaxCapacity - 8; s <= kMaxCapacity; ++s)
    SetStatus(kStoreToken, s, StatusLive);
  EXPECT_EQ(AllocateRecord(kStoreToken), 0u);
  EXPECT_EQ(DescribeStore().capacity, kMaxCapacity);
  EXPECT_EQ(WordAt(ReadAll(path_), kCapacityOffset), kMaxCapacity);
  Reopen(0);
  EXPECT_EQ(CountLive(kStoreToken), kMaxCapacity);
  EXPECT_EQ(NthLive(kStoreToken, kMaxCapacity), kMaxCapacity);
}

// The live count and the free-slot search are kept in step with the status words rather than
// recounted; a long random mix of status changes, deletions, allocations, growth, compaction and
// shrinking (with every seventh write failing on the memory seam) must leave both exactly what
// a scan of the statuses gives.
class SlotBookkeepingTest : public StoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SlotBookkeepingTest, LiveCountAndFreeSlotAgreeWithAScan) {
  const bool onDisk = GetParam();
  MemoryFileSystem memory;
  if (!onDisk) {
    SetStoreFileSystem(&memory);
    path_ = "mem.tdx";
  }
  CreateSmall();
  if (!onDisk) memory.allowChange = [](std::uint64_t n) { return n % 7 != 0; };
  std::mt19937 rng(4711);
  auto scanLive = [] {
    std::uint32_t n = 0;
    for (std::uint32_t s = 1; s <= DescribeStore().capacity; ++s)
      n += GetStatus(kStoreToken, s) == StatusLive;
    return n;
  };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::uint32_t capacity = DescribeStore().capacity;
    const std::uint32_t pick = 1 + rng() % (capacity + 2);  // now and then past the capacity
    const std::uint32_t r = rng() % 100;
    // Filling phases alternate with emptying ones, so that the store grows and shrinks.
    const bool emptying = (step / 400) % 2 == 1;
    if (r < (emptying ? 45u : 15u)) {
      DeleteRecord(kStoreToken, pick);
    } else if (r < 55) {
      const std::uint32_t slot = AllocateRecord(kStoreToken);
      if (slot != 0) {
        for (std::uint32_t s = 1; s < slot; ++s) {
          const std::uint32_t st = GetStatus(kStoreToken, s);
          ASSERT_TRUE(st != StatusEmpty && st != StatusDeleted)
              << "free slot " << s << " below " << slot;
        }
      }
    } else if (r < 85) {
      static constexpr std::uint32_t kValues[] = {StatusEmpty, StatusDeleted, StatusScratch,
                                                  StatusLive, 11};
      SetStatus(kStoreToken, pick, kValues[rng() % 5]);
    } else if (r < 90) {
      CompactStore(kStoreToken);
    } else if (r < 95) {
      ShrinkStore(kStoreToken);
    } else if (r < 98) {
      GrowStore(kStoreToken);
    } else {
      Reopen();
    }
    ASSERT_EQ(CountLive(kStoreToken), scanLive());
  }
  if (!onDisk) memory.allowChange = nullptr;
  const std::uint32_t live = CountLive(kStoreToken);
  Reopen();
  EXPECT_EQ(CountLive(kStoreToken), live);
}

INSTANTIATE_TEST_SUITE_P(Seams, SlotBookkeepingTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "PosixFiles" : "MemoryFiles";
                         });

}  // namespace
}  // namespace vantro::testing
