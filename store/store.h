// The Tessidex record store: one file of fixed-size records with typed fields, open at most once
// in the whole process.
//
// Every store operation takes the StoreToken that OpenStore or CreateStore returned (1); given
// any other value it does nothing and returns 0, and the navigation operations return their
// "from" argument. Slots and fields are numbered from 1; 0 means none. Field values come and go
// as values (ReadNumber, ReadText, WriteNumber, WriteText; the searches take the text they seek).
// Underneath, and for the store's own tests, they travel through the process-wide NumberBuffer
// and TextBuffer, and the searches look for SearchText; nothing outside the store names those.
//
// Threads: the store and its buffers are process-wide and not safe for concurrent use. Only the
// thread that holds AppState::BusyFlag may call a store operation or touch the buffers, from
// OpenStore to CloseStore; the flag's acquire/release orders the hand-over between threads.
//
// File layout (little-endian, 16-bit header words):
//   0 "DATA0006" | 8 label (300) | 308 reserved (300) | 608 header word | 610 reserved (64)
//   674 word 1 | 676 reserved (600) | 1276 word 2 | 1278 field count | 1280 capacity
//   1282 word 10 | 1284 reserved (64) | 1348 three words 0 | 1354 field table, 4 bytes a field
//   (type code, absolute position of the field in slot 1) | record area: capacity slots of
//   stride = 2 + sum of field sizes, each a 2-byte status followed by the fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantro {

using StoreToken = std::uint32_t;
inline constexpr StoreToken kStoreToken = 1;

inline constexpr std::uint32_t kHeaderSize = 1354;  // the field table starts here
inline constexpr std::uint32_t kLabelOffset = 8;
inline constexpr std::uint32_t kLabelSize = 300;
inline constexpr std::uint32_t kHeaderWordOffset = 608;
inline constexpr std::uint32_t kFieldCountOffset = 1278;
inline constexpr std::uint32_t kCapacityOffset = 1280;
inline constexpr std::uint32_t kCapacityStep = 10;
inline constexpr std::uint32_t kMinShrinkCapacity = 50;
// The largest multiple of 10 that the 16-bit capacity word holds.
inline constexpr std::uint32_t kMaxCapacity = 65530;

// FieldType codes. Below 10 numbers, 10 and above texts.
enum FieldType : std::uint32_t {
  kTypeNumber1 = 0,
  kTypeNumber2 = 1,
  kTypeNumber4 = 2,
  kTypeText4 = 10,
  kTypeText16 = 11,
  kTypeText64 = 12,
  kTypeText300 = 13,
  kTypeText1000 = 14,
  kTypeText5000 = 15,
};

// RecordStatus, the 2-byte word at the start of each slot.
enum RecordStatus : std::uint32_t {
  StatusEmpty = 0,
  StatusDeleted = 5,
  StatusScratch = 9,
  StatusLive = 10,
};

// The shared value buffers.
inline constexpr std::size_t kStoreTextSize = 1024;
using StoreText = std::array<char, kStoreTextSize>;
extern std::uint32_t NumberBuffer;  // value of a number field
extern StoreText TextBuffer;        // zero-terminated text of a text field
extern StoreText SearchText;        // what SearchForward, SearchBackward and FindInField seek

// ---- Record file and open store ----

// Opens an existing record file (writable 0: read only). Closes an open one first. Returns 1, or
// 0 when the file cannot be opened or is not a usable record file (see LastOpenProblem). A
// writable store excludes every other program's store of the file, a read-only one only their
// writable ones, until CloseStore; an open that meets such a store fails at once (Busy), so
// that the caller can try again later without waiting.
StoreToken OpenStore(const char* path, std::uint32_t writable) noexcept;
// Creates (replaces) a file with the 6354-byte header and room for n fields; 1, or 0. Then call
// SetFieldType for every field and LayoutStore. The new store is written under a temporary name
// beside path and takes path's place at CloseStore, laid out and synced, so that a kill leaves
// either the old file or the whole new one; StoreWriteError tells when it could not.
StoreToken CreateStore(const char* path, std::uint32_t fieldCount) noexcept;
std::uint32_t SetFieldType(StoreToken token, std::uint32_t field, std::uint32_t type) noexcept;
// Writes the field positions and ten empty slots; the store is usable afterwards.
std::uint32_t LayoutStore(StoreToken token) noexcept;
// 1 when a file was open and is closed now; 0 otherwise. Writes that create, delete or move
// records, resize the file or change its header reach the device before it returns, and so do
// all other writes unless DeferSync was called. The process may keep the file open afterwards
// (with its view and the status words read so far) so that the next OpenStore of the same path
// finds them ready; it does so only while the file's identity, length and modification time
// show that nobody else changed it, and otherwise reads it afresh.
std::uint32_t CloseStore(StoreToken token) noexcept;
// The field writes of this session need not reach the device when it closes: they go there with
// the next session that syncs, when the file is closed for good (another file opened, the
// process ending), or at the latest some seconds later. A kill loses none of them; a power cut
// may lose the last of them. For the selection's score and play-count writes. 1, or 0.
std::uint32_t DeferSync(StoreToken token) noexcept;
// Writes the low 16 bits of value at offset 608.
std::uint32_t SetHeaderWord(StoreToken token, std::uint32_t value) noexcept;
// Writes the 300 bytes of buffer at offset 8.
std::uint32_t WriteLabel(StoreToken token, const char* buffer) noexcept;
// Reads the 300 label bytes into TextBuffer (terminated after them).
std::uint32_t ReadLabel(StoreToken token) noexcept;
// Size in bytes of a field type; 0 for codes without a size (3 to 9, above 15).
std::uint32_t FieldSize(std::uint32_t type) noexcept;
// Writes 10 × stride zero bytes at the current file position.
std::uint32_t AppendEmptyRecords(StoreToken token) noexcept;
// Writes count zero bytes at the current file position of the open file.
std::uint32_t WriteZeros(std::uint32_t count) noexcept;

// Why the first write, truncation or sync of the open session failed, or, once it is closed, of
// the last session (its final sync, and a new store's taking its place, included): an errno
// value (ENOSPC a full disk, EDQUOT a full quota, EIO the device, EWOULDBLOCK a file to be
// replaced that another program uses, EEXIST a file another program made meanwhile), -1 for a
// write that stopped short without a cause, 0 when all of it arrived.
int StoreWriteError() noexcept;
// A short English name of such a cause: "disk full", "disk quota exceeded", ...
const char* WriteErrorText(int error) noexcept;

// Why the last OpenStore returned 0.
enum class OpenProblem : std::uint8_t {
  None,
  CannotOpen,        // missing, unreadable or not permitted
  ShortHeader,       // shorter than the 1354-byte header or its field table
  NoFields,          // field count 0
  BadFieldType,      // a field type code without a size
  BadFieldPosition,  // a field position that is not where the layout puts it
  Busy,              // another program holds its lock: written by one, or read while this writes
};
OpenProblem LastOpenProblem() noexcept;
// A short English description of a problem, for tools.
const char* OpenProblemText(OpenProblem problem) noexcept;

// What the open store looks like, for tools and tests.
struct StoreInfo {
  bool open = false;
  bool writable = false;
  std::uint32_t fieldCount = 0;
  std::uint32_t capacity = 0;
  std::uint32_t recordAreaOffset = 0;
  std::uint32_t stride = 0;
  std::uint64_t fileSize = 0;
  bool resumed = false;            // this session took up the file kept from the one before
  std::uint32_t capacityWord = 0;  // the header's capacity word at the open
  std::uint32_t wholeSlots = 0;    // whole slots the file held at the open (capacity may differ
                                   // from both when they disagree)
};
StoreInfo DescribeStore() noexcept;
// Type code of a field of the open store (read from the field table); 0 when out of range.
std::uint32_t FieldTypeOf(StoreToken token, std::uint32_t field) noexcept;

// ---- Record slots ----

std::uint32_t SetStatus(StoreToken token, std::uint32_t slot, std::uint32_t value) noexcept;
std::uint32_t GetStatus(StoreToken token, std::uint32_t slot) noexcept;
std::uint32_t DeleteRecord(StoreToken token, std::uint32_t slot) noexcept;
// Slot of a new live record with all fields zero, or 0 when no slot is free. Keeps NumberBuffer
// and TextBuffer as they were.
std::uint32_t AllocateRecord(StoreToken token) noexcept;
// AllocateRecord for a record whose fields are written at once: the slot's fields are gathered
// in memory, all zero, as after BeginRecordWrite, and EndRecordWrite writes them and then makes
// the record live, so that the file never holds a live record that is not whole. 0 when no slot
// is free.
std::uint32_t BeginNewRecord(StoreToken token) noexcept;
// For the rest of the session, new records of BeginNewRecord that follow each other in adjacent
// slots are gathered in memory after EndRecordWrite, up to a few dozen, and reach the file
// together: all their fields in one write, then all their status words, so that a kill still
// leaves each record whole or absent (and loses at most the gathered ones). Whatever else looks
// at their slots or at any status, and CloseStore, writes them first, so every result is the
// one of writing each record at its EndRecordWrite. Once a write of the session failed,
// BeginNewRecord gives no slot. 1, or 0 for a store that cannot be written.
std::uint32_t GatherNewRecords(StoreToken token) noexcept;
// Writes the gathered records now; 1, or 0 when that failed (the status words then tell which
// of them are live: those whose write did not arrive are lost).
std::uint32_t WriteGatheredRecords(StoreToken token) noexcept;
// How many new records are gathered and not written yet.
std::uint32_t GatheredRecords(StoreToken token) noexcept;
// Grows at a fill above 80 %, or compacts and shrinks at a fill below 70 % (capacity above 50).
std::uint32_t MaintainCapacity(StoreToken token) noexcept;
std::uint32_t GrowStore(StoreToken token) noexcept;
std::uint32_t CompactStore(StoreToken token) noexcept;
std::uint32_t ShrinkStore(StoreToken token) noexcept;
std::uint32_t CountLive(StoreToken token) noexcept;
std::uint32_t LastLive(StoreToken token) noexcept;
// First live record after slot 1, or 1 when there is none.
std::uint32_t FirstRecord(StoreToken token) noexcept;
std::uint32_t NextWithStatus(StoreToken token, std::uint32_t value, std::uint32_t from) noexcept;
std::uint32_t NextLive(StoreToken token, std::uint32_t from) noexcept;
std::uint32_t PreviousLive(StoreToken token, std::uint32_t from) noexcept;
std::uint32_t CountLiveUpTo(StoreToken token, std::uint32_t n) noexcept;
std::uint32_t NthLive(StoreToken token, std::uint32_t n) noexcept;
// Copies every field (not the status) of one slot onto another.
std::uint32_t CopyRecord(StoreToken token, std::uint32_t fromSlot, std::uint32_t toSlot) noexcept;

// Counts, for this process, every change that can alter what a text search finds: a text field
// written, a status written, a record copied, a file created or cut. Number fields written do
// not count. Lets a cache of the texts of a catalogue tell whether it is still true.
std::uint64_t TextEditCount() noexcept;

// ---- Field access and searches ----

// The field's type code with the value in NumberBuffer or TextBuffer; 0 for slot or field 0.
std::uint32_t ReadField(StoreToken token, std::uint32_t slot, std::uint32_t field) noexcept;
// Stores NumberBuffer or TextBuffer into the field and empties that buffer; the type code.
std::uint32_t WriteField(StoreToken token, std::uint32_t slot, std::uint32_t field) noexcept;
// Gathers the field writes of one record in memory, so that they reach the file as one write
// instead of one each: WriteField and ReadField of that slot use the gathered bytes until
// EndRecordWrite writes them. Anything else that touches the slot, another BeginRecordWrite and
// CloseStore write them first, so every result is the one of writing each field at once.
// 1, or 0 for a slot outside the capacity.
std::uint32_t BeginRecordWrite(StoreToken token, std::uint32_t slot) noexcept;
// Writes the gathered fields (and makes a new record live) and ends the gathering; 1, or 0 when
// that failed.
std::uint32_t EndRecordWrite(StoreToken token) noexcept;
// Calls visit(context, slot, text, length) for every live slot, in order, with the text of one
// text field (its bytes up to the terminator, at most the field's size), read in place rather
// than through TextBuffer; the text is valid during the call only, which must not change the
// store. The number of slots visited; 0 for a number field.
std::uint32_t VisitLiveTexts(StoreToken token, std::uint32_t field,
                             void (*visit)(void* context, std::uint32_t slot, const char* text,
                                           std::size_t length),
                             void* context) noexcept;
// First live slot after from with SearchText (folded to lower case) in any field, or 0.
std::uint32_t SearchForward(StoreToken token, std::uint32_t from) noexcept;
// Last live slot before from with SearchText in any field, or 0.
std::uint32_t SearchBackward(StoreToken token, std::uint32_t from) noexcept;
// The slot when one of its fields, folded, contains SearchText and is longer than it; else 0.
std::uint32_t MatchAnyField(StoreToken token, std::uint32_t slot, std::uint32_t length) noexcept;
// Highest live slot whose text field contains SearchText exactly (case matters), or 0.
std::uint32_t FindInField(StoreToken token, std::uint32_t field) noexcept;

// ---- Field access by value ----
// The same reads, writes and searches as above, over the same file operations in the same order;
// the buffers are the store's own business.

// The value of a number field; 0 for a text field, slot or field 0, or a store not open.
std::uint32_t ReadNumber(StoreToken token, std::uint32_t slot, std::uint32_t field) noexcept;
// The text of a text field up to its terminator (at most 1023 bytes); empty for a number field,
// slot or field 0, or a store not open.
std::string ReadText(StoreToken token, std::uint32_t slot, std::uint32_t field);
// Writes value into a number field (its low bytes, as many as the field holds); the type code,
// or 0 when nothing was written (a text field among them).
std::uint32_t WriteNumber(StoreToken token, std::uint32_t slot, std::uint32_t field,
                          std::uint32_t value) noexcept;
// Writes text into a text field: its first bytes, as many as the field holds (at most 1024, up to
// a zero byte in it), the rest of the field zero; the type code, or 0 when nothing was written (a
// number field among them). A text that fills the field is stored without a terminator.
std::uint32_t WriteText(StoreToken token, std::uint32_t slot, std::uint32_t field,
                        std::string_view text) noexcept;
// The 300 label bytes up to the first zero byte; empty when no store is open.
std::string ReadLabelText(StoreToken token);
// SearchForward, SearchBackward and FindInField for seek (its first 1023 bytes, up to a zero
// byte in it).
std::uint32_t SearchForward(StoreToken token, std::uint32_t from, std::string_view seek) noexcept;
std::uint32_t SearchBackward(StoreToken token, std::uint32_t from, std::string_view seek) noexcept;
std::uint32_t FindInField(StoreToken token, std::uint32_t field, std::string_view seek) noexcept;

// Reorders the live records ascending by the field's text in the user's locale.
std::uint32_t SortByField(StoreToken token, std::uint32_t field) noexcept;
// Writes every slot to "Brontile.CSV" in the current directory; 1.
std::uint32_t ExportCsv(StoreToken token) noexcept;
// The same export into the file at path; 1, or 0 when that file cannot be created or written.
std::uint32_t ExportCsvTo(StoreToken token, const char* path) noexcept;

// ---- Text operations (zero-terminated single-byte texts) ----

// Decimal text of a signed value; destination holds at least 12 bytes.
void NumberToText(std::int32_t value, char* destination) noexcept;
std::int32_t TextToNumber(const char* text) noexcept;
// 1-based position of pattern in text at or after start; 0 not found; -1 pattern not shorter
// than text; -2 start out of range.
std::int32_t FindText(std::int32_t start, const char* text, const char* pattern) noexcept;
void LowerText(char* text) noexcept;
void ReverseText(const char* source, char* destination) noexcept;
// Copies exactly n + 1 bytes; adds no terminator.
void CopyBytes(const char* source, char* destination, std::uint32_t n) noexcept;
// The last n characters of source (all of it when n exceeds its length), terminated.
void RightText(const char* source, char* destination, std::uint32_t n) noexcept;
// At most n characters of source from offset start (0-based), terminated; destination holds
// n + 1 bytes.
void MidText(const char* source, char* destination, std::uint32_t start, std::uint32_t n) noexcept;
std::uint32_t TextLength(const char* text) noexcept;
void ClearBytes(void* destination, std::uint32_t n) noexcept;

}  // namespace vantro
