// Record slots: status words, allocation, growth, compaction, shrinking and navigation.
//
// Scans run over the in-memory copy of the status words (store_internal.h), which holds exactly
// what the file holds, so every result is the one a slot-by-slot read of the file would give.

#include <algorithm>
#include <cstring>

#include "store/store.h"
#include "store/store_internal.h"

namespace vantro {

using namespace store_detail;

namespace {

// CopyRecord passes every field through the shared buffers, which a write leaves empty.
void EmptyBuffersAfterCopy() noexcept {
  if (S().anyText) TextBuffer[0] = '\0';
  if (S().anyNumber) NumberBuffer = 0;
}

bool WriteCapacityWord(std::uint32_t capacity) noexcept {
  std::uint8_t w[2] = {static_cast<std::uint8_t>(capacity & 0xFF),
                       static_cast<std::uint8_t>((capacity >> 8) & 0xFF)};
  NeedSync();
  return WriteBytes(kCapacityOffset, w, 2);
}

// The lowest free slot, as a search from slot 1 would find it (none lies below the start), or 0.
std::uint32_t FindFreeSlot() noexcept {
  const auto& st = Statuses();
  for (std::uint32_t slot = FreeSearchStart(); slot <= st.size(); ++slot) {
    if (st[slot - 1] != StatusEmpty && st[slot - 1] != StatusDeleted) continue;
    NoteFreeSearchStart(slot);
    return slot;
  }
  NoteFreeSearchStart(static_cast<std::uint32_t>(st.size()) + 1);
  return 0;
}

// MaintainCapacity without touching the buffers: callers may stage a value in them before
// allocating, and compaction uses them.
void MaintainCapacityKeepingBuffers(StoreToken token) noexcept {
  const std::uint32_t keptNumber = NumberBuffer;
  const StoreText keptText = TextBuffer;
  MaintainCapacity(token);
  NumberBuffer = keptNumber;
  TextBuffer = keptText;
}

// Whether the next new record may join the gathered ones: the slot after them is the one the
// record would get had they been written (nothing below them came free, and the fill asks for
// no growth, compaction or shrinking), and the run has room.
bool RunCanGrow() noexcept {
  const StoreState& s = S();
  if (s.runCount == 0 || s.heldSlot != 0 || s.runCount >= kRunRecords || !s.statusLoaded)
    return false;
  const std::uint32_t next = s.runFirst + s.runCount;
  if (next > s.capacity || s.freeFrom < s.runFirst) return false;
  const std::uint16_t word = s.status[next - 1];
  if (word != StatusEmpty && word != StatusDeleted) return false;
  const std::uint64_t fill = (std::uint64_t{s.liveCount} + s.runCount) * 100 / s.capacity;
  return fill <= 80 && !(fill < 70 && s.capacity > kMinShrinkCapacity);
}

// Adds a new record with all fields zero in slot, the one after the gathered ones.
void AddToRun(std::uint32_t slot) noexcept {
  StoreState& s = S();
  const std::size_t at = std::size_t{s.runCount} * s.stride;
  s.run.resize(at + s.stride);
  std::memset(s.run.data() + at, 0, s.stride);
  const std::uint16_t word = s.status[slot - 1];
  s.run[at] = static_cast<std::uint8_t>(word & 0xFF);
  s.run[at + 1] = static_cast<std::uint8_t>(word >> 8);
  ++s.runCount;
}

}  // namespace

std::uint32_t SetStatus(StoreToken token, std::uint32_t slot, std::uint32_t value) noexcept {
  // Slots past the capacity lie outside the record area and are never written.
  if (!Usable(token) || slot == 0 || slot > S().capacity) return 0;
  WriteStatus(slot, value);
  return 1;
}

std::uint32_t GetStatus(StoreToken token, std::uint32_t slot) noexcept {
  if (!Usable(token) || slot == 0) return 0;
  return StatusAt(slot);
}

std::uint32_t DeleteRecord(StoreToken token, std::uint32_t slot) noexcept {
  return SetStatus(token, slot, StatusDeleted);
}

std::uint32_t AllocateRecord(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  FlushHeld();
  MaintainCapacityKeepingBuffers(token);
  const std::uint32_t slot = FindFreeSlot();
  if (slot == 0) return 0;
  // Fields first, status last: a record is live only once it is whole, so an interrupted
  // allocation can never bring a deleted record's bytes back as live.
  if (WriteZeroBytes(SlotOffset(slot) + 2, S().stride - 2)) WriteStatus(slot, StatusLive);
  return slot;
}

std::uint32_t BeginNewRecord(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  StoreState& s = S();
  if (RunCanGrow()) {
    // The slot the record would get once those before it were written: the one after them.
    const std::uint32_t slot = s.runFirst + s.runCount;
    AddToRun(slot);
    return slot;
  }
  FlushHeld();
  // Once a write failed, a gathering session makes no record that might take a lost one's slot.
  if (s.gatherNew && s.writeFailed) return 0;
  MaintainCapacityKeepingBuffers(token);
  const std::uint32_t slot = FindFreeSlot();
  if (slot == 0) return 0;
  if (s.gatherNew) {
    s.runFirst = slot;
    s.runCount = 0;
    AddToRun(slot);
    return slot;
  }
  s.held.assign(s.stride - 2, 0);
  s.heldSlot = slot;
  s.heldChanged = true;
  s.heldIsNew = true;
  return slot;
}

std::uint32_t MaintainCapacity(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  const std::uint32_t capacity = S().capacity;
  const std::uint64_t live = CountLive(token);
  // A cut file can leave no whole slot; it then only grows.
  const std::uint64_t fill = capacity == 0 ? 100 : live * 100 / capacity;
  if (fill > 80) {
    GrowStore(token);
  } else if (fill < 70 && capacity > kMinShrinkCapacity) {
    CompactStore(token);
    ShrinkStore(token);
  }
  return 1;
}

std::uint32_t GrowStore(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  StoreState& s = S();
  // The capacity word is 16 bits: beyond 65,530 the store stays full.
  if (s.capacity + kCapacityStep > kMaxCapacity) return 1;
  const std::uint64_t add = std::uint64_t{kCapacityStep} * s.stride;
  const std::uint64_t areaEnd = s.recordArea + std::uint64_t{s.capacity} * s.stride;
  const std::uint64_t newEnd = std::max(s.fileSize, areaEnd) + add;
  if (newEnd > 0xFFFFFFFFu) return 1;  // file offsets are 32-bit
  // The new slots start at the record area's end; bytes the file may already hold there are
  // zeroed too, and the file grows by ten slots as a whole.
  if (!WriteZeroBytes(areaEnd, add)) return 1;
  if (s.fileSize < newEnd && !WriteZeroBytes(s.fileSize, newEnd - s.fileSize)) return 1;
  if (!WriteCapacityWord(s.capacity + kCapacityStep)) return 1;
  ResizeStatuses(s.capacity + kCapacityStep);
  return 1;
}

std::uint32_t CompactStore(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  // One pass that ends where moving one slot down at a time and starting over would end: the
  // live records (status 10 or more) in slots 1..L in their order, and every slot a record
  // moved down over marked deleted.
  const auto& st = Statuses();
  const std::uint32_t capacity = S().capacity;
  std::uint32_t dest = 1;
  bool moved = false;
  for (std::uint32_t slot = 1; slot <= capacity; ++slot) {
    const std::uint32_t status = st[slot - 1];
    if (status < StatusLive) continue;
    if (slot != dest) {
      moved = true;
      // Copy, then make the copy live, then retire the old slot: an interruption leaves the
      // record once or twice, never not at all. A failed step stops the compaction with the
      // record where it was.
      if (!CopyFieldBytes(slot, dest) || !WriteStatus(dest, status)) break;
      if (!WriteStatus(slot, StatusDeleted)) {
        WriteStatus(dest, StatusDeleted);
        break;
      }
      bool marked = true;
      for (std::uint32_t passed = dest + 1; passed < slot && marked; ++passed) {
        marked = st[passed - 1] == StatusDeleted || WriteStatus(passed, StatusDeleted);
      }
      if (!marked) break;
    }
    ++dest;
  }
  if (moved) EmptyBuffersAfterCopy();
  return 1;
}

std::uint32_t ShrinkStore(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  StoreState& s = S();
  if (s.capacity <= kMinShrinkCapacity) return 1;
  const std::uint32_t capacity = s.capacity - kCapacityStep;
  // Never cut a live record off, even when a failed compaction left one at the top.
  const auto& st = Statuses();
  for (std::uint32_t slot = capacity + 1; slot <= s.capacity; ++slot) {
    if (st[slot - 1] >= StatusLive) return 1;
  }
  // The word first: a file cut short of its capacity word would be damaged, a file longer than
  // it is not.
  if (!WriteCapacityWord(capacity)) return 1;
  ResizeStatuses(capacity);
  TruncateFile(s.recordArea + std::uint64_t{capacity} * s.stride);
  return 1;
}

std::uint32_t CountLive(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  return LiveCount();
}

std::uint32_t LastLive(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  const auto& st = Statuses();
  for (std::uint32_t slot = static_cast<std::uint32_t>(st.size()); slot >= 1; --slot) {
    if (st[slot - 1] == StatusLive) return slot;
  }
  return 0;
}

std::uint32_t FirstRecord(StoreToken token) noexcept {
  return NextWithStatus(token, StatusLive, 1);
}

std::uint32_t NextWithStatus(StoreToken token, std::uint32_t value, std::uint32_t from) noexcept {
  if (!Usable(token)) return from;
  const auto& st = Statuses();
  const std::uint32_t capacity = S().capacity;
  if (from > capacity) return capacity;
  for (std::uint32_t slot = from + 1; slot <= capacity; ++slot) {
    if (st[slot - 1] == value) return slot;
  }
  return from;
}

std::uint32_t NextLive(StoreToken token, std::uint32_t from) noexcept {
  if (!Usable(token)) return from;
  if (from == 0) return 0;
  const auto& st = Statuses();
  const std::uint32_t capacity = S().capacity;
  for (std::uint32_t slot = from < capacity ? from + 1 : from; slot <= capacity; ++slot) {
    if (st[slot - 1] == StatusLive) return slot;
  }
  return from;
}

std::uint32_t PreviousLive(StoreToken token, std::uint32_t from) noexcept {
  if (!Usable(token)) return from;
  if (from == 0) return 0;
  const auto& st = Statuses();
  std::uint32_t slot = std::min(from == 1 ? 1u : from - 1, S().capacity);
  for (; slot >= 1; --slot) {
    if (st[slot - 1] == StatusLive) return slot;
  }
  return from;
}

std::uint32_t CountLiveUpTo(StoreToken token, std::uint32_t n) noexcept {
  if (!Usable(token)) return 0;
  const auto& st = Statuses();
  const auto end = st.begin() + std::min<std::size_t>(n, st.size());
  return static_cast<std::uint32_t>(std::count(st.begin(), end, std::uint16_t{StatusLive}));
}

std::uint32_t NthLive(StoreToken token, std::uint32_t n) noexcept {
  if (!Usable(token) || n == 0) return 0;
  const auto& live = LiveSlots();
  return n <= live.size() ? live[n - 1] : 0;
}

std::uint32_t CopyRecord(StoreToken token, std::uint32_t fromSlot, std::uint32_t toSlot) noexcept {
  if (!Usable(token) || fromSlot == 0 || toSlot == 0 || toSlot > S().capacity) return 0;
  CopyFieldBytes(fromSlot, toSlot);
  EmptyBuffersAfterCopy();
  return 1;
}

}  // namespace vantro
