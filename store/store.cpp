// The record file and the open store: create, lay out, open, close, header words and label.

#include <algorithm>
#include <array>
#include <cstring>

#include "store/store.h"
#include "store/store_internal.h"

namespace vantro {

std::uint32_t NumberBuffer = 0;
StoreText TextBuffer{};
StoreText SearchText{};

namespace store_detail {

namespace {
StoreState g_store;
OpenProblem g_problem = OpenProblem::None;

// CreateStore's header: magic, zero label and reserved bytes, the reserved words, the field
// count and capacity, and 5000 zero bytes that hold the field table and the first slots.
constexpr std::uint32_t kCreatedSize = 6354;
constexpr std::uint32_t kCreatedCapacity = 10;

void PutWord(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
std::uint32_t GetWord(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

const std::array<std::uint8_t, 65536>& Zeros() noexcept {
  static const std::array<std::uint8_t, 65536> zeros{};
  return zeros;
}

// Field positions are 16-bit words, so slot 1 has to end below offset 65536.
constexpr std::uint32_t kPositionLimit = 65536;
// The field table has to leave room for at least the status word of slot 1 below that limit.
constexpr std::uint32_t kMaxFieldCount = (kPositionLimit - kHeaderSize - 2) / 4;

void ForgetFile() noexcept {
  StoreState& s = g_store;
  s.heldSlot = 0;
  s.heldChanged = false;
  s.held.clear();
  s.file.reset();
  s.view = nullptr;
  s.viewLength = 0;
  s.statusLoaded = false;
  s.status.clear();
  s.status.shrink_to_fit();
}

// Computes positions and sizes for a field table; false when a type has no size or slot 1
// would end past the 16-bit positions.
bool Layout(const std::vector<std::uint16_t>& types, std::uint32_t recordArea,
            std::vector<std::uint32_t>& positions, std::vector<std::uint32_t>& sizes,
            std::uint32_t& stride) noexcept {
  positions.assign(types.size(), 0);
  sizes.assign(types.size(), 0);
  std::uint64_t next = std::uint64_t{recordArea} + 2;
  for (std::size_t i = 0; i < types.size(); ++i) {
    std::uint32_t size = FieldSize(types[i]);
    if (size == 0) return false;
    positions[i] = static_cast<std::uint32_t>(next);
    sizes[i] = size;
    next += size;
  }
  if (next > kPositionLimit) return false;
  stride = static_cast<std::uint32_t>(next - recordArea);
  return true;
}

void NoteKinds(StoreState& s) noexcept {
  s.anyText = s.anyNumber = false;
  for (auto t : s.types) (t >= 10 ? s.anyText : s.anyNumber) = true;
}

// Puts a word into the status view, keeping the live count and the free-slot start with it.
void PutStatusWord(std::uint32_t slot, std::uint16_t value) noexcept {
  StoreState& s = g_store;
  std::uint16_t& word = s.status[slot - 1];
  if (word == StatusLive) --s.liveCount;
  if (value == StatusLive) ++s.liveCount;
  word = value;
  if ((value == StatusEmpty || value == StatusDeleted) && slot < s.freeFrom) s.freeFrom = slot;
}

// Writes the held record first when [offset, offset + n) touches its slot, so that every other
// transfer sees the file as if each field write had gone straight to it.
inline void FlushHeldIfTouched(std::uint64_t offset, std::uint64_t n) noexcept {
  const StoreState& s = g_store;
  if (__builtin_expect(s.heldSlot == 0, 1) || n == 0) return;
  const std::uint64_t start = SlotOffset(s.heldSlot);
  if (offset < start + s.stride && offset + n > start) FlushHeld();
}

}  // namespace

StoreState& S() noexcept { return g_store; }

bool FlushHeld() noexcept {
  StoreState& s = g_store;
  const std::uint32_t slot = s.heldSlot;
  if (slot == 0) return true;
  s.heldSlot = 0;
  if (!s.heldChanged) return true;
  s.heldChanged = false;
  return WriteBytes(SlotOffset(slot) + 2, s.held.data(), s.held.size());
}

bool Usable(StoreToken token) noexcept {
  return token == kStoreToken && g_store.file != nullptr && g_store.laidOut;
}

const std::uint8_t* ViewOf(std::uint64_t offset, std::uint64_t n) noexcept {
  const StoreState& s = g_store;
  if (s.view == nullptr) return nullptr;
  FlushHeldIfTouched(offset, n);
  std::uint64_t limit = std::min(s.viewLength, s.fileSize);
  if (offset > limit || n > limit - offset) return nullptr;
  return s.view + offset;
}

bool ReadBytes(std::uint64_t offset, void* dst, std::size_t n) noexcept {
  StoreState& s = g_store;
  if (n == 0) return true;
  FlushHeldIfTouched(offset, n);
  if (const std::uint8_t* p = ViewOf(offset, n)) {
    std::memcpy(dst, p, n);
    s.cursor = offset + n;
    return true;
  }
  std::memset(dst, 0, n);
  if (s.file == nullptr) return false;
  std::size_t got = s.file->ReadAt(offset, dst, n);
  s.cursor = offset + got;
  return got == n;
}

bool WriteBytes(std::uint64_t offset, const void* src, std::size_t n) noexcept {
  StoreState& s = g_store;
  if (s.file == nullptr) return false;
  if (n == 0) return true;
  FlushHeldIfTouched(offset, n);
  if (s.file->WriteAt(offset, src, n)) {
    s.fileSize = std::max(s.fileSize, offset + n);
    s.cursor = offset + n;
    s.wrote = true;
    return true;
  }
  // A failed write may still have extended the file part of the way.
  s.fileSize = s.file->Size();
  return false;
}

bool WriteZeroBytes(std::uint64_t offset, std::uint64_t n) noexcept {
  const auto& zeros = Zeros();
  while (n > 0) {
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, zeros.size()));
    if (!WriteBytes(offset, zeros.data(), chunk)) return false;
    offset += chunk;
    n -= chunk;
  }
  return true;
}

bool TruncateFile(std::uint64_t size) noexcept {
  StoreState& s = g_store;
  if (s.file == nullptr) return false;
  FlushHeldIfTouched(size, ~std::uint64_t{0} - size);
  bool ok = s.file->Truncate(size);
  if (ok) s.wrote = true;
  s.fileSize = s.file->Size();
  s.cursor = size;
  return ok;
}

const std::vector<std::uint16_t>& Statuses() noexcept {
  StoreState& s = g_store;
  if (s.statusLoaded || s.file == nullptr) return s.status;
  s.status.assign(s.capacity, 0);
  if (s.view != nullptr || s.stride >= 65536) {
    if (s.view != nullptr) s.file->WillRead(s.recordArea, std::uint64_t{s.capacity} * s.stride);
    std::uint8_t w[2];
    for (std::uint32_t slot = 1; slot <= s.capacity; ++slot) {
      ReadBytes(SlotOffset(slot), w, 2);
      s.status[slot - 1] = static_cast<std::uint16_t>(GetWord(w));
    }
  } else {
    // Without a view, read whole runs of slots at once rather than one small read per slot.
    const std::uint32_t perChunk = std::max<std::uint32_t>(1, (1u << 20) / s.stride);
    std::vector<std::uint8_t> buf(std::size_t{perChunk} * s.stride);
    for (std::uint32_t first = 1; first <= s.capacity; first += perChunk) {
      std::uint32_t count = std::min(perChunk, s.capacity - first + 1);
      ReadBytes(SlotOffset(first), buf.data(), std::size_t{count} * s.stride);
      for (std::uint32_t i = 0; i < count; ++i) {
        s.status[first - 1 + i] = static_cast<std::uint16_t>(GetWord(&buf[std::size_t{i} * s.stride]));
      }
    }
  }
  s.liveCount = static_cast<std::uint32_t>(std::count(s.status.begin(), s.status.end(), std::uint16_t{StatusLive}));
  s.freeFrom = 1;
  s.statusLoaded = true;
  return s.status;
}

std::uint32_t LiveCount() noexcept {
  Statuses();
  return g_store.liveCount;
}

std::uint32_t FreeSearchStart() noexcept {
  Statuses();
  return g_store.freeFrom;
}

void NoteFreeSearchStart(std::uint32_t slot) noexcept { g_store.freeFrom = slot; }

bool WriteStatus(std::uint32_t slot, std::uint32_t value) noexcept {
  StoreState& s = g_store;
  if (slot == 0 || slot > s.capacity) return false;
  std::uint8_t w[2];
  PutWord(w, value);
  bool ok = WriteBytes(SlotOffset(slot), w, 2);
  if (s.statusLoaded) {
    if (ok) {
      PutStatusWord(slot, static_cast<std::uint16_t>(value & 0xFFFF));
    } else {
      ReadBytes(SlotOffset(slot), w, 2);
      PutStatusWord(slot, static_cast<std::uint16_t>(GetWord(w)));
    }
  }
  return ok;
}

void ResizeStatuses(std::uint32_t capacity) noexcept {
  StoreState& s = g_store;
  if (s.heldSlot > capacity) FlushHeld();
  s.capacity = capacity;
  if (!s.statusLoaded) return;
  for (std::uint32_t slot = capacity + 1; slot <= s.status.size(); ++slot) {
    if (s.status[slot - 1] == StatusLive) --s.liveCount;
  }
  s.status.resize(capacity, 0);
  s.freeFrom = std::min(s.freeFrom, capacity + 1);
}

bool CopyFieldBytes(std::uint32_t from, std::uint32_t to) noexcept {
  StoreState& s = g_store;
  if (to == 0 || to > s.capacity || from == 0) return false;
  std::size_t n = s.stride - 2;
  if (n == 0) return true;
  std::uint64_t src = SlotOffset(from) + 2;
  if (from <= s.capacity) {
    if (const std::uint8_t* p = ViewOf(src, n)) return WriteBytes(SlotOffset(to) + 2, p, n);
  }
  static std::vector<std::uint8_t> buf;
  buf.assign(n, 0);
  if (from <= s.capacity) ReadBytes(src, buf.data(), n);
  return WriteBytes(SlotOffset(to) + 2, buf.data(), n);
}

}  // namespace store_detail

using namespace store_detail;

namespace {

void CloseOpenFile() noexcept {
  StoreState& s = S();
  FlushHeld();
  if (s.file != nullptr && s.wrote) s.file->Sync();
  ForgetFile();
}

}  // namespace

std::uint32_t FieldSize(std::uint32_t type) noexcept {
  switch (type) {
    case kTypeNumber1: return 1;
    case kTypeNumber2: return 2;
    case kTypeNumber4: return 4;
    case kTypeText4: return 4;
    case kTypeText16: return 16;
    case kTypeText64: return 64;
    case kTypeText300: return 300;
    case kTypeText1000: return 1000;
    case kTypeText5000: return 5000;
    default: return 0;
  }
}

StoreToken OpenStore(const char* path, std::uint32_t writable) noexcept {
  CloseOpenFile();
  auto fail = [](OpenProblem p) {
    g_problem = p;
    return StoreToken{0};
  };
  std::unique_ptr<StoreFile> file =
      CurrentFileSystem().Open(path, writable != 0 ? FileMode::ReadWrite : FileMode::ReadOnly);
  if (file == nullptr) return fail(OpenProblem::CannotOpen);

  std::uint64_t size = file->Size();
  std::array<std::uint8_t, kHeaderSize> header{};
  if (size < kHeaderSize || file->ReadAt(0, header.data(), kHeaderSize) != kHeaderSize) {
    return fail(OpenProblem::ShortHeader);
  }
  std::uint32_t n = GetWord(&header[kFieldCountOffset]);
  std::uint32_t capacity = GetWord(&header[kCapacityOffset]);
  if (n == 0) return fail(OpenProblem::NoFields);
  std::uint32_t recordArea = kHeaderSize + 4 * n;
  std::vector<std::uint8_t> table(std::size_t{4} * n);
  if (size < recordArea || file->ReadAt(kHeaderSize, table.data(), table.size()) != table.size()) {
    return fail(OpenProblem::ShortHeader);
  }

  std::vector<std::uint16_t> types(n);
  for (std::uint32_t f = 0; f < n; ++f) {
    types[f] = static_cast<std::uint16_t>(GetWord(&table[4 * f]));
    if (FieldSize(types[f]) == 0) return fail(OpenProblem::BadFieldType);
  }
  std::vector<std::uint32_t> positions, sizes;
  std::uint32_t stride = 0;
  if (!Layout(types, recordArea, positions, sizes, stride)) return fail(OpenProblem::BadFieldPosition);
  // Every access goes through these positions; one that is not where the layout puts it would
  // make fields overlap the header or each other, so such a file is refused.
  for (std::uint32_t f = 0; f < n; ++f) {
    if (GetWord(&table[4 * f + 2]) != positions[f]) return fail(OpenProblem::BadFieldPosition);
  }

  StoreState& s = S();
  s.writable = writable != 0;
  s.laidOut = true;
  s.created = false;
  s.wrote = false;
  s.fieldCount = n;
  s.recordArea = recordArea;
  s.stride = stride;
  s.types = std::move(types);
  s.positions = std::move(positions);
  s.sizes = std::move(sizes);
  NoteKinds(s);
  // A capacity word larger than the file (a cut file) counts only the whole slots the file
  // holds, so that nothing is read or written past the record area the file really has.
  std::uint64_t whole = (size - recordArea) / stride;
  s.capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity, whole));
  s.fileSize = size;
  s.cursor = recordArea;
  s.file = std::move(file);
  s.view = s.file->Map(s.viewLength);
  s.statusLoaded = false;
  g_problem = OpenProblem::None;
  return kStoreToken;
}

StoreToken CreateStore(const char* path, std::uint32_t fieldCount) noexcept {
  CloseOpenFile();
  if (fieldCount == 0 || fieldCount > kMaxFieldCount) return 0;
  std::unique_ptr<StoreFile> file = CurrentFileSystem().Open(path, FileMode::CreateReplace);
  if (file == nullptr) return 0;

  std::vector<std::uint8_t> bytes(kCreatedSize, 0);
  std::memcpy(bytes.data(), "DATA0006", 8);
  PutWord(&bytes[608], 1);
  PutWord(&bytes[674], 1);
  PutWord(&bytes[1276], 2);
  PutWord(&bytes[kFieldCountOffset], fieldCount);
  PutWord(&bytes[kCapacityOffset], kCreatedCapacity);
  PutWord(&bytes[1282], 10);
  if (!file->WriteAt(0, bytes.data(), bytes.size())) return 0;

  StoreState& s = S();
  s.file = std::move(file);
  s.writable = true;
  s.laidOut = false;
  s.created = true;
  s.wrote = true;
  s.fieldCount = fieldCount;
  s.recordArea = kHeaderSize + 4 * fieldCount;
  s.capacity = kCreatedCapacity;
  s.stride = 0;
  s.types.assign(fieldCount, 0);
  s.positions.assign(fieldCount, 0);
  s.sizes.assign(fieldCount, 0);
  s.fileSize = kCreatedSize;
  s.cursor = kCreatedSize;
  s.view = s.file->Map(s.viewLength);
  s.statusLoaded = false;
  return kStoreToken;
}

std::uint32_t SetFieldType(StoreToken token, std::uint32_t field, std::uint32_t type) noexcept {
  StoreState& s = S();
  if (token != kStoreToken || s.file == nullptr || field == 0) return 0;
  // Only a new store's table may change: beyond the field count the entry would land in the
  // record area, and a laid-out store's records would no longer match their types.
  if (field > s.fieldCount || !s.created) return 0;
  std::uint8_t entry[4];
  PutWord(entry, type);
  PutWord(entry + 2, 0);
  WriteBytes(kHeaderSize + 4 * std::uint64_t{field - 1}, entry, 4);
  return 1;
}

std::uint32_t LayoutStore(StoreToken token) noexcept {
  StoreState& s = S();
  if (token != kStoreToken || s.file == nullptr || !s.created) return 0;
  std::vector<std::uint8_t> table(std::size_t{4} * s.fieldCount);
  ReadBytes(kHeaderSize, table.data(), table.size());
  std::vector<std::uint16_t> types(s.fieldCount);
  for (std::uint32_t f = 0; f < s.fieldCount; ++f) {
    types[f] = static_cast<std::uint16_t>(GetWord(&table[4 * f]));
  }
  std::vector<std::uint32_t> positions, sizes;
  std::uint32_t stride = 0;
  if (!Layout(types, s.recordArea, positions, sizes, stride)) return 0;
  for (std::uint32_t f = 0; f < s.fieldCount; ++f) PutWord(&table[4 * f + 2], positions[f]);
  WriteBytes(kHeaderSize, table.data(), table.size());

  s.types = std::move(types);
  s.positions = std::move(positions);
  s.sizes = std::move(sizes);
  s.stride = stride;
  NoteKinds(s);
  s.created = false;
  s.laidOut = true;
  s.cursor = s.recordArea;
  AppendEmptyRecords(token);
  s.capacity = kCreatedCapacity;
  s.statusLoaded = false;
  return 1;
}

std::uint32_t CloseStore(StoreToken token) noexcept {
  if (token != kStoreToken || S().file == nullptr) return 0;
  CloseOpenFile();
  return 1;
}

std::uint32_t SetHeaderWord(StoreToken token, std::uint32_t value) noexcept {
  if (token != kStoreToken || S().file == nullptr) return 0;
  std::uint8_t w[2];
  PutWord(w, value);
  WriteBytes(kHeaderWordOffset, w, 2);
  return 1;
}

std::uint32_t WriteLabel(StoreToken token, const char* buffer) noexcept {
  if (token != kStoreToken || S().file == nullptr || buffer == nullptr) return 0;
  WriteBytes(kLabelOffset, buffer, kLabelSize);
  return 1;
}

std::uint32_t ReadLabel(StoreToken token) noexcept {
  if (token != kStoreToken || S().file == nullptr) return 0;
  ReadBytes(kLabelOffset, TextBuffer.data(), kLabelSize);
  TextBuffer[kLabelSize] = '\0';
  return 1;
}

std::uint32_t AppendEmptyRecords(StoreToken token) noexcept {
  StoreState& s = S();
  if (token != kStoreToken || s.file == nullptr) return 0;
  WriteZeroBytes(s.cursor, std::uint64_t{kCapacityStep} * s.stride);
  return 1;
}

std::uint32_t WriteZeros(std::uint32_t count) noexcept {
  StoreState& s = S();
  if (s.file == nullptr) return 0;
  WriteZeroBytes(s.cursor, count);
  return 1;
}

OpenProblem LastOpenProblem() noexcept { return g_problem; }

const char* OpenProblemText(OpenProblem problem) noexcept {
  switch (problem) {
    case OpenProblem::None: return "no problem";
    case OpenProblem::CannotOpen: return "cannot open the file";
    case OpenProblem::ShortHeader: return "damaged header: the file is shorter than its header";
    case OpenProblem::NoFields: return "damaged header: the field count is 0";
    case OpenProblem::BadFieldType: return "damaged header: a field has an unknown type";
    case OpenProblem::BadFieldPosition:
      return "damaged header: the field positions do not match the field types";
  }
  return "unknown problem";
}

StoreInfo DescribeStore() noexcept {
  const StoreState& s = S();
  StoreInfo info;
  info.open = s.file != nullptr;
  info.writable = s.writable;
  info.fieldCount = s.fieldCount;
  info.capacity = s.capacity;
  info.recordAreaOffset = s.recordArea;
  info.stride = s.stride;
  info.fileSize = s.file != nullptr ? s.file->Size() : s.fileSize;
  return info;
}

std::uint32_t FieldTypeOf(StoreToken token, std::uint32_t field) noexcept {
  if (!Usable(token) || field == 0 || field > S().fieldCount) return 0;
  return S().types[field - 1];
}

}  // namespace vantro
