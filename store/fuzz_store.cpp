// Fuzz target: opens arbitrary bytes as a record file and walks, reads, writes, searches,
// allocates, compacts and sorts it, checking that the answers agree with each other.
//
// Input: a mode byte, a script length byte, that many script bytes, then the file.
//   mode bit 0: the file lives on disk (read through the memory view) instead of in memory
//   mode bit 1: the field positions are rewritten to match the field types first, so that the
//               fuzzer reaches open stores with any field types, capacity and record bytes.
//   mode bit 2: open read-only.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/memory_file.h"
#include "store/store.h"

namespace {

using namespace vantro;

// Aborting makes a broken promise count as a crash, so the fuzzer keeps the input that led to it.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_store: broken: %s\n", what);
    std::abort();
  }
}

// Hands out the script bytes one by one without owning them. Past the end it yields 0, so an
// operation can draw its arguments without asking whether they are there.
struct Script {
  const std::uint8_t* p;
  std::size_t n;
  std::size_t at = 0;
  bool More() const { return at < n; }
  std::uint32_t Byte() { return at < n ? p[at++] : 0; }
  std::uint32_t Word() { return Byte() | (Byte() << 8); }
};

// Lays the fields out as Layout does: the first position follows the field table and the two
// status bytes of slot 1, and each later one adds the size before it. With two fields of 4 and 16
// bytes the positions are kHeaderSize + 10 and kHeaderSize + 14. An unknown type adds 0, and
// OpenStore refuses it later.
void RepairPositions(std::vector<std::uint8_t>& file) {
  if (file.size() < kHeaderSize) return;
  const std::uint32_t n = file[kFieldCountOffset] | (file[kFieldCountOffset + 1] << 8);
  std::uint32_t position = kHeaderSize + 4 * n + 2;
  for (std::uint32_t f = 0; f < n; ++f) {
    const std::size_t entry = kHeaderSize + 4 * std::size_t{f};
    // The count comes from the input and may promise more entries than the file holds. OpenStore
    // then refuses the file as too short.
    if (entry + 4 > file.size()) return;
    const std::uint32_t type = file[entry] | (file[entry + 1] << 8);
    // Only the low 16 bits fit. A table that runs past them is refused by Layout, so the lost bits
    // never matter.
    file[entry + 2] = static_cast<std::uint8_t>(position & 0xFF);
    file[entry + 3] = static_cast<std::uint8_t>((position >> 8) & 0xFF);
    position += FieldSize(type);
  }
}

// Writes at most 23 letters from a to f. The small alphabet makes stored and searched texts meet
// often, and clearing the whole buffer first leaves the text terminated.
void FillText(StoreText& buffer, Script& s) {
  const std::uint32_t len = s.Byte() % 24;
  std::memset(buffer.data(), 0, buffer.size());
  for (std::uint32_t i = 0; i < len; ++i) buffer[i] = static_cast<char>('a' + s.Byte() % 6);
}

// The answers of the slot operations must agree with each other and end their walks.
void CheckSlots() {
  const std::uint32_t capacity = DescribeStore().capacity;
  const std::uint32_t live = CountLive(kStoreToken);
  Check(live <= capacity, "more live records than slots");
  // These answers come by different routes: a running count, a recount of the status words, a list
  // of live slots and a scan from the top. With slots 2, 5 and 9 live, the count is 3, NthLive(3)
  // and LastLive are 9, and NthLive(4) is 0.
  Check(CountLiveUpTo(kStoreToken, capacity) == live, "CountLiveUpTo(capacity) != CountLive");
  const std::uint32_t last = LastLive(kStoreToken);
  Check(live == 0 ? last == 0 : NthLive(kStoreToken, live) == last, "NthLive(count) != LastLive");
  Check(NthLive(kStoreToken, live + 1) == 0, "NthLive past the count");
  std::uint32_t steps = 0;
  // FirstRecord searches from slot 2 and gives 1 when it finds nothing there, so the start itself
  // may be dead. Only the steps after it are checked.
  for (std::uint32_t cur = FirstRecord(kStoreToken);; ++steps) {
    // The bound turns an endless walk into a failure instead of a hang.
    Check(steps <= capacity + 1, "forward walk does not end");
    const std::uint32_t next = NextLive(kStoreToken, cur);
    // NextLive hands back its argument when no live slot follows, which is how the walk ends.
    if (next == cur) break;
    Check(next > cur && GetStatus(kStoreToken, next) == StatusLive, "forward walk step");
    cur = next;
  }
  steps = 0;
  for (std::uint32_t cur = last == 0 ? 1 : last;; ++steps) {
    Check(steps <= capacity + 1, "backward walk does not end");
    const std::uint32_t prev = PreviousLive(kStoreToken, cur);
    if (prev == cur) break;
    Check(prev < cur, "backward walk step");
    cur = prev;
  }
}

// The process number keeps fuzzers running side by side off each other's file. Each input of one
// process reuses the same path.
std::string TempPath() {
  static const std::string path = "/tmp/fuzz_store_" + std::to_string(getpid()) + ".tdx";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t mode = data[0];
  // A length byte larger than the input is cut down: 200 in a 10-byte input gives 8 script bytes
  // and an empty file.
  const std::size_t scriptLength = std::min<std::size_t>(data[1], size - 2);
  Script script{data + 2, scriptLength};
  std::vector<std::uint8_t> file(data + 2 + scriptLength, data + size);
  if (mode & 2) RepairPositions(file);

  const bool onDisk = (mode & 1) != 0;
  MemoryFileSystem memory;
  std::string path = "fuzz.tdx";
  if (onDisk) {
    path = TempPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    SetStoreFileSystem(nullptr);
  } else {
    memory.Put(path, file);
    // Stops growth at 64 MiB, where further writes fail as on a full disk.
    memory.sizeLimit = 64u << 20;
    SetStoreFileSystem(&memory);
  }

  const std::uint32_t writable = (mode & 4) ? 0 : 1;
  if (OpenStore(path.c_str(), writable) != kStoreToken) {
    Check(LastOpenProblem() != OpenProblem::None, "refused without a reason");
    // Without a usable store CountLive gives 0 and NextLive returns the slot it was given, here 3.
    Check(CountLive(kStoreToken) == 0 && NextLive(kStoreToken, 3) == 3, "closed store answered");
    SetStoreFileSystem(nullptr);
    return 0;
  }
  const StoreInfo info = DescribeStore();
  // The capacity word may promise more than the file has. OpenStore then counts whole slots only:
  // 250 bytes of records with a stride of 100 give a capacity of 2.
  Check(info.fileSize >= info.recordAreaOffset + std::uint64_t{info.capacity} * info.stride,
        "capacity beyond the file");
  CheckSlots();

  int grows = 0;
  for (int op = 0; script.More() && op < 64; ++op) {
    // Read again each round, as growing, shrinking and reopening can change the capacity.
    const std::uint32_t fields = DescribeStore().fieldCount;
    const std::uint32_t capacity = DescribeStore().capacity;
    switch (script.Byte() % 16) {
      case 0: CheckSlots(); break;
      case 1:
        // The ranges go past both ends on purpose. With a capacity of 10 the slot runs from 0 to
        // 12, of which 0, 11 and 12 are no slots, and the field likewise runs from 0 to one past
        // the last.
        ReadField(kStoreToken, script.Byte() % (capacity + 3), script.Byte() % (fields + 2));
        break;
      case 2: {
        const std::uint32_t slot = script.Byte() % (capacity + 3);
        const std::uint32_t field = script.Byte() % (fields + 2);
        // Now and then through a gathered record, left gathered across later operations.
        const std::uint32_t gather = script.Byte();
        // The two bits are independent: 1 leaves the record gathered, 2 ends a gathering without
        // beginning one here, and 3 does both.
        if (gather & 1) BeginRecordWrite(kStoreToken, slot);
        FillText(TextBuffer, script);
        // Repeats the word in both halves, so 0x1234 becomes 0x12341234. The largest word gives
        // 0xFFFFFFFF, so nothing overflows.
        NumberBuffer = script.Word() * 65537u;
        WriteField(kStoreToken, slot, field);
        if (gather & 2) EndRecordWrite(kStoreToken);
        break;
      }
      case 3:
        // Shared with case 12, so that at most 12 such operations in a run can add slots.
        if (++grows <= 12) {
          const std::uint32_t slot = AllocateRecord(kStoreToken);
          // The capacity is asked for afresh because allocating may have changed it. A result of 0
          // means no free slot and passes.
          Check(slot <= DescribeStore().capacity, "allocated past the capacity");
        }
        break;
      case 4: {
        const std::uint32_t live = CountLive(kStoreToken);
        // NthLive counts from 1, and the test for live records also keeps the remainder from
        // dividing by zero.
        if (live > 0) DeleteRecord(kStoreToken, NthLive(kStoreToken, 1 + script.Byte() % live));
        break;
      }
      case 5: {
        const std::uint32_t live = CountLive(kStoreToken);
        CompactStore(kStoreToken);
        Check(!writable || CountLive(kStoreToken) == live, "compaction changed the live count");
        break;
      }
      case 6:
        FillText(SearchText, script);
        SearchForward(kStoreToken, script.Byte() % (capacity + 3));
        break;
      case 7: {
        FillText(SearchText, script);
        const std::uint32_t found = FindInField(kStoreToken, script.Byte() % (fields + 2));
        Check(found == 0 || GetStatus(kStoreToken, found) == StatusLive, "found a dead record");
        break;
      }
      case 8:
        FillText(SearchText, script);
        SearchBackward(kStoreToken, script.Byte() % (capacity + 3));
        MatchAnyField(kStoreToken, script.Byte() % (capacity + 3), TextLength(SearchText.data()));
        break;
      case 9: SortByField(kStoreToken, script.Byte() % (fields + 2)); break;
      case 10:
        if (!onDisk) ExportCsvTo(kStoreToken, "out.csv");
        break;
      // Reaches 11, a status that CountLive leaves out but compaction still moves as a record.
      case 11: SetStatus(kStoreToken, script.Byte() % (capacity + 3), script.Byte() % 12); break;
      case 12:
        if (++grows <= 12)
          (script.Byte() & 1) ? GrowStore(kStoreToken) : MaintainCapacity(kStoreToken);
        break;
      case 13: ShrinkStore(kStoreToken); break;
      case 14:
        CopyRecord(kStoreToken, script.Byte() % (capacity + 3), script.Byte() % (capacity + 3));
        break;
      case 15: {
        // What the store counted must be what the file says after a reopen.
        const std::uint32_t live = CountLive(kStoreToken);
        const std::uint32_t cap = DescribeStore().capacity;
        // Closing writes out what is still gathered. The open that follows either resumes the kept
        // file or parses it anew, and the counts must hold both ways.
        CloseStore(kStoreToken);
        Check(OpenStore(path.c_str(), writable) == kStoreToken, "reopen failed");
        Check(DescribeStore().capacity == cap, "capacity changed across a reopen");
        Check(CountLive(kStoreToken) == live, "live count changed across a reopen");
        break;
      }
    }
  }
  CheckSlots();

  // The text operations on the script's leftovers.
  char text[64], pattern[16], number[12];
  // The loops below stop one byte short of each array, so these zeros terminate both texts.
  std::memset(text, 0, sizeof text);
  std::memset(pattern, 0, sizeof pattern);
  for (std::size_t i = 0; i + 1 < sizeof text && script.More(); ++i)
    text[i] = static_cast<char>(script.Byte() % 4 + 'a');
  for (std::size_t i = 0; i + 1 < sizeof pattern && script.More(); ++i)
    pattern[i] = static_cast<char>(script.Byte() % 4 + 'a');
  // Runs from -2 to 253, so starts before the text and past its end are tried too.
  const std::int32_t start = static_cast<std::int32_t>(script.Byte()) - 2;
  const std::int32_t found = FindText(start, text, pattern);
  // Positions count from 1: "ca" in "abca" is found at 3 and compared at text + 2.
  Check(found <= 0 || std::memcmp(text + found - 1, pattern, std::strlen(pattern)) == 0,
        "FindText");
  NumberToText(TextToNumber(text), number);
  // The longest 32-bit number, -2147483648, has 11 characters, which leaves one byte of the array
  // for the terminator.
  Check(TextLength(number) <= 11, "NumberToText length");

  CloseStore(kStoreToken);
  // Must come after the close and before memory goes out of scope: it lets go of a kept file,
  // whose handle refers to memory, and clears the global pointer to it.
  SetStoreFileSystem(nullptr);
  return 0;
}
