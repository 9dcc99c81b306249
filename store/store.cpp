// The record file and the open store: create, lay out, open, close, header words and label.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "store/store.h"
#include "store/store_internal.h"

namespace vantro {

std::uint32_t NumberBuffer = 0;
StoreText TextBuffer{};
StoreText SearchText{};

namespace store_detail {

namespace {

// Writes the pending writes of the file the process still holds when it ends.
struct StoreHolder {
  StoreState state;
  ~StoreHolder();
};
StoreHolder g_holder;
StoreState& g_store = g_holder.state;
OpenProblem g_problem = OpenProblem::None;
int g_lastWriteError = 0;  // of the last session, after its close

// A session whose writes need no sync of their own still syncs once this long has passed since
// the last sync, so that a power cut loses at most the last few seconds of them.
constexpr std::int64_t kDeferredSyncNs = std::int64_t{10} * 1000000000;

std::int64_t SteadyNs() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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

// Lets go of the file and of everything derived from its bytes, without writing anything.
void ForgetFile() noexcept {
  StoreState& s = g_store;
  s.heldSlot = 0;
  s.heldChanged = false;
  s.heldIsNew = false;
  s.held.clear();
  s.runCount = 0;
  s.run.clear();
  s.file.reset();
  s.view = nullptr;
  s.viewLength = 0;
  s.statusLoaded = false;
  s.status.clear();
  s.status.shrink_to_fit();
  s.liveSlots.clear();
  s.liveSlots.shrink_to_fit();
  s.liveSlotsValid = false;
  s.kept = false;
  s.stampTrusted = false;
  s.path.clear();
  s.fs = nullptr;
  s.syncNeeded = false;
  s.unsynced = false;
}

// A file this process did not open is a forked parent's: its lock and its writes are the
// parent's business, so it is only let go of.
bool Inherited() noexcept { return g_store.file != nullptr && g_store.owner != ::getpid(); }

// Remembers the cause of the session's first failed write.
void NoteWriteError(StoreState& s, int error) noexcept {
  s.writeFailed = true;
  if (s.writeError == 0) s.writeError = error != 0 ? error : -1;
}

void SyncNow() noexcept {
  StoreState& s = g_store;
  errno = 0;
  // Some file systems report a full disk only here, when the written pages find no room.
  if (!s.file->Sync()) NoteWriteError(s, errno);
  s.syncNeeded = false;
  s.unsynced = false;
  s.lastSyncNs = SteadyNs();
}

void BeginSession(bool writable) noexcept {
  StoreState& s = g_store;
  s.kept = false;
  s.writable = writable;
  s.wrote = false;
  s.syncNeeded = false;
  s.deferSync = false;
  s.writeFailed = false;
  s.writeError = 0;
  s.resumed = false;
  s.gatherNew = false;
  s.cursor = s.recordArea;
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
  if ((word == StatusLive) != (value == StatusLive)) s.liveSlotsValid = false;
  if (word == StatusLive) --s.liveCount;
  if (value == StatusLive) ++s.liveCount;
  word = value;
  if ((value == StatusEmpty || value == StatusDeleted) && slot < s.freeFrom) s.freeFrom = slot;
}

// Writes the held record first when [offset, offset + n) touches its slot, so that every other
// transfer sees the file as if each field write had gone straight to it.
inline void FlushHeldIfTouched(std::uint64_t offset, std::uint64_t n) noexcept {
  const StoreState& s = g_store;
  if (__builtin_expect(s.heldSlot == 0 && s.runCount == 0, 1) || n == 0) return;
  if (s.heldSlot != 0) {
    const std::uint64_t start = SlotOffset(s.heldSlot);
    if (offset < start + s.stride && offset + n > start) FlushHeld();
  }
  if (s.runCount != 0) {
    const std::uint64_t start = SlotOffset(s.runFirst);
    if (offset < start + std::uint64_t{s.runCount} * s.stride && offset + n > start) FlushRun();
  }
}

}  // namespace

StoreState& S() noexcept { return g_store; }

StoreHolder::~StoreHolder() {
  if (Inherited()) return;
  if (state.file != nullptr && !state.kept) FlushHeld();
  if (state.file != nullptr && state.unsynced) state.file->Sync();
}

bool FlushRun() noexcept {
  StoreState& s = g_store;
  const std::uint32_t count = s.runCount;
  if (count == 0) return true;
  const std::uint32_t first = s.runFirst;
  s.runCount = 0;
  std::vector<std::uint8_t> bytes;
  bytes.swap(s.run);
  const std::size_t stride = s.stride;
  // The fields of every record first (the status words between them rewritten as they are),
  // then the status words: a record is live only once it is whole in the file, also when a
  // kill cuts either write short.
  bool ok = WriteBytes(SlotOffset(first) + 2, bytes.data() + 2, count * stride - 2);
  if (ok && count == 1) {
    ok = WriteStatus(first, StatusLive);
  } else if (ok) {
    for (std::uint32_t i = 0; i < count; ++i) {
      PutWord(&bytes[i * stride], StatusLive);
      NoteTextEdit();
    }
    // One write from the first word to the last: the fields it passes over are the bytes the
    // first write left there.
    ok = WriteBytes(SlotOffset(first), bytes.data(), (count - 1) * stride + 2);
    NeedSync();
    if (s.statusLoaded) {
      std::uint8_t w[2] = {0, 0};
      for (std::uint32_t slot = first; slot < first + count; ++slot) {
        if (!ok) ReadBytes(SlotOffset(slot), w, 2);
        PutStatusWord(slot,
                      ok ? std::uint16_t{StatusLive} : static_cast<std::uint16_t>(GetWord(w)));
      }
    }
  }
  bytes.clear();
  s.run.swap(bytes);  // the room stays for the next run
  return ok;
}

bool FlushHeld() noexcept {
  StoreState& s = g_store;
  const std::uint32_t slot = s.heldSlot;
  if (slot == 0) return FlushRun();
  const bool isNew = s.heldIsNew;
  s.heldSlot = 0;
  s.heldIsNew = false;
  if (!s.heldChanged && !isNew) return FlushRun();
  s.heldChanged = false;
  bool ok = WriteBytes(SlotOffset(slot) + 2, s.held.data(), s.held.size());
  // The status word goes last: a record is live only once its fields are in the file, so a
  // kill at any moment leaves either the whole record or none.
  if (ok && isNew) ok = WriteStatus(slot, StatusLive);
  return FlushRun() && ok;
}

bool Usable(StoreToken token) noexcept {
  return token == kStoreToken && SessionOpen() && g_store.laidOut;
}

void ReleaseKeptFile() noexcept {
  StoreState& s = g_store;
  if (!s.kept) return;
  if (!Inherited() && s.unsynced) SyncNow();
  ForgetFile();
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
  if (!SessionOpen()) return false;
  std::size_t got = s.file->ReadAt(offset, dst, n);
  s.cursor = offset + got;
  return got == n;
}

// Notes that the session changed the file.
void NoteWrite(StoreState& s) noexcept {
  s.wrote = true;
  s.unsynced = true;
  if (!s.deferSync) s.syncNeeded = true;
}

namespace {
std::atomic<std::uint64_t> g_textEdits{0};
}

void NoteTextEdit() noexcept { g_textEdits.fetch_add(1, std::memory_order_relaxed); }

bool WriteBytes(std::uint64_t offset, const void* src, std::size_t n) noexcept {
  StoreState& s = g_store;
  // A read-only session writes nothing, also when the file it uses could be written.
  if (!SessionOpen() || !s.writable) return false;
  if (n == 0) return true;
  FlushHeldIfTouched(offset, n);
  errno = 0;
  if (s.file->WriteAt(offset, src, n)) {
    s.fileSize = std::max(s.fileSize, offset + n);
    s.cursor = offset + n;
    NoteWrite(s);
    return true;
  }
  NoteWriteError(s, errno);
  // A failed write may still have extended the file part of the way.
  s.fileSize = s.file->Size();
  NoteWrite(s);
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
  if (!SessionOpen() || !s.writable) return false;
  NoteTextEdit();
  FlushHeldIfTouched(size, ~std::uint64_t{0} - size);
  errno = 0;
  bool ok = s.file->Truncate(size);
  if (!ok) NoteWriteError(s, errno);
  NoteWrite(s);
  NeedSync();
  s.fileSize = s.file->Size();
  s.cursor = size;
  return ok;
}

namespace {

// How many slots ahead the status scans ask for: enough to keep several page walks and cache
// misses under way while one slot is looked at.
constexpr std::uint32_t kScanAhead = 32;

// The slots 1..n whose status words the view holds (n: the last such slot).
std::uint32_t SlotsInView() noexcept {
  const StoreState& s = g_store;
  if (s.view == nullptr || s.stride == 0) return 0;
  const std::uint64_t limit = std::min(s.viewLength, s.fileSize);
  if (limit < std::uint64_t{s.recordArea} + 2) return 0;
  const std::uint64_t n = (limit - s.recordArea - 2) / s.stride + 1;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, s.capacity));
}

// Reads the status words of slots 1..capacity into the status view, straight from the view
// where it holds them, calling each(context, slot) after each word when each is given. The
// bytes and the position left are those of reading the words one by one.
void ScanStatuses(void (*each)(void*, std::uint32_t), void* context) noexcept {
  StoreState& s = g_store;
  // A held record would be written when its slot's word is read: write it before the scan.
  if (s.heldSlot != 0) FlushHeld();
  s.status.assign(s.capacity, 0);
  const std::uint32_t inView = SlotsInView();
  std::uint32_t live = 0;
  for (std::uint32_t slot = 1; slot <= inView; ++slot) {
    const std::uint8_t* word = s.view + SlotOffset(slot);
    if (slot + kScanAhead <= inView) __builtin_prefetch(word + std::size_t{kScanAhead} * s.stride);
    const auto value = static_cast<std::uint16_t>(GetWord(word));
    s.status[slot - 1] = value;
    live += value == StatusLive;
    if (slot == s.capacity) s.cursor = SlotOffset(slot) + 2;
    if (each != nullptr) each(context, slot);
  }
  std::uint8_t w[2];
  for (std::uint32_t slot = inView + 1; slot <= s.capacity; ++slot) {
    ReadBytes(SlotOffset(slot), w, 2);
    const auto value = static_cast<std::uint16_t>(GetWord(w));
    s.status[slot - 1] = value;
    live += value == StatusLive;
    if (each != nullptr) each(context, slot);
  }
  s.liveCount = live;
  s.freeFrom = 1;
  s.statusLoaded = true;
  s.liveSlotsValid = false;
}

}  // namespace

bool LoadStatusesVisiting(void (*each)(void*, std::uint32_t), void* context) noexcept {
  StoreState& s = g_store;
  if (s.statusLoaded || !SessionOpen() || s.view == nullptr) return false;
  ScanStatuses(each, context);
  return true;
}

const std::vector<std::uint16_t>& Statuses() noexcept {
  StoreState& s = g_store;
  // Gathered records are live to whoever looks at the statuses: written first.
  if (__builtin_expect(s.runCount != 0, 0)) FlushRun();
  if (s.statusLoaded || !SessionOpen()) return s.status;
  if (s.view != nullptr || s.stride >= 65536) {
    // One word in every slot, so one or two in each page: the pages are mapped as they are
    // met (the system maps their neighbours with them), which costs less than asking for the
    // whole record area to be mapped first.
    ScanStatuses(nullptr, nullptr);
    return s.status;
  }
  s.status.assign(s.capacity, 0);
  {
    // Without a view, read whole runs of slots at once rather than one small read per slot.
    const std::uint32_t perChunk = std::max<std::uint32_t>(1, (1u << 20) / s.stride);
    std::vector<std::uint8_t> buf(std::size_t{perChunk} * s.stride);
    for (std::uint32_t first = 1; first <= s.capacity; first += perChunk) {
      std::uint32_t count = std::min(perChunk, s.capacity - first + 1);
      ReadBytes(SlotOffset(first), buf.data(), std::size_t{count} * s.stride);
      for (std::uint32_t i = 0; i < count; ++i) {
        s.status[first - 1 + i] =
            static_cast<std::uint16_t>(GetWord(&buf[std::size_t{i} * s.stride]));
      }
    }
  }
  s.liveCount = static_cast<std::uint32_t>(
      std::count(s.status.begin(), s.status.end(), std::uint16_t{StatusLive}));
  s.freeFrom = 1;
  s.statusLoaded = true;
  s.liveSlotsValid = false;
  return s.status;
}

const std::vector<std::uint32_t>& LiveSlots() noexcept {
  StoreState& s = g_store;
  const auto& st = Statuses();
  if (s.liveSlotsValid) return s.liveSlots;
  s.liveSlots.clear();
  s.liveSlots.reserve(s.liveCount);
  for (std::uint32_t slot = 1; slot <= st.size(); ++slot) {
    if (st[slot - 1] == StatusLive) s.liveSlots.push_back(slot);
  }
  s.liveSlotsValid = s.statusLoaded;
  return s.liveSlots;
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
  NoteTextEdit();
  bool ok = WriteBytes(SlotOffset(slot), w, 2);
  // Records come and go with their status words: those always reach the device at the end.
  NeedSync();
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
  if (s.heldSlot > capacity || (s.runCount != 0 && s.runFirst + s.runCount - 1 > capacity))
    FlushHeld();
  s.capacity = capacity;
  if (!s.statusLoaded) return;
  for (std::uint32_t slot = capacity + 1; slot <= s.status.size(); ++slot) {
    if (s.status[slot - 1] == StatusLive) --s.liveCount;
  }
  s.status.resize(capacity, 0);
  s.freeFrom = std::min(s.freeFrom, capacity + 1);
  s.liveSlotsValid = false;
}

bool CopyFieldBytes(std::uint32_t from, std::uint32_t to) noexcept {
  StoreState& s = g_store;
  if (to == 0 || to > s.capacity || from == 0) return false;
  std::size_t n = s.stride - 2;
  if (n == 0) return true;
  NoteTextEdit();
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

// The choice of file system is the store's, as a file it keeps between sessions must be let go
// when the choice changes.
namespace {
StoreFileSystem* g_fileSystem = nullptr;
}  // namespace

StoreFileSystem& CurrentFileSystem() noexcept {
  return g_fileSystem != nullptr ? *g_fileSystem : PosixFileSystem();
}

void SetStoreFileSystem(StoreFileSystem* fs) noexcept {
  // A file kept from a session belongs to the file system that opened it.
  ReleaseKeptFile();
  g_fileSystem = fs;
}

namespace {

// Ends the open session. The file stays open, with its view and status view, when its stamp
// can tell whether anyone changes it before the next session; otherwise it is closed for good.
void CloseOpenFile() noexcept {
  StoreState& s = S();
  if (s.file == nullptr || s.kept) return;
  if (Inherited()) {
    ForgetFile();
    return;
  }
  FlushHeld();
  if (!s.tempPath.empty()) {
    // A new store takes its place only once it is laid out and all of it is on the device.
    bool whole = s.laidOut && !s.writeFailed;
    if (whole) {
      SyncNow();
      whole = !s.writeFailed;
    }
    s.file.reset();
    if (whole) {
      errno = 0;
      if (!s.fs->Publish(s.tempPath.c_str(), s.path.c_str(), s.replaceExisting))
        NoteWriteError(s, errno);
    } else {
      s.fs->Remove(s.tempPath.c_str());
    }
    s.tempPath.clear();
    g_lastWriteError = s.writeError;
    ForgetFile();
    return;
  }
  if (s.syncNeeded || (s.unsynced && SteadyNs() - s.lastSyncNs > kDeferredSyncNs)) SyncNow();
  g_lastWriteError = s.writeError;
  bool keep = s.laidOut && !s.writeFailed;
  if (keep && (s.wrote || !s.stampTrusted)) keep = s.file->Stamp(s.stamp, s.wrote);
  if (!keep) {
    if (s.unsynced) SyncNow();
    ForgetFile();
    return;
  }
  s.file->Unlock();
  s.stampTrusted = true;
  s.kept = true;
  s.heldSlot = 0;
  s.held.clear();
  s.runCount = 0;
  s.run.clear();
}

enum class Resume : std::uint8_t { kNo, kYes, kBusy };

// Takes up the kept file again when it is the one path names and nobody changed it since.
Resume ResumeKeptFile(const char* path, bool writable) noexcept {
  StoreState& s = S();
  if (!s.kept || s.fs != &CurrentFileSystem() || s.path != path || (writable && !s.keptWritable)) {
    return Resume::kNo;
  }
  // The lock first: only then can nobody change the file between the look and the session.
  if (!s.file->Lock(writable)) return Resume::kBusy;
  FileStamp now;
  if (!s.fs->StampOf(path, now) || !(now == s.stamp)) {
    s.file->Unlock();
    return Resume::kNo;
  }
  BeginSession(writable);
  s.resumed = true;
  return Resume::kYes;
}

// The capacity to work with when the header's word and the file's length disagree. A word
// larger than the file (a cut file) counts only the whole slots the file holds, so that nothing
// is read or written past the record area the file really has. A word smaller than the file
// is taken as it is when no record lies beyond it (a new store's zero tail, say), and
// otherwise the whole slots count, up to the largest capacity, so that growth never writes
// over a record the word hides.
std::uint32_t TrustedCapacity(std::uint32_t word, std::uint32_t whole) noexcept {
  if (word >= whole) return whole;
  const std::uint32_t limit = std::min(whole, kMaxCapacity);
  std::uint8_t w[2];
  for (std::uint32_t slot = word + 1; slot <= limit; ++slot) {
    ReadBytes(SlotOffset(slot), w, 2);
    if (GetWord(w) >= StatusLive) return std::max(limit, word);
  }
  return word;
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
  if (Inherited()) ForgetFile();
  auto fail = [](OpenProblem p) {
    g_problem = p;
    return StoreToken{0};
  };
  if (path != nullptr) {
    switch (ResumeKeptFile(path, writable != 0)) {
      case Resume::kYes: g_problem = OpenProblem::None; return kStoreToken;
      case Resume::kBusy: return fail(OpenProblem::Busy);
      case Resume::kNo: break;
    }
  }
  ReleaseKeptFile();
  errno = 0;
  std::unique_ptr<StoreFile> file =
      CurrentFileSystem().Open(path, writable != 0 ? FileMode::ReadWrite : FileMode::ReadOnly);
  if (file == nullptr)
    return fail(errno == EWOULDBLOCK ? OpenProblem::Busy : OpenProblem::CannotOpen);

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
  if (!Layout(types, recordArea, positions, sizes, stride))
    return fail(OpenProblem::BadFieldPosition);
  // Every access goes through these positions; one that is not where the layout puts it would
  // make fields overlap the header or each other, so such a file is refused.
  for (std::uint32_t f = 0; f < n; ++f) {
    if (GetWord(&table[4 * f + 2]) != positions[f]) return fail(OpenProblem::BadFieldPosition);
  }

  StoreState& s = S();
  s.laidOut = true;
  s.created = false;
  s.fieldCount = n;
  s.recordArea = recordArea;
  s.stride = stride;
  s.types = std::move(types);
  s.positions = std::move(positions);
  s.sizes = std::move(sizes);
  NoteKinds(s);
  const std::uint32_t whole = static_cast<std::uint32_t>(
      std::min<std::uint64_t>((size - recordArea) / stride, 0xFFFFFFFFu));
  s.capacityWord = capacity;
  s.wholeSlots = whole;
  s.fileSize = size;
  s.file = std::move(file);
  s.view = s.file->Map(s.viewLength);
  s.capacity = TrustedCapacity(capacity, whole);
  s.statusLoaded = false;
  s.liveSlotsValid = false;
  s.stampTrusted = false;
  s.keptWritable = writable != 0;
  s.path = path;
  s.fs = &CurrentFileSystem();
  s.owner = ::getpid();
  BeginSession(writable != 0);
  g_problem = OpenProblem::None;
  return kStoreToken;
}

std::uint64_t TextEditCount() noexcept { return g_textEdits.load(std::memory_order_relaxed); }

StoreToken CreateStore(const char* path, std::uint32_t fieldCount) noexcept {
  CloseOpenFile();
  NoteTextEdit();
  if (Inherited()) ForgetFile();
  ReleaseKeptFile();
  if (fieldCount == 0 || fieldCount > kMaxFieldCount || path == nullptr || path[0] == '\0')
    return 0;
  StoreFileSystem& fs = CurrentFileSystem();
  // Whether a file is there to be replaced; one in use by another program counts.
  errno = 0;
  const bool exists = fs.Open(path, FileMode::ReadOnly) != nullptr || errno == EWOULDBLOCK;
  std::string temp = TemporaryBeside(path);
  std::unique_ptr<StoreFile> file = fs.Open(temp.c_str(), FileMode::CreateNew);
  if (file == nullptr) return 0;

  std::vector<std::uint8_t> bytes(kCreatedSize, 0);
  std::memcpy(bytes.data(), "DATA0006", 8);
  PutWord(&bytes[608], 1);
  PutWord(&bytes[674], 1);
  PutWord(&bytes[1276], 2);
  PutWord(&bytes[kFieldCountOffset], fieldCount);
  PutWord(&bytes[kCapacityOffset], kCreatedCapacity);
  PutWord(&bytes[1282], 10);
  if (!file->WriteAt(0, bytes.data(), bytes.size())) {
    g_lastWriteError = errno != 0 ? errno : -1;
    file.reset();
    fs.Remove(temp.c_str());
    return 0;
  }

  StoreState& s = S();
  s.file = std::move(file);
  s.laidOut = false;
  s.created = true;
  s.recordArea = kHeaderSize + 4 * fieldCount;
  BeginSession(true);
  NoteWrite(s);
  NeedSync();
  s.keptWritable = true;
  s.stampTrusted = false;
  s.path = path;
  s.tempPath = std::move(temp);
  s.replaceExisting = exists;
  s.fs = &fs;
  s.owner = ::getpid();
  s.capacityWord = kCreatedCapacity;
  s.wholeSlots = 0;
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
  s.liveSlotsValid = false;
  return kStoreToken;
}

std::uint32_t SetFieldType(StoreToken token, std::uint32_t field, std::uint32_t type) noexcept {
  StoreState& s = S();
  if (token != kStoreToken || !SessionOpen() || field == 0) return 0;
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
  if (token != kStoreToken || !SessionOpen() || !s.created) return 0;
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
  if (token != kStoreToken || !SessionOpen()) return 0;
  CloseOpenFile();
  return 1;
}

std::uint32_t SetHeaderWord(StoreToken token, std::uint32_t value) noexcept {
  if (token != kStoreToken || !SessionOpen()) return 0;
  std::uint8_t w[2];
  PutWord(w, value);
  WriteBytes(kHeaderWordOffset, w, 2);
  NeedSync();
  return 1;
}

std::uint32_t WriteLabel(StoreToken token, const char* buffer) noexcept {
  if (token != kStoreToken || !SessionOpen() || buffer == nullptr) return 0;
  WriteBytes(kLabelOffset, buffer, kLabelSize);
  NeedSync();
  return 1;
}

std::uint32_t ReadLabel(StoreToken token) noexcept {
  if (token != kStoreToken || !SessionOpen()) return 0;
  ReadBytes(kLabelOffset, TextBuffer.data(), kLabelSize);
  TextBuffer[kLabelSize] = '\0';
  return 1;
}

std::string ReadLabelText(StoreToken token) {
  if (token != kStoreToken || !SessionOpen()) return {};
  char label[kLabelSize + 1] = {};
  ReadBytes(kLabelOffset, label, kLabelSize);
  return std::string(label);
}

std::uint32_t AppendEmptyRecords(StoreToken token) noexcept {
  StoreState& s = S();
  if (token != kStoreToken || !SessionOpen()) return 0;
  NoteTextEdit();
  WriteZeroBytes(s.cursor, std::uint64_t{kCapacityStep} * s.stride);
  NeedSync();
  return 1;
}

std::uint32_t WriteZeros(std::uint32_t count) noexcept {
  StoreState& s = S();
  if (!SessionOpen()) return 0;
  NoteTextEdit();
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
    case OpenProblem::Busy: return "in use by another program";
  }
  return "unknown problem";
}

StoreInfo DescribeStore() noexcept {
  const StoreState& s = S();
  StoreInfo info;
  info.open = SessionOpen();
  info.writable = s.writable;
  info.fieldCount = s.fieldCount;
  info.capacity = s.capacity;
  info.recordAreaOffset = s.recordArea;
  info.stride = s.stride;
  info.fileSize = SessionOpen() ? s.file->Size() : s.fileSize;
  info.resumed = SessionOpen() && s.resumed;
  info.capacityWord = s.capacityWord;
  info.wholeSlots = s.wholeSlots;
  return info;
}

int StoreWriteError() noexcept { return SessionOpen() ? S().writeError : g_lastWriteError; }

const char* WriteErrorText(int error) noexcept {
  switch (error) {
    case 0: return "no error";
    case -1: return "a write stopped short";
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk quota exceeded";
    case EIO: return "input/output error";
    case EFBIG: return "file too large";
    case EROFS: return "read-only file system";
    case EWOULDBLOCK: return "in use by another program";
    case EEXIST: return "made meanwhile by another program";
    default: return std::strerror(error);
  }
}

std::uint32_t GatherNewRecords(StoreToken token) noexcept {
  if (!Usable(token) || !S().writable) return 0;
  S().gatherNew = true;
  return 1;
}

std::uint32_t WriteGatheredRecords(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  return FlushRun() ? 1 : 0;
}

std::uint32_t GatheredRecords(StoreToken token) noexcept {
  return Usable(token) ? S().runCount : 0;
}

std::uint32_t DeferSync(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  S().deferSync = true;
  return 1;
}

std::uint32_t FieldTypeOf(StoreToken token, std::uint32_t field) noexcept {
  if (!Usable(token) || field == 0 || field > S().fieldCount) return 0;
  return S().types[field - 1];
}

}  // namespace vantro
