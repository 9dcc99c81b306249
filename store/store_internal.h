// The process-wide state of the open record file, shared by the store's source files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/store.h"
#include "store/store_file.h"

namespace vantro::store_detail {

// New records a gathering session keeps in memory at most: what a kill can lose of them.
inline constexpr std::uint32_t kRunRecords = 32;

struct StoreState {
  std::unique_ptr<StoreFile> file;  // the handle: null when no file is open
  bool writable = false;            // this session may write
  bool laidOut = false;  // slots and fields may be used (false between CreateStore and LayoutStore)
  bool created = false;  // made by CreateStore and not laid out yet
  bool wrote = false;    // something was written in this session

  // Durability. A write that creates, deletes or moves records, resizes the file or changes
  // its header must reach the device before the session ends (syncNeeded); so must every write
  // of a session unless DeferSync said otherwise. unsynced: written since the last sync.
  bool syncNeeded = false;
  bool unsynced = false;
  bool deferSync = false;
  bool writeFailed = false;  // a write of this session did not reach the file
  int writeError = 0;        // why the first one failed (errno, -1 stopped short)
  std::int64_t lastSyncNs = 0;

  // Between sessions the file may stay open, with its view, status view, live count and slot
  // index, as long as its stamp says nobody changed it since (see OpenStore). kept: the file
  // rests in `file` while no session is open; the session's own fields are then unused.
  bool kept = false;
  bool resumed = false;       // this session took the kept file up again
  bool keptWritable = false;  // the kept file was opened for writing
  bool stampTrusted = false;  // `stamp` changes with every later change of the file
  FileStamp stamp;
  std::string path;               // as the session's OpenStore was given it
  StoreFileSystem* fs = nullptr;  // that opened the file
  pid_t owner = 0;                // the process that opened it (a forked child must not use it)

  // A new store is made under a temporary name beside path and put in its place at its close,
  // so that a catalogue is there whole or not at all.
  std::string tempPath;
  bool replaceExisting = false;  // path named a file when the store was created
  std::uint32_t fieldCount = 0;
  std::uint32_t capacity = 0;
  std::uint32_t capacityWord = 0;  // as the header said at the open
  std::uint32_t wholeSlots = 0;    // whole slots the file held at the open
  std::uint32_t recordArea = 0;
  std::uint32_t stride = 0;
  std::vector<std::uint16_t> types;      // per field, from the field table
  std::vector<std::uint32_t> positions;  // per field: offset in slot 1
  std::vector<std::uint32_t> sizes;      // per field
  bool anyText = false;
  bool anyNumber = false;

  // An exact copy of the status words of slots 1..capacity, read from the file on first use.
  // The store is the file's only writer while it is open, and the copy changes only after the
  // file did, so it never disagrees with the file.
  std::vector<std::uint16_t> status;
  bool statusLoaded = false;
  // Kept with the copy: how many of its words are StatusLive, and a slot at or below the lowest
  // one that is empty or deleted (every slot under it is neither), so that allocation neither
  // counts nor searches the whole catalogue.
  std::uint32_t liveCount = 0;
  std::uint32_t freeFrom = 1;
  // The live slots in order, so that NthLive answers at once; rebuilt from the status view
  // after a record became live or stopped being live.
  std::vector<std::uint32_t> liveSlots;
  bool liveSlotsValid = false;

  // The record whose field writes are gathered in memory (0: none), and its field bytes. They
  // reach the file as one write when the hold ends, or before anything else touches the slot.
  std::uint32_t heldSlot = 0;
  bool heldChanged = false;
  bool heldIsNew = false;  // a new record: it becomes live once its fields are written
  std::vector<std::uint8_t> held;

  // A session that gathers new records (GatherNewRecords) keeps the records it makes one after
  // another in adjacent free slots in memory, from slot runFirst on: runCount slots of stride
  // bytes each, every status word as the file holds it. They reach the file together: their
  // fields, then their status words, before anything else looks at the slots or the statuses.
  bool gatherNew = false;  // (a run holds at most kRunRecords)
  std::uint32_t runFirst = 0;
  std::uint32_t runCount = 0;
  std::vector<std::uint8_t> run;

  std::uint64_t fileSize = 0;
  const std::uint8_t* view = nullptr;  // read view of the file, when the seam offers one
  std::uint64_t viewLength = 0;
  std::uint64_t cursor = 0;  // the "current file position" after the last transfer
};

StoreState& S() noexcept;

// True while a session is open (a file kept between sessions is not one).
inline bool SessionOpen() noexcept { return S().file != nullptr && !S().kept; }
// Closes a file kept between sessions for good, pushing its writes to the device first.
void ReleaseKeptFile() noexcept;
// Marks the session's writes as ones that must reach the device before it ends.
inline void NeedSync() noexcept { S().syncNeeded = true; }
// Raises TextEditCount.
void NoteTextEdit() noexcept;

// True when token is 1 and a laid-out store is open.
bool Usable(StoreToken token) noexcept;

// Reads n bytes at offset into dst; bytes the file does not hold read as 0. True when all n
// came from the file.
bool ReadBytes(std::uint64_t offset, void* dst, std::size_t n) noexcept;
// Writes n bytes at offset; false when they did not all reach the file.
bool WriteBytes(std::uint64_t offset, const void* src, std::size_t n) noexcept;
bool WriteZeroBytes(std::uint64_t offset, std::uint64_t n) noexcept;
// Cuts the file at size.
bool TruncateFile(std::uint64_t size) noexcept;
// A pointer to n bytes of the file at offset when the view covers them, else nullptr.
const std::uint8_t* ViewOf(std::uint64_t offset, std::uint64_t n) noexcept;

inline std::uint64_t SlotOffset(std::uint32_t slot) noexcept {
  return S().recordArea + std::uint64_t{slot - 1} * S().stride;
}
inline std::uint64_t FieldOffset(std::uint32_t slot, std::uint32_t field) noexcept {
  return S().positions[field - 1] + std::uint64_t{slot - 1} * S().stride;
}

// The status view, loaded on first use.
const std::vector<std::uint16_t>& Statuses() noexcept;
inline std::uint32_t StatusAt(std::uint32_t slot) noexcept {
  const auto& st = Statuses();
  return slot >= 1 && slot <= st.size() ? st[slot - 1] : 0;
}
// Loads the status view when it is not loaded yet and the file has a view, calling each(context,
// slot) right after each slot's word is in, while the slot's page is at hand; false (and no
// call) otherwise. each may read the status view up to that slot, and must not change the store.
bool LoadStatusesVisiting(void (*each)(void* context, std::uint32_t slot), void* context) noexcept;
// The live count and the lowest slot that may be free, both from the status view.
std::uint32_t LiveCount() noexcept;
// The live slots in order.
const std::vector<std::uint32_t>& LiveSlots() noexcept;
std::uint32_t FreeSearchStart() noexcept;
void NoteFreeSearchStart(std::uint32_t slot) noexcept;

// The held or gathered record's field bytes when slot is held or gathered, else nullptr.
inline std::uint8_t* HeldFields(std::uint32_t slot) noexcept {
  StoreState& s = S();
  if (slot != 0 && slot == s.heldSlot) return s.held.data();
  // Unsigned: a slot below the run wraps round to a large number.
  if (slot - s.runFirst < s.runCount) {
    return s.run.data() + std::size_t{slot - s.runFirst} * s.stride + 2;
  }
  return nullptr;
}
// Writes the held record's changed field bytes and the gathered records, and ends the hold;
// false when a write failed.
bool FlushHeld() noexcept;
// Writes the gathered records; false when that failed (the records it did not make live are
// lost, and the status view says which are).
bool FlushRun() noexcept;

// Writes a status word and keeps the view equal to the file; false when the write failed.
bool WriteStatus(std::uint32_t slot, std::uint32_t value) noexcept;
// Sets the capacity (after the file and its capacity word agree with it).
void ResizeStatuses(std::uint32_t capacity) noexcept;

// Copies the field bytes of slot from onto slot to in one write; false when it failed.
bool CopyFieldBytes(std::uint32_t from, std::uint32_t to) noexcept;

}  // namespace vantro::store_detail
