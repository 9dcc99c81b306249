// The process-wide state of the open record file, shared by the store's source files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "store/store.h"
#include "store/store_file.h"

namespace vantro::store_detail {

struct StoreState {
  std::unique_ptr<StoreFile> file;  // the handle: null when no file is open
  bool writable = false;
  bool laidOut = false;     // slots and fields may be used (false between CreateStore and LayoutStore)
  bool created = false;     // made by CreateStore and not laid out yet
  bool wrote = false;       // something was written since the open
  std::uint32_t fieldCount = 0;
  std::uint32_t capacity = 0;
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

  // The record whose field writes are gathered in memory (0: none), and its field bytes. They
  // reach the file as one write when the hold ends, or before anything else touches the slot.
  std::uint32_t heldSlot = 0;
  bool heldChanged = false;
  std::vector<std::uint8_t> held;

  std::uint64_t fileSize = 0;
  const std::uint8_t* view = nullptr;  // read view of the file, when the seam offers one
  std::uint64_t viewLength = 0;
  std::uint64_t cursor = 0;  // the "current file position" after the last transfer
};

StoreState& S() noexcept;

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
// The live count and the lowest slot that may be free, both from the status view.
std::uint32_t LiveCount() noexcept;
std::uint32_t FreeSearchStart() noexcept;
void NoteFreeSearchStart(std::uint32_t slot) noexcept;

// The held record's field bytes when slot is held, else nullptr.
inline std::uint8_t* HeldFields(std::uint32_t slot) noexcept {
  StoreState& s = S();
  return slot != 0 && slot == s.heldSlot ? s.held.data() : nullptr;
}
// Writes the held record's changed field bytes and ends the hold; false when that write failed.
bool FlushHeld() noexcept;

// Writes a status word and keeps the view equal to the file; false when the write failed.
bool WriteStatus(std::uint32_t slot, std::uint32_t value) noexcept;
// Sets the capacity (after the file and its capacity word agree with it).
void ResizeStatuses(std::uint32_t capacity) noexcept;

// Copies the field bytes of slot from onto slot to in one write; false when it failed.
bool CopyFieldBytes(std::uint32_t from, std::uint32_t to) noexcept;

}  // namespace vantro::store_detail
