// The record file's layout, opening and closing, and how damaged files are met.

#include <functional>

#include "store/store.h"
#include "store_fixture.h"
#include "tests/support/first_difference.h"

namespace vantro::testing {
namespace {

// Header bytes 0..1353 of a new store with n fields, written out from the layout table.
Bytes ExpectedHeader(std::uint32_t n) {
  // All bytes that are not set below stay zero, so a stray write anywhere in a new header makes
  // the comparison fail.
  Bytes b(kHeaderSize, 0);
  std::memcpy(b.data(), "DATA0006", 8);
  PutWordAt(b, 608, 1);
  PutWordAt(b, 674, 1);
  PutWordAt(b, 1276, 2);
  // The field count, and after it at 1280 the slot capacity. The damage cases further down
  // overwrite these same two words.
  PutWordAt(b, 1278, n);
  PutWordAt(b, 1280, 10);
  PutWordAt(b, 1282, 10);
  return b;
}

TEST_F(StoreTest, NewStoreHeaderFieldTableAndSlotsFollowTheLayout) {
  // The sizes are mixed so that the packing shows: after the 1000-byte and the 1-byte field the
  // third one starts at the odd position 2385, with no alignment padding.
  const std::vector<std::uint32_t> types = {kTypeText1000, kTypeNumber1, kTypeText16, kTypeNumber4,
                                            kTypeText300,  kTypeNumber2, kTypeText4};
  const std::uint32_t sizes[] = {1000, 1, 16, 4, 300, 2, 4};
  ASSERT_EQ(CreateStore(path_.c_str(), 7), kStoreToken);
  // Field numbers start at 1 while the array starts at 0. The types have to be in place before
  // LayoutStore, because each position is a sum of the sizes before it.
  for (std::uint32_t f = 1; f <= 7; ++f) SetFieldType(kStoreToken, f, types[f - 1]);
  ASSERT_EQ(LayoutStore(kStoreToken), 1u);
  ASSERT_EQ(CloseStore(kStoreToken), 1u);

  const Bytes b = ReadAll(path_);
  ASSERT_GE(b.size(), kHeaderSize);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + kHeaderSize), ExpectedHeader(7));
  // Positions in the table count from the start of the file and point into slot 1. With seven
  // fields the table ends at 1354 + 28 = 1382, and the slot's 2-byte status word puts the first
  // field at 1384.
  std::uint32_t position = kHeaderSize + 4 * 7 + 2;
  // A slot is its status word plus the field sizes, here 2 + 1327 = 1329 bytes.
  std::uint32_t stride = 2;
  for (std::uint32_t f = 1; f <= 7; ++f) {
    EXPECT_EQ(WordAt(b, kHeaderSize + 4 * (f - 1)), types[f - 1]) << "field " << f;
    EXPECT_EQ(WordAt(b, kHeaderSize + 4 * (f - 1) + 2), position) << "field " << f;
    position += sizes[f - 1];
    stride += sizes[f - 1];
  }
  // Ten slots after the table; this record is larger than the 5000 bytes of the header.
  EXPECT_EQ(b.size(), kHeaderSize + 4 * 7 + 10 * stride);
  ASSERT_EQ(OpenStore(path_.c_str(), 0), kStoreToken);
  EXPECT_EQ(DescribeStore().stride, stride);
  EXPECT_EQ(DescribeStore().capacity, 10u);
  EXPECT_EQ(CountLive(kStoreToken), 0u);
}

// Ten slots of 3 bytes end at 1358 + 30 = 1388, well inside the 1354 + 5000 bytes a new file is
// created with, so laying the store out must not shorten it.
TEST_F(StoreTest, OneByteFieldKeepsTheCreatedLengthAndHeaderWordOneChangesNothing) {
  Create({kTypeNumber1});
  ASSERT_EQ(CloseStore(kStoreToken), 1u);
  const Bytes before = ReadAll(path_);
  EXPECT_EQ(before.size(), 6354u);
  EXPECT_EQ(DescribeStore().stride, 3u);

  Reopen();
  // The call has to report success and still leave the file byte for byte as it was.
  EXPECT_EQ(SetHeaderWord(kStoreToken, 1), 1u);
  CloseStore(kStoreToken);
  EXPECT_PRED_FORMAT2(SameBytes, ReadAll(path_), before);
}

TEST_F(StoreTest, OpeningAndClosing) {
  EXPECT_EQ(OpenStore((dir_ + "/missing.tdx").c_str(), 1), 0u);
  EXPECT_EQ(LastOpenProblem(), OpenProblem::CannotOpen);
  EXPECT_EQ(CloseStore(kStoreToken), 0u);  // nothing open

  // The magic is not looked at.
  CreateSmall();
  CloseStore(kStoreToken);
  Bytes b = ReadAll(path_);
  std::memcpy(b.data(), "SOMETHNG", 8);
  WriteAll(path_, b);
  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  // A token other than the open one must be refused without closing the store, which is why the
  // open flag is checked before the right token is used.
  EXPECT_EQ(CloseStore(0), 0u);
  EXPECT_EQ(CloseStore(2), 0u);
  EXPECT_TRUE(DescribeStore().open);
  EXPECT_EQ(CloseStore(kStoreToken), 1u);
  EXPECT_FALSE(DescribeStore().open);
  EXPECT_EQ(DescribeStore().fieldCount, 2u);  // the members outlive the handle
  EXPECT_EQ(CloseStore(kStoreToken), 0u);

  // A failed open leaves nothing open, and the 0 token keeps every call harmless.
  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  EXPECT_EQ(OpenStore((dir_ + "/missing.tdx").c_str(), 1), 0u);
  EXPECT_FALSE(DescribeStore().open);
  // Even the valid token gets 0 here, since the failed open also ended the session that was open
  // before it.
  EXPECT_EQ(CountLive(kStoreToken), 0u);
}

TEST_F(StoreTest, WrongTokenIsANoOp) {
  CreateSmall();
  // Slot 1 is made live so that a status change, delete or copy that ignored the token would have
  // something to alter in the file.
  ASSERT_NE(AllocateRecord(kStoreToken), 0u);
  CloseStore(kStoreToken);
  const Bytes before = ReadAll(path_);
  Reopen();
  for (StoreToken t : {0u, 2u, 0xFFFFFFFFu}) {
    // Known contents in both shared buffers, checked again at the end of the round: a refused read
    // must not clear them, nor a refused write use them up.
    NumberBuffer = 7;
    SetText(TextBuffer, "keep");
    EXPECT_EQ(SetStatus(t, 1, 5), 0u);
    EXPECT_EQ(GetStatus(t, 1), 0u);
    EXPECT_EQ(DeleteRecord(t, 1), 0u);
    EXPECT_EQ(AllocateRecord(t), 0u);
    EXPECT_EQ(MaintainCapacity(t), 0u);
    EXPECT_EQ(GrowStore(t), 0u);
    EXPECT_EQ(CompactStore(t), 0u);
    EXPECT_EQ(ShrinkStore(t), 0u);
    EXPECT_EQ(CountLive(t), 0u);
    EXPECT_EQ(LastLive(t), 0u);
    EXPECT_EQ(CountLiveUpTo(t, 5), 0u);
    EXPECT_EQ(NthLive(t, 1), 0u);
    EXPECT_EQ(CopyRecord(t, 1, 2), 0u);
    // The navigation calls answer "nothing found" with the slot they were given, not with 0. A
    // caller's loop that stops when the slot no longer changes therefore also ends on a bad token.
    EXPECT_EQ(NextWithStatus(t, 10, 3), 3u);
    EXPECT_EQ(NextLive(t, 4), 4u);
    EXPECT_EQ(PreviousLive(t, 6), 6u);
    EXPECT_EQ(FirstRecord(t), 1u);
    EXPECT_EQ(ReadField(t, 1, 1), 0u);
    EXPECT_EQ(WriteField(t, 1, 2), 0u);
    EXPECT_EQ(SetHeaderWord(t, 9), 0u);
    EXPECT_EQ(WriteLabel(t, TextBuffer.data()), 0u);
    EXPECT_EQ(ReadLabel(t), 0u);
    EXPECT_EQ(SortByField(t, 1), 0u);
    EXPECT_EQ(ExportCsv(t), 0u);
    EXPECT_EQ(NumberBuffer, 7u);
    EXPECT_STREQ(TextBuffer.data(), "keep");
  }
  CloseStore(kStoreToken);
  EXPECT_PRED_FORMAT2(SameBytes, ReadAll(path_), before);
}

TEST_F(StoreTest, LabelRoundTripsThroughTextBuffer) {
  CreateSmall();
  char label[kLabelSize];
  // The label fills its whole space and has no terminating zero, so the write must go by
  // kLabelSize and the read must end the text itself. The running alphabet would reveal shifted
  // bytes.
  for (std::uint32_t i = 0; i < kLabelSize; ++i) label[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(WriteLabel(kStoreToken, label), 1u);
  Reopen(0);
  EXPECT_EQ(ReadLabel(kStoreToken), 1u);
  EXPECT_EQ(TextLength(TextBuffer.data()), kLabelSize);
  EXPECT_EQ(std::memcmp(TextBuffer.data(), label, kLabelSize), 0);
}

TEST_F(StoreTest, ReadOnlyStoreTakesWritesWithoutChangingTheFile) {
  CreateSmall();
  ASSERT_EQ(AllocateRecord(kStoreToken), 1u);
  PutText(1, 1, "before");
  CloseStore(kStoreToken);
  const Bytes before = ReadAll(path_);
  Reopen(0);
  SetText(TextBuffer, "after");
  // The result is the field's type, as for a write that was stored, and the text buffer is emptied
  // too. A caller cannot tell from either that the store is read only.
  EXPECT_EQ(WriteField(kStoreToken, 1, 1), kTypeText64);
  EXPECT_EQ(TextBuffer[0], '\0');
  EXPECT_EQ(SetStatus(kStoreToken, 1, StatusDeleted), 1u);
  EXPECT_EQ(GetStatus(kStoreToken, 1), StatusLive);  // the file still says live
  // Slot 1 is still live in the file, so the search hands out slot 2. Nothing is recorded for it,
  // and the count below stays at 1.
  EXPECT_EQ(AllocateRecord(kStoreToken), 2u);
  EXPECT_EQ(CountLive(kStoreToken), 1u);
  EXPECT_EQ(GetText(1, 1), "before");
  CloseStore(kStoreToken);
  EXPECT_PRED_FORMAT2(SameBytes, ReadAll(path_), before);
}

// Damaged files: each is refused with its reason or opened with only what the file holds.
struct Damage {
  const char* name;
  // Edits the complete file image in memory; it may change bytes or resize the vector to cut the
  // file.
  std::function<void(Bytes&)> apply;
  OpenProblem problem;     // None: opens
  std::uint32_t capacity;  // when it opens
};
// Lets GoogleTest name the case in its messages instead of dumping the bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedFileTest : public StoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFileTest, RefusedOrOpenedWithinTheFile) {
  Create({kTypeText16, kTypeNumber2});  // stride 20, record area at 1362, 10 slots
  ASSERT_EQ(AllocateRecord(kStoreToken), 1u);
  PutText(1, 1, "first");
  CloseStore(kStoreToken);
  Bytes b = ReadAll(path_);
  GetParam().apply(b);
  WriteAll(path_, b);
  const std::size_t damagedSize = b.size();

  StoreToken token = OpenStore(path_.c_str(), 1);
  EXPECT_EQ(LastOpenProblem(), GetParam().problem);
  if (GetParam().problem != OpenProblem::None) {
    EXPECT_EQ(token, 0u);
    EXPECT_FALSE(DescribeStore().open);
    // A refused file must keep its length: opening may not extend or cut what it could not make
    // sense of.
    EXPECT_EQ(ReadAll(path_).size(), damagedSize);
    return;
  }
  ASSERT_EQ(token, kStoreToken);
  const std::uint32_t capacity = DescribeStore().capacity;
  EXPECT_EQ(capacity, GetParam().capacity);
  // Walk, read, search and allocate: nothing past the slots the file holds, plus growth.
  std::uint32_t walked = 0;
  // NextLive returns its argument when no live slot follows, which ends the walk. The test against
  // capacity stops a walk that would otherwise run on. FirstRecord gives 1 even when the file
  // holds no slot, so the read is also tried beyond the slots.
  for (std::uint32_t cur = FirstRecord(token);; ++walked) {
    ReadField(token, cur, 1);
    std::uint32_t next = NextLive(token, cur);
    if (next == cur || walked > capacity) break;
    cur = next;
  }
  EXPECT_LE(walked, capacity);
  // One past the last slot is the nearest number that must be refused, for reading a status,
  // setting it and writing a field alike.
  EXPECT_EQ(GetStatus(token, capacity + 1), 0u);
  EXPECT_EQ(SetStatus(token, capacity + 1, StatusLive), 0u);
  SetText(TextBuffer, "x");
  EXPECT_EQ(WriteField(token, capacity + 1, 1), 0u);
  SetSearch("first");
  // The results of both searches are ignored; they run here only to show that they cope with the
  // damaged file.
  FindInField(token, 1);
  SearchForward(token, 0);
  // This must succeed even at capacity 0, where the store has to grow first. The capacity is then
  // asked for again, since allocation may have changed it.
  const std::uint32_t slot = AllocateRecord(token);
  EXPECT_NE(slot, 0u);
  EXPECT_LE(slot, DescribeStore().capacity);
  // Widened to 64 bits before multiplying, so that a large capacity times the stride cannot wrap.
  const std::uint64_t areaEnd = DescribeStore().recordAreaOffset +
                                std::uint64_t{DescribeStore().capacity} * DescribeStore().stride;
  CloseStore(token);
  // The file may reach the end of its record area, or grow by at most ten 20-byte slots. Cut
  // inside slot 7 it has 1489 bytes, so up to 1689 are accepted.
  EXPECT_LE(ReadAll(path_).size(), std::max<std::uint64_t>(areaEnd, damagedSize + 10 * 20));
  ASSERT_EQ(OpenStore(path_.c_str(), 0), kStoreToken);
  EXPECT_EQ(GetStatus(kStoreToken, slot), StatusLive);
  // With no whole slot left, the cut has removed record 1 itself and there is no text to compare.
  if (capacity >= 1) {
    EXPECT_EQ(GetText(1, 1), "first") << "a record was overwritten";
  }
}

// A table entry is a type word and then a position word, so kHeaderSize + 4 is the type of field 2
// and + 6 its position, normally 1380. The capacity 249 comes from (6354 - 1362) / 20 = 249.6,
// rounded down to whole slots.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedFileTest,
    ::testing::Values(
        Damage{"FieldCountZero", [](Bytes& b) { PutWordAt(b, 1278, 0); }, OpenProblem::NoFields, 0},
        Damage{"HeaderCut", [](Bytes& b) { b.resize(1000); }, OpenProblem::ShortHeader, 0},
        Damage{"HeaderOnly", [](Bytes& b) { b.resize(kHeaderSize); }, OpenProblem::ShortHeader, 0},
        Damage{"FieldTableCut", [](Bytes& b) { b.resize(kHeaderSize + 6); },
               OpenProblem::ShortHeader, 0},
        Damage{"FieldCountBeyondFile", [](Bytes& b) { PutWordAt(b, 1278, 60000); },
               OpenProblem::ShortHeader, 0},
        Damage{"TypeWithoutSize", [](Bytes& b) { PutWordAt(b, kHeaderSize + 4, 5); },
               OpenProblem::BadFieldType, 0},
        Damage{"TypeAbove15", [](Bytes& b) { PutWordAt(b, kHeaderSize, 16); },
               OpenProblem::BadFieldType, 0},
        Damage{"PositionOff",
               [](Bytes& b) { PutWordAt(b, kHeaderSize + 6, WordAt(b, kHeaderSize + 6) + 1); },
               OpenProblem::BadFieldPosition, 0},
        Damage{"PositionBeyondFile", [](Bytes& b) { PutWordAt(b, kHeaderSize + 2, 60000); },
               OpenProblem::BadFieldPosition, 0},
        Damage{"NotLaidOut", [](Bytes& b) { PutWordAt(b, kHeaderSize + 2, 0); },
               OpenProblem::BadFieldPosition, 0},
        Damage{"WrongMagic", [](Bytes& b) { b[0] = 'X'; }, OpenProblem::None, 10},
        // The 6354 bytes of a new header hold 249 whole slots of this store.
        Damage{"CapacityBeyondFile", [](Bytes& b) { PutWordAt(b, 1280, 65530); }, OpenProblem::None,
               249},
        Damage{"CutInsideSlot7", [](Bytes& b) { b.resize(1362 + 6 * 20 + 7); }, OpenProblem::None,
               6},
        Damage{"CutBeforeAnySlot", [](Bytes& b) { b.resize(1362 + 1); }, OpenProblem::None, 0},
        // A word below the file's slots while records lie beyond it: the file's slots count,
        // so that growth does not write over them.
        Damage{"CapacityZero", [](Bytes& b) { PutWordAt(b, 1280, 0); }, OpenProblem::None, 249},
        Damage{"CapacityBelowARecord",
               [](Bytes& b) {
                 PutWordAt(b, 1280, 0);
                 // The status word of slot 31, at 1362 + 600 = 1962: a live record beyond the ten
                 // slots the store was created with.
                 PutWordAt(b, 1362 + 30 * 20, StatusLive);
               },
               OpenProblem::None, 249}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantro::testing
