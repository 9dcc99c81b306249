// Bringing tunes into the program: the playlist reader and the folder scanner, in list mode
// (entries for the CandidateList of the Playlist and Directory sources) or in add mode (each
// entry becomes a tune record through AddTune), and AddTune itself.
//
// Threads: list mode runs inside the building stage, add mode inside the import job; either holds
// BusyFlag, and add mode needs the catalogue open for writing by that job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

namespace vantro {

// Where list mode puts the entries it accepts, in the order the playlist or the folder yields
// them: the CandidateList, which the selection owns. An entry is a playlist line as written, or a
// bare file name of the folder; at most 599 bytes.
class CandidateSink {
 public:
  virtual ~CandidateSink() = default;
  // Copies the entry into the next slot and counts it in SourceCount. False when the list is
  // full: the reader then stops.
  virtual bool AddCandidate(std::string_view entry) = 0;
};

enum class AddResult : std::uint8_t {
  kAdded,    // a new record
  kPresent,  // the path is already in the catalogue; nothing written
  kRefused,  // no free slot, or a path that no record can hold (empty, over 599 bytes)
};

struct ImportCounts {
  std::uint32_t added = 0;
  std::uint32_t present = 0;
  std::uint32_t unreadable = 0;  // added, but the file could not be opened: no tag texts
  std::uint32_t refused = 0;
  std::uint32_t noRoom = 0;  // of the refused: no free slot, the catalogue is full
  std::uint32_t ratedFromTags = 0;  // added with the first user's rating taken from the file
  std::uint32_t done() const noexcept { return added + present + refused; }
};

// Told after every tune, for progress displays.
class ImportObserver {
 public:
  virtual ~ImportObserver() = default;
  virtual void OnTuneDone(const ImportCounts& counts) = 0;
};

// One import into the open catalogue. It reads every live record's path once when it starts, so
// that AddTune finds a path already catalogued without searching the catalogue for each file.
// Only this run may write to the catalogue while it lives.
//
// It also mends what a writer killed half-way through a record left in older catalogues. Such a
// writer made the record live first and then wrote its fields one by one, the path first, the
// rating values and scores last, so a kill left a live record holding its path alone (or
// nothing). A live record other than slot 1's blank one whose path is empty is deleted. One that
// holds only its path (and perhaps its start point), every other field empty, does not count as
// there when the record this import writes for the path holds more (ratings, scores or tag
// texts): its tune is added again whole and the broken record deleted once the whole one is in.
// When this import would write the same record (an import value and a target value of 0 and a
// file that gives no texts), the record is whole and stays. Of two records of one path that are
// the same in every field (what a move of a record leaves when it is killed half-way), one is
// deleted.
//
// Slot 1 must hold the blank record, which the database functions pass over. When it does not
// (a catalogue cut short, or its first slot free), the run puts the blank record back before
// adding anything; when slot 1 holds a tune, the run adds nothing (SlotOneTaken).
class ImportRun {
 public:
  explicit ImportRun(StoreToken token);
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;
  // Finish.
  ~ImportRun();

  // Lets the store gather the new records and write each run of them at once (GatherNewRecords):
  // a few writes for dozens of tunes instead of two each. A kill then loses the gathered ones at
  // most; the next import adds them. Until Finish, a tune may count as added whose record a
  // failing write will lose; Finish (or a failure seen earlier) counts it as not added.
  void GatherWrites();
  // Writes what is gathered and settles the counts; Failed tells whether that write failed.
  void Finish();

  // Adds a tune record for the path unless a live record holds exactly that path: FieldPath,
  // start point 0 (or 540 for a LAME file), the texts of ReloadSongData, and for every user
  // ImportValue and TargetValue.
  AddResult AddTune(std::string_view path);

  // On (the start): a new record of a file whose tags carry a rating (one another player stored)
  // gets that rating's value for the first user instead of ImportValue. The file is only read.
  void SetTagRatings(bool on) noexcept { tagRatings_ = on; }

  const ImportCounts& counts() const noexcept { return counts_; }
  void SetObserver(ImportObserver* observer) noexcept { observer_ = observer; }

  // A write to the catalogue failed (a full disk, a full quota, the device): the run stops,
  // adds nothing more, and sets StatusPending, so that the program shows "Error Importing".
  // The tunes added before stay, whole. Error is the cause as StoreWriteError gives it.
  bool Failed() const noexcept { return error_ != 0; }
  int Error() const noexcept { return error_; }
  // Slot 1 holds a tune instead of the blank record: the run adds nothing, since that tune would
  // be passed over by the database functions and the next one would be too.
  bool SlotOneTaken() const noexcept { return slotOneTaken_; }
  // "disk full: the catalogue could not be written", the slot 1 problem, or empty.
  std::string Problem() const;

 private:
  // The catalogue's paths by hash (open addressing; slot 0 marks a free entry), each with the
  // slot that held it; a slot found not to hold its path any more (a compaction moved it)
  // makes the run read the paths again.
  struct KnownPath {
    std::uint32_t hash = 0;
    std::uint32_t slot = 0;
  };
  enum class Lookup : std::uint8_t { kAbsent, kPresent, kStale };
  void ReadPaths();
  // Adds an entry; true when another entry has the same hash.
  bool Remember(std::uint32_t hash, std::uint32_t slot);
  // The live slot other than `except` and those skip(slot) passes over that holds path, per the
  // table; 0 when none.
  template <typename Skip>
  std::uint32_t SlotOf(std::string_view path, std::uint32_t hash, std::uint32_t except,
                       const Skip& skip);
  void Forget(std::uint32_t slot);
  void Forget(std::uint32_t hash, std::uint32_t slot);
  bool SameRecord(std::uint32_t a, std::uint32_t b);
  Lookup Find(std::string_view path, std::uint32_t hash);
  bool Known(std::string_view path);
  bool Broken(std::uint32_t slot);
  bool WritesMoreThanPath(std::string_view path) const;
  void MendSlotOne();
  void NoteStoreError();
  void DeleteBrokenOf(std::string_view path, std::uint32_t hash, std::uint32_t keep);
  // Drops the gathered slots the store has written; after a failure counts those it lost.
  void SettleGathered();

  StoreToken token_;
  std::vector<KnownPath> known_;
  std::uint32_t knownCount_ = 0;
  // Whether the last Find met a broken record of its path (which does not count as there; the
  // table holds broken records too, and tells them apart only when their path is looked up).
  bool brokenMatch_ = false;
  std::vector<std::uint32_t> pathless_;  // live records without a path, found by ReadPaths
  std::vector<KnownPath> twins_;         // records whose hash another record shares
  bool gather_ = false;
  bool tagRatings_ = true;
  std::vector<std::uint32_t> gathered_;  // slots of added records perhaps not written yet
  int error_ = 0;
  bool slotOneTaken_ = false;
  ImportCounts counts_;
  ImportObserver* observer_ = nullptr;
};

// What a run says when slot 1 holds a tune instead of the blank record.
inline constexpr const char* kSlotOneTakenText =
    "slot 1 holds a tune, not the blank record: the catalogue is damaged, nothing was added";

// "disk full: the catalogue could not be written": what a failed write to the catalogue (a cause
// as StoreWriteError gives it, not 0) is told as.
std::string WriteProblemText(int error);

// AddTune of one file, for callers without a run: reads the catalogue's paths for it.
AddResult AddTune(StoreToken token, const char* path);

// Reads a playlist: every line ended by a CR, holding no "#", of three to 599 bytes, is an
// entry; LFs are ignored. List mode passes the entries whose media type is allowed; add mode adds
// every entry and stops after the byte at which AppState DialogResult becomes 1 (the progress
// dialog's button). When the file cannot be opened, or is no regular file (a device or a FIFO
// could be read for ever): sets StatusPending, returns false.
bool ReadPlaylist(const char* path, CandidateSink& list);
bool ReadPlaylist(const char* path, ImportRun& run);

// Reads the regular files (and links to them) of one folder, in byte order of their names,
// whose media type is allowed; subfolders are not entered. List mode passes bare names; add mode
// adds folder/name. When the folder cannot be read: sets StatusPending, returns false.
bool ScanDirectory(const char* folder, CandidateSink& list);
bool ScanDirectory(const char* folder, ImportRun& run);

// The kinds of the "Import" list, in its order.
enum ImportKind : std::uint32_t { kImportPlaylist = 0, kImportDirectory = 1, kImportFile = 2 };

// Adds the tunes of one chosen source to the catalogue of the run: a playlist, one folder, or a
// single file. False when the playlist or folder could not be read or a write to the catalogue
// failed (StatusPending is then set; run.Failed() tells the second), or the file was not added
// for want of a slot or a usable path.
bool ImportSource(ImportRun& run, ImportKind kind, const char* source);

}  // namespace vantro
