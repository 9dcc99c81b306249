// Field access by value and through the shared buffers, the searches, sorting and the CSV export.

#include <algorithm>
#include <clocale>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "store/store.h"
#include "store/store_internal.h"

namespace vantro {

using namespace store_detail;

namespace {

// TextBuffer carries a field plus its terminator; the one type larger than that (5000 bytes)
// is read as its first 1023 bytes and written as the buffer's 1024 followed by zeros.
constexpr std::uint32_t kTextReadLimit = kStoreTextSize - 1;
constexpr std::uint32_t kPrefetchAhead = 24;

bool ValidField(std::uint32_t field) noexcept { return field >= 1 && field <= S().fieldCount; }

bool IsText(std::uint32_t field) noexcept { return S().types[field - 1] >= 10; }

std::uint32_t TextReadSize(std::uint32_t field) noexcept {
  return std::min(S().sizes[field - 1], kTextReadLimit);
}

// The searches expect zero-terminated texts in the shared buffers; a caller that filled all
// 1024 bytes gets the first 1023.
void TerminateSearchText() noexcept { SearchText[kStoreTextSize - 1] = '\0'; }

// The field's value as text, as the searches and the export see it: numbers in decimal.
void FieldAsText(std::uint32_t slot, std::uint32_t field) noexcept {
  ReadField(kStoreToken, slot, field);
  if (!IsText(field)) NumberToText(static_cast<std::int32_t>(NumberBuffer), TextBuffer.data());
}

// Whether text (length bytes) contains pattern. Paths share long prefixes, so the first and
// last pattern bytes are tried before the whole comparison.
bool Contains(const char* text, std::size_t length, const char* pattern,
              std::size_t patternLength) noexcept {
  if (patternLength == 0 || patternLength > length) return false;
  const char first = pattern[0];
  const char last = pattern[patternLength - 1];
  for (std::size_t i = 0; i + patternLength <= length; ++i) {
    if (text[i] == first && text[i + patternLength - 1] == last &&
        std::memcmp(text + i, pattern, patternLength) == 0) {
      return true;
    }
  }
  return false;
}

// Reads n bytes of a field, from the held record when slot is held.
void ReadFieldBytes(std::uint32_t slot, std::uint32_t field, void* dst, std::size_t n) noexcept {
  if (std::uint8_t* held = HeldFields(slot)) {
    std::memcpy(dst, held + (S().positions[field - 1] - S().recordArea - 2), n);
  } else {
    ReadBytes(FieldOffset(slot, field), dst, n);
  }
}

// Writes the n bytes of a field (its whole size), into the held record when slot is held.
void WriteFieldBytes(std::uint32_t slot, std::uint32_t field, const void* src,
                     std::size_t n) noexcept {
  if (std::uint8_t* held = HeldFields(slot)) {
    std::memcpy(held + (S().positions[field - 1] - S().recordArea - 2), src, n);
    S().heldChanged = true;
  } else {
    WriteBytes(FieldOffset(slot, field), src, n);
  }
}

// A field's number or text, read as ReadField reads it, into a value the caller holds.
std::uint32_t LoadNumber(std::uint32_t slot, std::uint32_t field) noexcept {
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  const std::uint32_t size = S().sizes[field - 1];
  // Slots past the capacity lie outside the record area and read as never used.
  if (slot <= S().capacity) ReadFieldBytes(slot, field, bytes, size);
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Fills text with the field's bytes and a terminator after them.
void LoadText(std::uint32_t slot, std::uint32_t field, StoreText& text) noexcept {
  const std::uint32_t size = TextReadSize(field);
  text[0] = '\0';
  if (slot <= S().capacity) {
    ReadFieldBytes(slot, field, text.data(), size);
  } else {
    std::memset(text.data(), 0, size);
  }
  text[size] = '\0';
}

void StoreNumber(std::uint32_t slot, std::uint32_t field, std::uint32_t value) noexcept {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value & 0xFF),
                                 static_cast<std::uint8_t>((value >> 8) & 0xFF),
                                 static_cast<std::uint8_t>((value >> 16) & 0xFF),
                                 static_cast<std::uint8_t>((value >> 24) & 0xFF)};
  WriteFieldBytes(slot, field, bytes, S().sizes[field - 1]);
}

// Writes the field's size of bytes from text (the field is zero past its 1024).
void StoreTextBytes(std::uint32_t slot, std::uint32_t field, const StoreText& text) noexcept {
  const std::uint32_t size = S().sizes[field - 1];
  NoteTextEdit();
  if (size <= kStoreTextSize) {
    WriteFieldBytes(slot, field, text.data(), size);
  } else {
    // One write, so that a failure leaves the old field whole.
    std::vector<char> bytes(size, '\0');
    std::memcpy(bytes.data(), text.data(), kStoreTextSize);
    WriteFieldBytes(slot, field, bytes.data(), size);
  }
}

bool Writable(StoreToken token, std::uint32_t slot, std::uint32_t field) noexcept {
  return Usable(token) && slot != 0 && ValidField(field) && slot <= S().capacity;
}

// A text to seek as the searches take it: at most 1023 bytes, terminated at its first zero.
StoreText SeekText(std::string_view seek) noexcept {
  StoreText text{};
  const std::size_t n = std::min(seek.size(), kStoreTextSize - 1);
  std::memcpy(text.data(), seek.data(), n);
  return text;
}

// throughBuffers: each field read leaves its value in NumberBuffer or TextBuffer, as ReadField
// does, for the searches of the buffer interface.
std::uint32_t MatchAny(std::uint32_t slot, std::uint32_t length, const char* pattern,
                       bool throughBuffers) noexcept {
  StoreText text;
  for (std::uint32_t field = S().fieldCount; field >= 1; --field) {
    if (throughBuffers) {
      FieldAsText(slot, field);
      std::memcpy(text.data(), TextBuffer.data(), std::strlen(TextBuffer.data()) + 1);
    } else if (IsText(field)) {
      LoadText(slot, field, text);
    } else {
      NumberToText(static_cast<std::int32_t>(LoadNumber(slot, field)), text.data());
    }
    const std::size_t textLength = std::strlen(text.data());
    if (textLength < length) continue;
    LowerText(text.data());
    if (FindText(1, text.data(), pattern) > 0) return slot;
  }
  return 0;
}

// The searches for a pattern already folded to lower case.
std::uint32_t Forward(std::uint32_t from, const char* pattern, bool throughBuffers) noexcept {
  const std::uint32_t length = TextLength(pattern);
  if (length == 0) return 0;
  const std::uint32_t capacity = S().capacity;
  for (std::uint32_t slot = from < capacity ? from + 1 : from; slot <= capacity; ++slot) {
    if (StatusAt(slot) == StatusLive && MatchAny(slot, length, pattern, throughBuffers) == slot)
      return slot;
  }
  return 0;
}

std::uint32_t Backward(std::uint32_t from, const char* pattern, bool throughBuffers) noexcept {
  if (from <= 1) return 0;
  const std::uint32_t length = TextLength(pattern);
  if (length == 0) return 0;
  for (std::uint32_t slot = std::min(from - 1, S().capacity); slot >= 1; --slot) {
    if (StatusAt(slot) == StatusLive && MatchAny(slot, length, pattern, throughBuffers) == slot)
      return slot;
  }
  return 0;
}

// The highest live slot whose text field contains pattern; last receives the text of the lowest
// record examined, as a read of every one of them would leave it.
std::uint32_t FindIn(std::uint32_t field, const char* pattern, StoreText& last) noexcept {
  const std::size_t length = std::strlen(pattern);
  if (length == 0) return 0;
  const std::uint32_t size = TextReadSize(field);
  const auto& st = Statuses();
  std::uint32_t found = 0;
  std::uint32_t lowestSeen = 0;
  std::vector<char> local;
  for (std::uint32_t slot = static_cast<std::uint32_t>(st.size()); slot >= 1 && found == 0;
       --slot) {
    // Each record lies in its own pages: ask for a few records ahead while this one is compared.
    if (slot > kPrefetchAhead) {
      if (const std::uint8_t* ahead = ViewOf(FieldOffset(slot - kPrefetchAhead, field), size)) {
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
      }
    }
    if (st[slot - 1] != StatusLive) continue;
    lowestSeen = slot;
    const char* text = reinterpret_cast<const char*>(ViewOf(FieldOffset(slot, field), size));
    if (text == nullptr) {
      local.assign(size, '\0');
      ReadBytes(FieldOffset(slot, field), local.data(), size);
      text = local.data();
    }
    const std::size_t textLength = strnlen(text, size);
    if (Contains(text, textLength, pattern, length)) {
      found = slot;
    }
  }
  if (lowestSeen != 0) LoadText(lowestSeen, field, last);
  return found;
}
}  // namespace

std::uint32_t ReadField(StoreToken token, std::uint32_t slot, std::uint32_t field) noexcept {
  // A field number past the field table would take its type and position from record bytes.
  if (!Usable(token) || slot == 0 || !ValidField(field)) return 0;
  if (IsText(field)) {
    LoadText(slot, field, TextBuffer);
  } else {
    NumberBuffer = LoadNumber(slot, field);
  }
  return S().types[field - 1];
}

std::uint32_t WriteField(StoreToken token, std::uint32_t slot, std::uint32_t field) noexcept {
  if (!Writable(token, slot, field)) return 0;
  if (IsText(field)) {
    StoreTextBytes(slot, field, TextBuffer);
    TextBuffer[0] = '\0';
  } else {
    StoreNumber(slot, field, NumberBuffer);
    NumberBuffer = 0;
  }
  return S().types[field - 1];
}

std::uint32_t ReadNumber(StoreToken token, std::uint32_t slot, std::uint32_t field) noexcept {
  if (!Usable(token) || slot == 0 || !ValidField(field) || IsText(field)) return 0;
  return LoadNumber(slot, field);
}

std::string ReadText(StoreToken token, std::uint32_t slot, std::uint32_t field) {
  if (!Usable(token) || slot == 0 || !ValidField(field) || !IsText(field)) return {};
  StoreText text;
  LoadText(slot, field, text);
  return std::string(text.data());
}

std::uint32_t WriteNumber(StoreToken token, std::uint32_t slot, std::uint32_t field,
                          std::uint32_t value) noexcept {
  if (!Writable(token, slot, field) || IsText(field)) return 0;
  StoreNumber(slot, field, value);
  return S().types[field - 1];
}

std::uint32_t WriteText(StoreToken token, std::uint32_t slot, std::uint32_t field,
                        std::string_view text) noexcept {
  if (!Writable(token, slot, field) || !IsText(field)) return 0;
  StoreText bytes{};
  const std::size_t n = std::min(text.size(), kStoreTextSize);
  // An empty view may carry no address at all, which memcpy must not be given.
  if (n != 0) std::memcpy(bytes.data(), text.data(), n);
  StoreTextBytes(slot, field, bytes);
  return S().types[field - 1];
}

std::uint32_t BeginRecordWrite(StoreToken token, std::uint32_t slot) noexcept {
  if (!Usable(token) || slot == 0 || slot > S().capacity) return 0;
  FlushHeld();
  StoreState& s = S();
  s.held.resize(s.stride - 2);
  ReadBytes(SlotOffset(slot) + 2, s.held.data(), s.held.size());
  s.heldSlot = slot;
  s.heldChanged = false;
  return 1;
}

std::uint32_t EndRecordWrite(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  // A gathered new record goes to the file with the others, once the run is full at the latest.
  StoreState& s = S();
  if (s.heldSlot == 0 && s.runCount != 0) return s.runCount < kRunRecords || FlushRun() ? 1 : 0;
  return FlushHeld() ? 1 : 0;
}

std::uint32_t VisitLiveTexts(StoreToken token, std::uint32_t field,
                             void (*visit)(void*, std::uint32_t, const char*, std::size_t),
                             void* context) noexcept {
  if (!Usable(token) || !ValidField(field) || !IsText(field) || visit == nullptr) return 0;
  struct Walk {
    std::uint32_t field;
    std::uint32_t size;
    void (*visit)(void*, std::uint32_t, const char*, std::size_t);
    void* context;
    std::uint32_t visited = 0;
    std::vector<char> local;
    void One(std::uint32_t slot) {
      // The texts of the records a little ahead are asked for while this one is looked at: the
      // status scan brings only the line of each slot's word.
      if (const std::uint8_t* ahead = ViewAhead(slot + kPrefetchAhead)) {
        for (std::uint32_t line = 0; line < size && line < 256; line += 64)
          __builtin_prefetch(ahead + line);
      }
      if (S().status[slot - 1] != StatusLive) return;
      const char* text = nullptr;
      if (const std::uint8_t* held = HeldFields(slot)) {
        text =
            reinterpret_cast<const char*>(held + (S().positions[field - 1] - S().recordArea - 2));
      } else {
        text = reinterpret_cast<const char*>(ViewOf(FieldOffset(slot, field), size));
      }
      if (text == nullptr) {
        local.assign(size, '\0');
        ReadBytes(FieldOffset(slot, field), local.data(), size);
        text = local.data();
      }
      visit(context, slot, text, strnlen(text, size));
      ++visited;
    }
    // The field's bytes in slot's place of the view, without writing a held record; nullptr
    // when the view does not hold them.
    const std::uint8_t* ViewAhead(std::uint32_t slot) const {
      const StoreState& s = S();
      if (s.view == nullptr || slot > s.capacity) return nullptr;
      const std::uint64_t at = FieldOffset(slot, field);
      return at + size <= std::min(s.viewLength, s.fileSize) ? s.view + at : nullptr;
    }
  } walk{field, TextReadSize(field), visit, context, 0, {}};
  // A first walk over a large file reads the status words and the texts beside them together,
  // one pass over its pages rather than two.
  const auto one = [](void* w, std::uint32_t slot) { static_cast<Walk*>(w)->One(slot); };
  if (!LoadStatusesVisiting(one, &walk)) {
    const std::uint32_t slots = static_cast<std::uint32_t>(Statuses().size());
    for (std::uint32_t slot = 1; slot <= slots; ++slot) walk.One(slot);
  }
  return walk.visited;
}

std::uint32_t MatchAnyField(StoreToken token, std::uint32_t slot, std::uint32_t length) noexcept {
  if (!Usable(token) || slot == 0) return 0;
  TerminateSearchText();
  return MatchAny(slot, length, SearchText.data(), true);
}

std::uint32_t SearchForward(StoreToken token, std::uint32_t from) noexcept {
  if (!Usable(token)) return 0;
  TerminateSearchText();
  LowerText(SearchText.data());
  return Forward(from, SearchText.data(), true);
}

std::uint32_t SearchBackward(StoreToken token, std::uint32_t from) noexcept {
  if (!Usable(token) || from <= 1) return 0;
  TerminateSearchText();
  LowerText(SearchText.data());
  return Backward(from, SearchText.data(), true);
}

std::uint32_t FindInField(StoreToken token, std::uint32_t field) noexcept {
  if (!Usable(token) || !ValidField(field)) return 0;
  // A number field leaves TextBuffer alone when read, so there would be nothing to compare.
  if (!IsText(field)) return 0;
  TerminateSearchText();
  // Leave TextBuffer as a read of every examined record would: the last one's text.
  return FindIn(field, SearchText.data(), TextBuffer);
}

std::uint32_t SearchForward(StoreToken token, std::uint32_t from, std::string_view seek) noexcept {
  if (!Usable(token)) return 0;
  StoreText pattern = SeekText(seek);
  LowerText(pattern.data());
  return Forward(from, pattern.data(), false);
}

std::uint32_t SearchBackward(StoreToken token, std::uint32_t from, std::string_view seek) noexcept {
  if (!Usable(token) || from <= 1) return 0;
  StoreText pattern = SeekText(seek);
  LowerText(pattern.data());
  return Backward(from, pattern.data(), false);
}

std::uint32_t FindInField(StoreToken token, std::uint32_t field, std::string_view seek) noexcept {
  if (!Usable(token) || !ValidField(field) || !IsText(field)) return 0;
  const StoreText pattern = SeekText(seek);
  StoreText last;
  return FindIn(field, pattern.data(), last);
}

std::uint32_t SortByField(StoreToken token, std::uint32_t field) noexcept {
  if (!Usable(token)) return 0;
  if (S().capacity <= 2 || field == 0 || !ValidField(field)) return 1;
  CompactStore(token);
  const std::uint32_t scratch = AllocateRecord(token);
  if (scratch == 0) return 1;
  SetStatus(token, scratch, StatusScratch);

  // After compaction the records of status 10 or more fill slots 1..count.
  std::uint32_t count = 0;
  while (count < S().capacity && StatusAt(count + 1) >= StatusLive) ++count;
  std::vector<std::string> keys(count);
  for (std::uint32_t slot = 1; slot <= count; ++slot) {
    FieldAsText(slot, field);
    keys[slot - 1] = TextBuffer.data();
  }
  // Swapping neighbours only when the first is greater, until no pair is, ends in the stable
  // ascending order; reaching it directly saves the cubic number of swaps.
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 1u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::strcoll(keys[a - 1].c_str(), keys[b - 1].c_str()) < 0;
  });

  // Apply the permutation one cycle at a time through the scratch slot; slot i receives the
  // record now at order[i - 1].
  std::vector<bool> done(count + 1, false);
  for (std::uint32_t start = 1; start <= count; ++start) {
    if (done[start] || order[start - 1] == start) {
      done[start] = true;
      continue;
    }
    const std::uint32_t startStatus = StatusAt(start);
    if (!CopyFieldBytes(start, scratch)) return 1;
    std::uint32_t slot = start;
    while (true) {
      done[slot] = true;
      const std::uint32_t source = order[slot - 1];
      if (source == start) {
        if (!CopyFieldBytes(scratch, slot) || !WriteStatus(slot, startStatus)) return 1;
        break;
      }
      if (!CopyFieldBytes(source, slot)) return 1;
      if (StatusAt(slot) != StatusAt(source) && !WriteStatus(slot, StatusAt(source))) return 1;
      slot = source;
    }
  }
  if (S().anyText) TextBuffer[0] = '\0';
  if (S().anyNumber) NumberBuffer = 0;
  return 1;
}

std::uint32_t ExportCsv(StoreToken token) noexcept {
  if (!Usable(token)) return 0;
  ExportCsvTo(token, "Brontile.CSV");
  return 1;
}

std::uint32_t ExportCsvTo(StoreToken token, const char* path) noexcept {
  if (!Usable(token)) return 0;
  // Written beside the target and put in its place when whole, so that a link or a file placed
  // at either name is never written through and a failed export leaves the old file.
  if (path == nullptr || path[0] == '\0') return 0;
  StoreFileSystem& fs = CurrentFileSystem();
  const std::string temp = TemporaryBeside(path);
  std::unique_ptr<StoreFile> out = fs.Open(temp.c_str(), FileMode::CreateNew);
  if (out == nullptr) return 0;
  std::string chunk;
  std::uint64_t written = 0;
  bool ok = true;
  auto flush = [&] {
    if (ok && !chunk.empty()) ok = out->WriteAt(written, chunk.data(), chunk.size());
    written += chunk.size();
    chunk.clear();
  };
  const std::uint32_t capacity = S().capacity;
  for (std::uint32_t slot = 1; slot <= capacity && ok; ++slot) {
    if (StatusAt(slot) == StatusLive) {
      for (std::uint32_t field = 1; field < S().fieldCount; ++field) {
        FieldAsText(slot, field);
        chunk += '"';
        chunk += TextBuffer.data();
        chunk += "\",";
      }
    }
    chunk += '\r';
    if (chunk.size() >= (1u << 20)) flush();
  }
  flush();
  ok = ok && out->Sync();
  out.reset();
  if (!ok) {
    const int err = errno;
    fs.Remove(temp.c_str());
    errno = err;
    return 0;
  }
  return fs.Publish(temp.c_str(), path, true) ? 1 : 0;
}

}  // namespace vantro
