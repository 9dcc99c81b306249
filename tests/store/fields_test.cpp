// Field access through the shared buffers, the three searches, sorting and the CSV export.

#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>

#include "store/memory_file.h"
#include "store/store.h"
#include "store_fixture.h"

namespace vantro::testing {
namespace {

// The tests here share one store of four fields. The status word and fields of a slot are reached
// through TextBuffer, NumberBuffer and SearchText, so each test sets those buffers itself before a
// call that depends on them.
class FieldTest : public StoreTest {
 protected:
  // title (64), path (1000), count (4), small (1)
  void SetUp() override {
    StoreTest::SetUp();
    Create({kTypeText64, kTypeText1000, kTypeNumber4, kTypeNumber1});
  }
  // Fills fields 1 to 3 and leaves field 4 unset. Slots come out in call order on a fresh store,
  // which is why later tests can reason about lower and higher slots from the order of these
  // calls.
  std::uint32_t AddTune(const char* title, const char* path, std::uint32_t count) {
    std::uint32_t slot = AllocateRecord(kStoreToken);
    PutText(slot, 1, title);
    PutText(slot, 2, path);
    PutNumber(slot, 3, count);
    return slot;
  }
};

TEST_F(FieldTest, FullTextFieldReadsWithoutTerminator) {
  AllocateRecord(kStoreToken);
  // The whole buffer is filled, so no terminator follows the 64 bytes that fit the field. The
  // write has to stop by the field's width, not by looking for a zero.
  std::memset(TextBuffer.data(), 'x', TextBuffer.size());
  EXPECT_EQ(WriteField(kStoreToken, 1, 1), kTypeText64);
  // The stale 'q' bytes make a missing terminator visible: if the read copied 64 bytes and added
  // no zero, the string compared below would run on into them.
  std::memset(TextBuffer.data(), 'q', TextBuffer.size());
  EXPECT_EQ(ReadField(kStoreToken, 1, 1), kTypeText64);
  EXPECT_EQ(std::string(TextBuffer.data()), std::string(64, 'x'));
}

TEST_F(FieldTest, NumbersKeepTheirLowBytesAndWritesEmptyTheBuffer) {
  AllocateRecord(kStoreToken);
  // Field 4 holds one byte and 300 is 256 + 44, so 44 is what reads back. The write still succeeds
  // and returns the field's type; an oversized number is not refused.
  NumberBuffer = 300;
  EXPECT_EQ(WriteField(kStoreToken, 1, 4), kTypeNumber1);
  EXPECT_EQ(NumberBuffer, 0u);
  EXPECT_EQ(GetNumber(1, 4), 44u);
  // The largest 32-bit value is ordinary data in a four-byte field, not a marker for failure.
  PutNumber(1, 3, 0xFFFFFFFFu);
  EXPECT_EQ(GetNumber(1, 3), 0xFFFFFFFFu);
  SetText(TextBuffer, "title");
  NumberBuffer = 5;
  EXPECT_EQ(WriteField(kStoreToken, 1, 1), kTypeText64);
  EXPECT_EQ(TextBuffer[0], '\0');
  EXPECT_EQ(NumberBuffer, 5u);  // the other buffer is left alone
  EXPECT_EQ(ReadField(kStoreToken, 1, 1), kTypeText64);
  EXPECT_EQ(NumberBuffer, 5u);
}

TEST_F(FieldTest, RefusedAccessLeavesTheBuffers) {
  AllocateRecord(kStoreToken);
  // The pairs are slot 0, field 0, the field just past the fourth, a field far out of range and a
  // slot beyond the capacity. A refused write returns 0 and does not empty the buffer, unlike an
  // accepted one, so the caller's value is still there.
  struct Case {
    std::uint32_t slot, field;
  } cases[] = {{0, 1}, {1, 0}, {1, 5}, {1, 60000}, {11, 1}};
  for (const Case& c : cases) {
    SetText(TextBuffer, "kept");
    NumberBuffer = 3;
    EXPECT_EQ(WriteField(kStoreToken, c.slot, c.field), 0u) << c.slot << "/" << c.field;
    EXPECT_STREQ(TextBuffer.data(), "kept");
    EXPECT_EQ(NumberBuffer, 3u);
  }
  // A slot past the capacity reads as never used.
  SetText(TextBuffer, "kept");
  // Reading is more lenient than writing about the slot: it returns the field's type and empties
  // the text buffer instead of keeping "kept". A field number out of range is still refused with
  // 0.
  EXPECT_EQ(ReadField(kStoreToken, 11, 1), kTypeText64);
  EXPECT_STREQ(TextBuffer.data(), "");
  EXPECT_EQ(ReadField(kStoreToken, 1, 5), 0u);
}

TEST_F(FieldTest, LongTextIsCutToTheField) {
  AllocateRecord(kStoreToken);
  std::string longText(100, 'a');
  PutText(1, 1, longText.c_str());
  EXPECT_EQ(GetText(1, 1), std::string(64, 'a'));
  PutNumber(1, 3, 4);  // the next field is untouched by the cut text
  EXPECT_EQ(GetNumber(1, 3), 4u);
  // Had the write run past the 64 bytes of field 1, the other 36 characters would have landed in
  // the path and would show here.
  EXPECT_EQ(GetText(1, 2), "");
}

TEST_F(FieldTest, MatchAnyFieldNeedsATextLongerThanTheSearch) {
  const std::uint32_t a = AddTune("Lovesong", "/m/a.mp3", 0);
  const std::uint32_t b = AddTune("Love", "/m/b.mp3", 0);
  const std::uint32_t c = AddTune("x", "/m/c.mp3", 120);
  const std::uint32_t d = AddTune("y", "/m/d.mp3", 12);
  // The search is given in lower case and still matches "Lovesong", so the field's text is folded
  // for the comparison. The last argument of the calls below is the length of the search text: 4
  // here, 2 for "12".
  SetSearch("love");
  EXPECT_EQ(MatchAnyField(kStoreToken, a, 4), a);
  // "Love" is as long as the search, so it is not a match although the letters agree; "Lovesong",
  // with 8 characters against 4, is.
  EXPECT_EQ(MatchAnyField(kStoreToken, b, 4), 0u);
  // Numbers are matched by their decimal text under the same length rule: 120 gives "120", longer
  // than "12", while 12 gives a text of equal length and fails.
  SetSearch("12");
  EXPECT_EQ(MatchAnyField(kStoreToken, c, 2), c);
  EXPECT_EQ(MatchAnyField(kStoreToken, d, 2), 0u);
}

TEST_F(FieldTest, FindInFieldIsExactAndTakesTheHighestLiveSlot) {
  AddTune("one", "/music/a.mp3", 0);
  const std::uint32_t lower = AddTune("two", "/music/A.mp3", 0);
  const std::uint32_t upper = AddTune("three", "/music/A.mp3", 0);
  const std::uint32_t deleted = AddTune("four", "/music/B.mp3", 0);
  // This removes the highest slot and the sole holder of "/music/B.mp3", so a search that forgot
  // to check the status would return it below.
  DeleteRecord(kStoreToken, deleted);
  SetSearch("/music/A.mp3");
  // Slots 2 and 3 hold the same path, and 3 wins because the higher slot is preferred. Slot 1
  // differs in case alone and must not count.
  EXPECT_EQ(FindInField(kStoreToken, 2), upper);
  EXPECT_STREQ(SearchText.data(), "/music/A.mp3");  // not folded
  EXPECT_EQ(GetText(upper, 1), "three");
  // With slot 3 gone the answer drops to slot 2, which shows that the choice is made among live
  // records at the time of the call.
  DeleteRecord(kStoreToken, upper);
  EXPECT_EQ(FindInField(kStoreToken, 2), lower);
  EXPECT_STREQ(TextBuffer.data(), "/music/A.mp3");  // the found record's field
  SetSearch("/music/B.mp3");
  EXPECT_EQ(FindInField(kStoreToken, 2), 0u);
  SetSearch("A.mp");  // contained, not only equal
  EXPECT_EQ(FindInField(kStoreToken, 2), lower);
  // An empty search finds nothing, even though an empty string is contained in every text.
  SetSearch("");
  EXPECT_EQ(FindInField(kStoreToken, 2), 0u);
  SetSearch("1");
  EXPECT_EQ(FindInField(kStoreToken, 0), 0u);
  EXPECT_EQ(FindInField(kStoreToken, 3), 0u);  // a number field holds no text
}

TEST_F(FieldTest, FindInFieldReadsThroughASeamWithoutAView) {
  // The same search through plain reads gives the same answer.
  AddTune("one", "/music/a.mp3", 0);
  const std::uint32_t b = AddTune("two", "/music/b.mp3", 0);
  // The store is closed before the file system is swapped, so that the next OpenStore gets its
  // file from the wrapper and not from the file already open.
  CloseStore(kStoreToken);
  struct NoView : StoreFileSystem {
    std::unique_ptr<StoreFile> Open(const char* p, FileMode m) noexcept override {
      // Plain forwards the five operations overridden here and nothing more, so anything else
      // StoreFile offers keeps its base behaviour. That forces the store onto ReadAt for the
      // search.
      struct Plain : StoreFile {
        std::unique_ptr<StoreFile> f;
        std::size_t ReadAt(std::uint64_t o, void* d, std::size_t n) noexcept override {
          return f->ReadAt(o, d, n);
        }
        bool WriteAt(std::uint64_t o, const void* d, std::size_t n) noexcept override {
          return f->WriteAt(o, d, n);
        }
        bool Truncate(std::uint64_t s) noexcept override { return f->Truncate(s); }
        std::uint64_t Size() noexcept override { return f->Size(); }
        bool Sync() noexcept override { return f->Sync(); }
      };
      auto inner = PosixFileSystem().Open(p, m);
      // A failed open is passed on as null. Wrapping it would hand the store a file object whose
      // calls go through a null pointer.
      if (!inner) return nullptr;
      auto plain = std::make_unique<Plain>();
      // The wrapper takes ownership of the real file, which therefore stays open as long as the
      // Plain object lives.
      plain->f = std::move(inner);
      return plain;
    }
  } noView;
  SetStoreFileSystem(&noView);
  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  SetSearch("/music/b.mp3");
  EXPECT_EQ(FindInField(kStoreToken, 2), b);
  EXPECT_EQ(CountLive(kStoreToken), 2u);
  EXPECT_EQ(GetText(b, 1), "two");
}

TEST_F(FieldTest, SearchesFoldAndSkipDeadSlots) {
  const std::uint32_t a = AddTune("Blue Moon", "/m/a.mp3", 1);
  const std::uint32_t b = AddTune("Red MOON rising", "/m/b.mp3", 1);
  const std::uint32_t c = AddTune("Moonlight", "/m/c.mp3", 1);
  DeleteRecord(kStoreToken, b);
  SetSearch("MOON");
  // The start slot is normally left out: from 0 the search begins at slot 1, and from slot 1 it
  // goes on past the deleted slot 2 to slot 3. Backward searches leave out their start in the same
  // way.
  EXPECT_EQ(SearchForward(kStoreToken, 0), a);
  EXPECT_STREQ(SearchText.data(), "moon");  // left folded
  EXPECT_EQ(SearchForward(kStoreToken, a), c);
  EXPECT_EQ(SearchForward(kStoreToken, c), 0u);
  EXPECT_EQ(SearchBackward(kStoreToken, c), a);
  EXPECT_EQ(SearchBackward(kStoreToken, 1), 0u);
  // A start beyond the capacity is accepted going backward and means from the end, while going
  // forward it finds nothing, as the cap + 7 case shows.
  EXPECT_EQ(SearchBackward(kStoreToken, 500), c);
  // From the capacity the last slot itself is examined.
  const std::uint32_t cap = DescribeStore().capacity;
  // Setting the status makes the last slot live directly, without allocating all the slots before
  // it.
  SetStatus(kStoreToken, cap, StatusLive);
  PutText(cap, 1, "a moon at the end");
  SetSearch("moon");
  // This is the exception to leaving out the start slot: given the capacity as start, the forward
  // search returns that same slot. A caller that loops by passing back the last result must allow
  // for getting it again.
  EXPECT_EQ(SearchForward(kStoreToken, cap), cap);
  EXPECT_EQ(SearchForward(kStoreToken, cap + 7), 0u);
  SetSearch("");
  EXPECT_EQ(SearchForward(kStoreToken, 0), 0u);
}

TEST_F(FieldTest, SortByFieldOrdersAsTextAndKeepsRecordsWhole) {
  // The collation locale is process-wide and can change how texts are ordered. Pinning it to "C"
  // gives the expected order below a fixed basis.
  std::setlocale(LC_COLLATE, "C");
  const std::uint32_t counts[] = {9, 10, 2, 100, 10, 1};
  const char* titles[] = {"nine", "ten-a", "two", "hundred", "ten-b", "one"};
  for (int i = 0; i < 6; ++i) AddTune(titles[i], "/p", counts[i]);
  // The record with count 2 is dropped so that the sort has to close a gap: the five live records
  // must end up in slots 1 to 5.
  DeleteRecord(kStoreToken, 3);
  EXPECT_EQ(SortByField(kStoreToken, 3), 1u);
  // Text order of the counts: "1" < "10" < "10" < "100" < "9"; equal keys keep their order.
  const char* expected[] = {"one", "ten-a", "ten-b", "hundred", "nine"};
  // Each title has to travel with its count. The two records with count 10 came from slots 2 and
  // 5, so "ten-a" must stay ahead of "ten-b".
  for (std::uint32_t s = 1; s <= 5; ++s) {
    EXPECT_EQ(GetStatus(kStoreToken, s), StatusLive);
    EXPECT_EQ(GetText(s, 1), expected[s - 1]) << s;
  }
  EXPECT_EQ(CountLive(kStoreToken), 5u);
  EXPECT_EQ(NextWithStatus(kStoreToken, StatusScratch, 0), 6u);  // the scratch slot stays 9
  EXPECT_EQ(AllocateRecord(kStoreToken), 7u);                    // and is never allocated
}

TEST_F(FieldTest, ExportWritesOneLinePerSlot) {
  // This record covers two conversions: inner quotes are written as they are, without doubling,
  // and the largest 32-bit count is printed as a signed number, giving -1.
  AddTune("A \"quoted\" title", "/m/a.mp3", 4294967295u);
  AddTune("B", "/m/b.mp3", 7);
  AddTune("C", "", 0);
  // The export writes a line for dead slots too. With 3 live records and 20 slots, the other 17
  // come out as bare line ends.
  GrowTo(20);
  ASSERT_EQ(CountLive(kStoreToken), 3u);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // ExportCsv takes no path and writes Brontile.CSV to the current directory, so the test moves
  // into its own directory first. The export is then checked with EXPECT, which lets a failure go
  // on to the chdir that restores the old directory.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_EQ(ExportCsv(kStoreToken), 1u);
  ASSERT_EQ(chdir(cwd), 0);
  const Bytes csv = ReadAll(dir_ + "/Brontile.CSV");
  const std::string text(csv.begin(), csv.end());
  // Fields 1..3 of each live record (not the last field), CR line ends, 20 lines.
  std::string expected = "\"A \"quoted\" title\",\"/m/a.mp3\",\"-1\",\r";
  expected += "\"B\",\"/m/b.mp3\",\"7\",\r";
  expected += "\"C\",\"\",\"0\",\r";
  expected += std::string(17, '\r');
  EXPECT_EQ(text, expected);
  EXPECT_EQ(ExportCsvTo(kStoreToken, (dir_ + "/no/such/dir.csv").c_str()), 0u);

  // A link at the export's name is replaced, never written through; nothing else is left.
  const std::string victim = dir_ + "/victim";
  const std::string linked = dir_ + "/linked.csv";
  { std::ofstream(victim) << "keep"; }
  ASSERT_EQ(::symlink(victim.c_str(), linked.c_str()), 0);
  EXPECT_EQ(ExportCsvTo(kStoreToken, linked.c_str()), 1u);
  const Bytes kept = ReadAll(victim);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(linked));
  const Bytes again = ReadAll(linked);
  // The records have not changed since the first export, so the file now standing in the link's
  // place must have the same bytes.
  EXPECT_EQ(std::string(again.begin(), again.end()), expected);
  // The directory is scanned for leftover temporary names after both a failed and a successful
  // export.
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
}

TEST_F(StoreTest, FiveThousandByteFieldPassesItsFirstBytesThroughTextBuffer) {
  Create({kTypeText5000, kTypeNumber2});
  ASSERT_EQ(AllocateRecord(kStoreToken), 1u);
  std::memset(TextBuffer.data(), 'z', TextBuffer.size());
  EXPECT_EQ(WriteField(kStoreToken, 1, 1), kTypeText5000);
  // 513 is 2 * 256 + 1, so it reads back correctly only if both bytes of the field are kept.
  PutNumber(1, 2, 513);
  EXPECT_EQ(ReadField(kStoreToken, 1, 1), kTypeText5000);
  // The read gives one character less than the buffer's size because the last place is needed for
  // the terminator. The file does hold that last 'z', as the raw bytes below show.
  EXPECT_EQ(std::string(TextBuffer.data()), std::string(kStoreTextSize - 1, 'z'));
  EXPECT_EQ(GetNumber(1, 2), 513u);
  CloseStore(kStoreToken);
  const Bytes b = ReadAll(path_);
  // The final 2 skips the record's status word, which stands in front of its first field.
  const std::size_t field = kHeaderSize + 8 + 2;
  EXPECT_EQ(b[field + kStoreTextSize - 1], 'z');
  EXPECT_EQ(b[field + kStoreTextSize], 0);  // the rest of the field is zeroed
  EXPECT_EQ(b[field + 4999], 0);
}

// ---- Field writes gathered per record ----

class GatheredWriteTest : public StoreTest {
 protected:
  // The store runs on an in-memory file system, so tests can look at the file's bytes while the
  // store is open, count the changes made to it and refuse chosen ones. The path is replaced after
  // the base SetUp, so that the base cannot overwrite it.
  void SetUp() override {
    StoreTest::SetUp();
    SetStoreFileSystem(&memory_);
    path_ = "mem.tdx";
  }
  // Creates a store at path_ with three live records whose count equals their slot, and leaves
  // fields 2 and 4 unset. A failed ASSERT in here returns from this helper alone; the calling test
  // goes on.
  void CreateTunes() {
    Create({kTypeText64, kTypeText5000, kTypeNumber4, kTypeNumber1});
    const char* titles[] = {"a", "b", "c"};
    for (std::uint32_t id = 1; id <= 3; ++id) {
      ASSERT_EQ(AllocateRecord(kStoreToken), id);
      PutText(id, 1, titles[id - 1]);
      PutNumber(id, 3, id);
    }
  }
  // Field 1 of a slot as the file holds it now.
  std::string FileTitle(std::uint32_t slot) {
    // The bytes are taken from the file and not through the store, so fields that are gathered but
    // not yet written do not appear. The store at path_ must be open and the slot at least 1.
    const StoreInfo info = DescribeStore();
    const Bytes& b = *memory_.Get(path_);
    // Slot 1 starts at the record area itself, slot 2 one stride later; the added 2 steps over the
    // status word to field 1. The length is limited to 64 because a full title has no terminator.
    const std::size_t at = info.recordAreaOffset + std::size_t{slot - 1} * info.stride + 2;
    return std::string(reinterpret_cast<const char*>(&b[at]),
                       strnlen(reinterpret_cast<const char*>(&b[at]), 64));
  }
  MemoryFileSystem memory_;
};

TEST_F(GatheredWriteTest, OneWriteLeavesTheBytesAndBuffersOfWritingEachField) {
  // Runs the same writes on a new store with or without gathering and returns the finished file.
  // Both runs must give the same return values, buffer contents and read-backs, and finally the
  // same bytes.
  auto fill = [&](const char* path, bool gather) {
    path_ = path;
    CreateTunes();
    if (gather) {
      EXPECT_EQ(BeginRecordWrite(kStoreToken, 2), 1u);
    }
    // The count is taken after BeginRecordWrite, so just the field writes and the closing write
    // are measured.
    const std::uint64_t before = memory_.changeCount;
    PutText(2, 1, "title");
    EXPECT_EQ(TextBuffer[0], '\0');
    std::memset(TextBuffer.data(), 'z', TextBuffer.size());
    EXPECT_EQ(WriteField(kStoreToken, 2, 2), kTypeText5000);
    PutNumber(2, 3, 123456);
    PutNumber(2, 4, 300);
    EXPECT_EQ(NumberBuffer, 0u);
    EXPECT_EQ(GetText(2, 1), "title");  // the gathered fields read back at once
    EXPECT_EQ(GetText(2, 2), std::string(kStoreTextSize - 1, 'z'));
    EXPECT_EQ(GetNumber(2, 3), 123456u);
    EXPECT_EQ(GetNumber(2, 4), 44u);
    if (gather) {
      // Four fields have been set and the file is still as it was. EndRecordWrite then brings them
      // all in as a single change.
      EXPECT_EQ(memory_.changeCount, before);
      EXPECT_EQ(FileTitle(2), "b");
      EXPECT_EQ(EndRecordWrite(kStoreToken), 1u);
      EXPECT_EQ(memory_.changeCount, before + 1);
      EXPECT_EQ(FileTitle(2), "title");
    }
    // Closing comes before the copy is taken, so the compared bytes include whatever closing
    // writes.
    CloseStore(kStoreToken);
    return *memory_.Get(path);
  };
  const Bytes direct = fill("direct.tdx", false);
  const Bytes gathered = fill("gathered.tdx", true);
  EXPECT_EQ(gathered, direct);

  ASSERT_EQ(OpenStore("gathered.tdx", 1), kStoreToken);
  // Gathering is refused for slot 0, for the slot just past the capacity and for a token that is
  // not the store's.
  EXPECT_EQ(BeginRecordWrite(kStoreToken, 0), 0u);
  EXPECT_EQ(BeginRecordWrite(kStoreToken, DescribeStore().capacity + 1), 0u);
  EXPECT_EQ(BeginRecordWrite(2, 1), 0u);
  EXPECT_EQ(EndRecordWrite(kStoreToken), 1u);  // nothing gathered: nothing to write
  EXPECT_EQ(EndRecordWrite(2), 0u);
  // A failed write is reported, and the file keeps the old fields.
  ASSERT_EQ(BeginRecordWrite(kStoreToken, 1), 1u);
  PutText(1, 1, "lost");
  memory_.allowChange = [](std::uint64_t) { return false; };
  EXPECT_EQ(EndRecordWrite(kStoreToken), 0u);
  memory_.allowChange = nullptr;
  // The gathered title is dropped after the failed write: the store answers with what the file
  // holds, not with "lost".
  EXPECT_EQ(GetText(1, 1), "a");
}

TEST_F(GatheredWriteTest, AnythingElseTouchingTheSlotWritesTheGatheredFieldsFirst) {
  // Each case has an action that runs while slot 2 has gathered fields and a check that runs
  // afterwards. An action may be empty when the operation of interest belongs to the check, as for
  // the search.
  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<void()> check;
  };
  std::vector<bool> titleInFile;  // at each change the action makes
  const Case cases[] = {
      {"copy from it", [] { CopyRecord(kStoreToken, 2, 3); },
       [&] {
         EXPECT_EQ(GetText(3, 1), "new");
         EXPECT_EQ(GetNumber(3, 3), 7u);
       }},
      {"search", [] {},
       [&] {
         SetSearch("new");
         EXPECT_EQ(FindInField(kStoreToken, 1), 2u);
       }},
      {"delete it", [] { DeleteRecord(kStoreToken, 2); },
       [&] {
         // The fields reach the file before the status word does.
         EXPECT_EQ(titleInFile, (std::vector<bool>{false, true}));
         EXPECT_EQ(GetStatus(kStoreToken, 2), StatusDeleted);
       }},
      {"gather another", [] { BeginRecordWrite(kStoreToken, 3); },
       [&] { EXPECT_EQ(FileTitle(2), "new"); }},
      {"close", [] { CloseStore(kStoreToken); },
       [&] {
         ASSERT_EQ(OpenStore(path_.c_str(), 0), kStoreToken);
         EXPECT_EQ(GetText(2, 1), "new");
         EXPECT_EQ(GetNumber(2, 3), 7u);
       }},
      {"sort", [] { SortByField(kStoreToken, 1); },
       [&] {
         // The titles a, new, c sort to a, c, new, so the gathered record moves from slot 2 to
         // slot 3 and takes its count of 7 along, while c brings its count of 3 to slot 2.
         EXPECT_EQ(GetText(2, 1), "c");
         EXPECT_EQ(GetText(3, 1), "new");
         EXPECT_EQ(GetNumber(3, 3), 7u);
         EXPECT_EQ(GetNumber(2, 3), 3u);
       }},
  };
  std::setlocale(LC_COLLATE, "C");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a newly created store, since the actions delete, move and overwrite
    // records.
    CreateTunes();
    ASSERT_EQ(BeginRecordWrite(kStoreToken, 2), 1u);
    PutText(2, 1, "new");
    PutNumber(2, 3, 7);
    titleInFile.clear();
    // The hook is installed after the gathering, so it records the changes of the action and no
    // others. Returning true lets each change through.
    memory_.allowChange = [&](std::uint64_t) {
      titleInFile.push_back(FileTitle(2) == "new");
      return true;
    };
    c.act();
    memory_.allowChange = nullptr;
    c.check();
    CloseStore(kStoreToken);
  }
}

// A new record reaches the file as its fields in one write and then its live status, so that
// the file never holds it live and unfinished; until then it is not counted, found or listed.
TEST_F(GatheredWriteTest, NewRecordIsLiveOnlyOnceItsFieldsAreWritten) {
  // finish ends the gathering in one particular way and returns whether the record should be live
  // afterwards. The loop then compares that with both the store's answer and the file's status
  // word.
  struct Case {
    const char* name;
    std::function<bool()> finish;  // true when the record is to end up live
  };
  const Case cases[] = {
      {"ended", [] { return EndRecordWrite(kStoreToken) == 1; }},
      {"closed", [] { return CloseStore(kStoreToken) == 1; }},
      {"another allocated", [] { return AllocateRecord(kStoreToken) != 0; }},
      {"fields write fails",
       [&] {
         memory_.allowChange = [](std::uint64_t) { return false; };
         EXPECT_EQ(EndRecordWrite(kStoreToken), 0u);
         memory_.allowChange = nullptr;
         return false;
       }},
      {"status write fails",
       [&] {
         // The fields' write passes, the status word's fails.
         const std::uint64_t from = memory_.changeCount;
         // Changes are numbered, and the first one after this point is from + 1. Letting just that
         // one pass writes the fields and refuses the status word.
         memory_.allowChange = [from](std::uint64_t n) { return n == from + 1; };
         EXPECT_EQ(EndRecordWrite(kStoreToken), 0u);
         memory_.allowChange = nullptr;
         return false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    path_ = std::string(c.name) + ".tdx";
    CreateTunes();
    // Deleting slot 2 gives the new record a slot that was used before, so old contents and the
    // old deleted status are both there to be mishandled.
    DeleteRecord(kStoreToken, 2);
    const std::uint32_t slot = BeginNewRecord(kStoreToken);
    ASSERT_EQ(slot, 2u);  // the lowest free slot
    PutText(slot, 1, "fresh");
    PutNumber(slot, 3, 9);
    EXPECT_EQ(GetText(slot, 1), "fresh");
    EXPECT_EQ(GetText(slot, 2), "");  // the deleted record's bytes are gone
    // Slots 1 and 3 are the live ones. The new record can be read by its slot but is not counted,
    // and the search below must not find it.
    EXPECT_EQ(CountLive(kStoreToken), 2u);
    SetSearch("fresh");
    EXPECT_EQ(FindInField(kStoreToken, 1), 0u);
    const Bytes& file = *memory_.Get(path_);
    // One stride into the record area is the status word of slot 2.
    const std::size_t status = DescribeStore().recordAreaOffset + DescribeStore().stride;
    EXPECT_EQ(WordAt(file, status), StatusDeleted);
    const bool live = c.finish();
    // The case that closes the store leaves it shut, so it is opened again here; the others are
    // checked as they stand.
    if (!DescribeStore().open) {
      ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
    }
    EXPECT_EQ(GetStatus(kStoreToken, 2) == StatusLive, live);
    EXPECT_EQ(WordAt(*memory_.Get(path_), status) == StatusLive, live);
    if (live) {
      EXPECT_EQ(GetText(2, 1), "fresh");
      EXPECT_EQ(GetNumber(2, 3), 9u);
    }
    CloseStore(kStoreToken);
  }
}

TEST_F(GatheredWriteTest, VisitLiveTextsSeesTheLiveRecordsTextsInPlace) {
  CreateTunes();
  DeleteRecord(kStoreToken, 1);
  // Slot 3 keeps its new title in memory while the visit runs, so the visit has to deliver that
  // title and not the "c" that is in the file.
  ASSERT_EQ(BeginRecordWrite(kStoreToken, 3), 1u);
  PutText(3, 1, "gathered, not yet written");
  std::vector<std::pair<std::uint32_t, std::string>> seen;
  // The lambda captures nothing, which lets it serve as a plain function pointer; the list to fill
  // arrives through the void pointer. The text is built from its length, without relying on a
  // terminator.
  auto visit = [](void* out, std::uint32_t slot, const char* text, std::size_t length) {
    static_cast<decltype(seen)*>(out)->emplace_back(slot, std::string(text, length));
  };
  // The return value counts the records visited: slot 1 is deleted, leaving slots 2 and 3, visited
  // in ascending order.
  EXPECT_EQ(VisitLiveTexts(kStoreToken, 1, visit, &seen), 2u);
  EXPECT_EQ(seen, (decltype(seen){{2, "b"}, {3, "gathered, not yet written"}}));
  seen.clear();
  EXPECT_EQ(VisitLiveTexts(kStoreToken, 3, visit, &seen), 0u);  // a number field
  EXPECT_EQ(VisitLiveTexts(2, 1, visit, &seen), 0u);
  EXPECT_TRUE(seen.empty());
}

// New records gathered in runs: the same slots, answers and bytes as writing each at its
// EndRecordWrite, through growth, a slot coming free below the run, a look at a gathered record
// or at the statuses, a deletion, a compaction and a run that fills up.
TEST_F(GatheredWriteTest, RunsOfNewRecordsEndAsRecordsWrittenOneAtATime) {
  // Plays one fixed sequence of 150 new records, with disturbances at chosen steps, and returns
  // the file together with every answer the store gave. The two runs differ only in the gathering,
  // so any difference in slots, values or bytes comes from it.
  auto script = [&](const char* path, bool gather, std::uint64_t& changes) {
    path_ = path;
    CreateTunes();
    std::vector<std::string> answers;
    if (gather) {
      EXPECT_EQ(GatherNewRecords(kStoreToken), 1u);
    }
    const std::uint64_t start = memory_.changeCount;
    std::uint32_t last = 0;
    std::vector<std::uint32_t> high;
    for (std::uint32_t i = 0; i < 150; ++i) {
      last = BeginNewRecord(kStoreToken);
      answers.push_back("slot " + std::to_string(last));
      // Slot 0 means that no record could be begun. Stopping here keeps the later calls from using
      // it as a slot.
      if (last == 0) break;
      PutText(last, 1, ("t" + std::to_string(i)).c_str());
      PutNumber(last, 3, i);
      EXPECT_EQ(EndRecordWrite(kStoreToken), 1u);
      switch (i) {
        case 6:
          answers.push_back(GetText(last, 1) + " " + std::to_string(GetNumber(last, 3)));
          break;
        case 9: DeleteRecord(kStoreToken, 2); break;  // the next record takes slot 2
        case 14: answers.push_back("live " + std::to_string(CountLive(kStoreToken))); break;
        case 17: answers.push_back("status " + std::to_string(GetStatus(kStoreToken, last))); break;
        case 21: DeleteRecord(kStoreToken, last); break;
        case 26: answers.push_back("nth " + std::to_string(NthLive(kStoreToken, 20))); break;
        case 40:  // many gone: the next record finds the store compacted and shrunk
          for (std::uint32_t slot = 4; slot <= 34; ++slot) DeleteRecord(kStoreToken, slot);
          break;
        case 70:  // room for a long run, low in the store, within a fill that changes nothing
          GrowTo(DescribeStore().capacity + 80);
          // Walks down from the top, making dead slots live until the store is 71 percent full.
          // With a capacity of 200, for example, it stops at 142 live records, leaving the free
          // slots low, where new records go.
          for (std::uint32_t slot = DescribeStore().capacity;
               slot >= 1 && CountLive(kStoreToken) * 100 < 71 * DescribeStore().capacity; --slot) {
            if (GetStatus(kStoreToken, slot) != StatusLive) {
              SetStatus(kStoreToken, slot, StatusLive);
              high.push_back(slot);
            }
          }
          answers.push_back("capacity " + std::to_string(DescribeStore().capacity));
          break;
        case 80:  // records above the run go: the next one finds the store to be compacted
          // The list runs from the highest slot down, so the first 30 entries are the topmost
          // records. The second condition guards against a list shorter than that.
          for (std::size_t k = 0; k < 30 && k < high.size(); ++k)
            DeleteRecord(kStoreToken, high[k]);
          break;
        default: break;
      }
    }
    // The difference is taken before CloseStore, so changes made by closing are not part of it.
    changes = memory_.changeCount - start;
    CloseStore(kStoreToken);
    return std::make_pair(*memory_.Get(path), answers);
  };
  std::uint64_t direct = 0, gathered = 0;
  const auto one = script("one.tdx", false, direct);
  const auto runs = script("runs.tdx", true, gathered);
  EXPECT_EQ(runs.second, one.second);
  EXPECT_TRUE(runs.first == one.first) << "the files differ";
  EXPECT_LT(gathered, direct) << gathered << " changes gathered, " << direct << " one at a time";
}

TEST_F(GatheredWriteTest, AFullRunIsWrittenAtItsLastEndAndAFailedOneIsLostWhole) {
  CreateTunes();
  GrowTo(400);
  // 71 % full: room for a run of 32 records without a change of capacity.
  constexpr std::uint32_t kLive = 284, kRun = 32;
  // Slots 1 to 3 are live already, so this loop brings the count to 284 of 400. After 32 more it
  // is 316, or 79 percent.
  for (std::uint32_t slot = 4; slot <= kLive; ++slot) SetStatus(kStoreToken, slot, StatusLive);
  ASSERT_EQ(GatherNewRecords(kStoreToken), 1u);
  const std::uint64_t start = memory_.changeCount;
  for (std::uint32_t i = 0; i < kRun; ++i) {
    ASSERT_EQ(BeginNewRecord(kStoreToken), kLive + 1 + i);
    PutText(kLive + 1 + i, 1, "run");
    // The count includes the record just begun, before its EndRecordWrite.
    EXPECT_EQ(GatheredRecords(kStoreToken), i + 1);
    EXPECT_EQ(memory_.changeCount, start);
    // In a run, a return of 1 does not mean that the record is in the file: for the first 31
    // records nothing has been written yet. The last one fills the run and causes the writing.
    EXPECT_EQ(EndRecordWrite(kStoreToken), 1u);
  }
  EXPECT_EQ(memory_.changeCount, start + 2);  // the fields, then the status words
  EXPECT_EQ(GatheredRecords(kStoreToken), 0u);
  EXPECT_EQ(FileTitle(kLive + kRun), "run");
  constexpr std::uint32_t kWritten = kLive + kRun;

  // The next run's fields cannot be written: none of its records is live, in the file or the
  // store's view, and no new record follows.
  for (std::uint32_t i = 1; i <= 3; ++i) {
    ASSERT_EQ(BeginNewRecord(kStoreToken), kWritten + i);
    PutText(kWritten + i, 1, "lost");
    EXPECT_EQ(EndRecordWrite(kStoreToken), 1u);
  }
  // Three records are below the run's limit of 32, so they are still held in memory when changes
  // start to be refused. WriteGatheredRecords is where the failure shows, after each
  // EndRecordWrite has already returned 1.
  memory_.allowChange = [](std::uint64_t) { return false; };
  EXPECT_EQ(WriteGatheredRecords(kStoreToken), 0u);
  EXPECT_EQ(BeginNewRecord(kStoreToken), 0u);
  memory_.allowChange = nullptr;
  EXPECT_EQ(CountLive(kStoreToken), kWritten);
  for (std::uint32_t i = 1; i <= 3; ++i)
    EXPECT_EQ(GetStatus(kStoreToken, kWritten + i), StatusEmpty);
  Reopen();
  EXPECT_EQ(CountLive(kStoreToken), kWritten);
  EXPECT_EQ(GetStatus(kStoreToken, kWritten + 1), StatusEmpty);

  // Their status words cannot be written: the store reads back what the file holds.
  ASSERT_EQ(GatherNewRecords(kStoreToken), 1u);
  for (std::uint32_t i = 1; i <= 3; ++i) {
    ASSERT_EQ(BeginNewRecord(kStoreToken), kWritten + i);
    EXPECT_EQ(EndRecordWrite(kStoreToken), 1u);
  }
  const std::uint64_t from = memory_.changeCount;
  // The fields' write passes and the status words' is refused, so the file has the new bytes in
  // slots it does not call live.
  memory_.allowChange = [from](std::uint64_t n) { return n == from + 1; };
  EXPECT_EQ(WriteGatheredRecords(kStoreToken), 0u);
  memory_.allowChange = nullptr;
  EXPECT_EQ(CountLive(kStoreToken), kWritten);
  Reopen();
  EXPECT_EQ(CountLive(kStoreToken), kWritten);
}

// The calls by value write the bytes a zeroed buffer would, read what the buffer would hold, and
// leave the buffers alone.
TEST_F(FieldTest, ValueCallsStoreWhatAZeroedBufferWould) {
  const std::string full(64, 'x'), longer(70, 'y'), path(1000, 'p'), overlong(1500, 'o');
  // The texts cover an empty field, one that just fits, one too long for each text field, and one
  // with a zero inside. For the last, three bytes are stored but reading stops at the zero and
  // gives "a".
  struct Case {
    std::uint32_t field;
    std::string text;
    std::string back;  // what ReadText gives afterwards
  } cases[] = {
      {1, "", ""},
      {1, "title", "title"},
      {1, full, full},
      {1, longer, longer.substr(0, 64)},
      {2, path, path},
      {2, overlong, overlong.substr(0, 1000)},
      {2, std::string("a\0b", 3), "a"},
  };
  for (const Case& c : cases) {
    const std::uint32_t byValue = AllocateRecord(kStoreToken);
    const std::uint32_t byBuffer = AllocateRecord(kStoreToken);
    // Stale bytes from a longer text must not survive in either.
    EXPECT_NE(WriteText(kStoreToken, byValue, c.field, std::string(1024, 'z')), 0u);
    std::memset(TextBuffer.data(), 0, TextBuffer.size());
    // The copy is limited to the buffer's size because the 1500-character text may be longer than
    // the buffer.
    std::memcpy(TextBuffer.data(), c.text.data(), std::min(c.text.size(), TextBuffer.size()));
    WriteField(kStoreToken, byBuffer, c.field);
    // A known text is put in the buffer so that the calls by value can be seen to leave it alone.
    SetText(TextBuffer, "kept");
    EXPECT_EQ(WriteText(kStoreToken, byValue, c.field, c.text), FieldTypeOf(kStoreToken, c.field));
    EXPECT_STREQ(TextBuffer.data(), "kept");
    EXPECT_EQ(ReadText(kStoreToken, byValue, c.field), c.back) << c.text.size();
    EXPECT_STREQ(TextBuffer.data(), "kept");
    // The layout is noted while the store is open, as it is needed to find the records in the
    // file's bytes after closing.
    const StoreInfo info = DescribeStore();
    CloseStore(kStoreToken);
    const Bytes bytes = ReadAll(path_);
    const auto at = [&](std::uint32_t slot) {
      return bytes.begin() + info.recordAreaOffset + (slot - 1) * info.stride;
    };
    // The whole stride is compared, status word and unset fields included, so stray bytes left by
    // the longer text would show even where no read would return them.
    EXPECT_TRUE(std::equal(at(byValue), at(byValue) + info.stride, at(byBuffer))) << c.text.size();
    ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  }
}

TEST_F(FieldTest, ValueCallsRefuseTheOtherKindAndBadSlots) {
  const std::uint32_t slot = AddTune("title", "/m/a.mp3", 7);
  EXPECT_EQ(ReadNumber(kStoreToken, slot, 3), 7u);
  // A refused ReadNumber gives 0 and a refused ReadText an empty string, the same as for a stored
  // zero or an empty field. The result alone does not tell a caller which it was.
  EXPECT_EQ(ReadNumber(kStoreToken, slot, 1), 0u);  // a text field
  EXPECT_EQ(ReadText(kStoreToken, slot, 3), "");    // a number field
  EXPECT_EQ(WriteNumber(kStoreToken, slot, 1, 5), 0u);
  EXPECT_EQ(WriteText(kStoreToken, slot, 3, "5"), 0u);
  EXPECT_EQ(GetText(slot, 1), "title");
  EXPECT_EQ(GetNumber(slot, 3), 7u);
  EXPECT_EQ(WriteNumber(kStoreToken, slot, 4, 300), kTypeNumber1);
  EXPECT_EQ(ReadNumber(kStoreToken, slot, 4), 44u);
  // The pairs are slot 0, field 0, the field past the fourth and a slot beyond the capacity.
  // Unlike the buffer read, which returns the field's type for such a slot, the calls by value
  // report nothing of it.
  for (auto [s, f] : {std::pair{0u, 1u}, {slot, 0u}, {slot, 5u}, {11u, 1u}}) {
    EXPECT_EQ(WriteText(kStoreToken, s, f, "x"), 0u);
    EXPECT_EQ(WriteNumber(kStoreToken, s, f, 1), 0u);
    EXPECT_EQ(ReadText(kStoreToken, s, f), "");
    EXPECT_EQ(ReadNumber(kStoreToken, s, f), 0u);
  }
  EXPECT_EQ(ReadText(2, slot, 1), "");
  CloseStore(kStoreToken);
  EXPECT_EQ(ReadText(kStoreToken, slot, 1), "");
  EXPECT_EQ(ReadLabelText(kStoreToken), "");
}

TEST_F(FieldTest, SearchesForATextFindWhatTheBufferSearchesFind) {
  AddTune("Blue Sky", "/m/blue.mp3", 1);
  AddTune("Red", "/m/Red Sky.mp3", 2);
  AddTune("Green", "/m/green.mp3", 3);
  for (const char* seek : {"sky", "SKY", "Red", "/m/", "green.mp3", "none", "", "2"}) {
    // SearchText is filled again before each search because a folding search leaves it in lower
    // case. Otherwise the case-sensitive FindInField would look for "sky" when "SKY" was meant.
    SetText(SearchText, seek);
    const std::uint32_t forward = SearchForward(kStoreToken, 0);
    SetText(SearchText, seek);
    const std::uint32_t backward = SearchBackward(kStoreToken, 4);
    SetText(SearchText, seek);
    const std::uint32_t inField = FindInField(kStoreToken, 2);
    // The marker shows that the calls taking a text neither read nor fold the shared search
    // buffer.
    SetText(SearchText, "untouched");
    EXPECT_EQ(SearchForward(kStoreToken, 0, seek), forward) << seek;
    EXPECT_EQ(SearchBackward(kStoreToken, 4, seek), backward) << seek;
    EXPECT_EQ(FindInField(kStoreToken, 2, seek), inField) << seek;
    EXPECT_STREQ(SearchText.data(), "untouched");
  }
  EXPECT_EQ(FindInField(kStoreToken, 2, "Red Sky"), 2u);  // case matters in the field search
  EXPECT_EQ(FindInField(kStoreToken, 2, "red sky"), 0u);
  EXPECT_EQ(FindInField(kStoreToken, 3, "1"), 0u);                       // a number field
  // The zero ends the search text, so this looks for "/m/". All three paths contain it, and the
  // highest slot, 3, is returned.
  EXPECT_EQ(FindInField(kStoreToken, 2, std::string("/m/\0x", 5)), 3u);  // up to the zero
}

}  // namespace
}  // namespace vantro::testing
