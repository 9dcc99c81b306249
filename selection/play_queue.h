// The PlayQueue: the tunes the selection prepared, in the order they will play. Each entry
// carries what the selection already knows of its tune (the catalogue record or list index, the
// path, the texts) so that the tune start need not look for them again. A view, which the window
// implements with its list, is told of every change and draws the five columns.
//
// User-interface thread only; the stages hand their entries over through the SelectionPort.
// Changed only by whoever holds BusyFlag (the post stage through its port, the tune start, the
// queue commands), which keeps QueueCount equal to the entries wherever it is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/tags.h"

namespace vantro {

// The queue list's columns, in their order on screen.
enum QueueColumn : std::size_t {
  kColumnTitle = 0,
  kColumnArtist,
  kColumnAlbum,
  kColumnFileName,
  kColumnType,
  kQueueColumns,
};

// The texts of a tune as the selection read them, by DetailSlot.
using DetailTexts = std::array<std::string, kDetailCount>;

struct QueueEntry {
  // DataBase mode: the record's slot in the catalogue (0: none). Playlist and Directory mode:
  // the index of the tune in the CandidateList it was drawn from.
  std::uint32_t record = 0;
  std::string path;
  DetailTexts details;                             // "No Data" where nothing was read
  std::uint32_t mediaKind = kMediaNone;            // MediaTypeOf the path when it was posted
  std::array<std::string, kQueueColumns> columns;  // what the queue list shows
};

// An entry of a path with its texts: the columns follow from the details and the media type.
QueueEntry MakeQueueEntry(std::uint32_t record, std::string_view path, const DetailTexts& details);

// Told of every change, on the thread that made it.
class QueueView {
 public:
  virtual ~QueueView() = default;
  // The entry now at row (rows from there on moved down by one).
  virtual void Inserted(std::size_t row, const QueueEntry& entry) = 0;
  // count rows from first are gone.
  virtual void Removed(std::size_t first, std::size_t count) = 0;
};

class PlayQueue {
 public:
  // nullptr: nothing is drawn. The view is not told of the entries already held.
  void SetView(QueueView* view) noexcept { view_ = view; }

  std::size_t Size() const noexcept { return entries_.size(); }
  bool Empty() const noexcept { return entries_.empty(); }
  // nullptr past the end.
  const QueueEntry* At(std::size_t row) const noexcept;

  // Appends the entry and counts it in QueueCount.
  void Append(QueueEntry entry);
  // The first entry, taken off the queue; false (and *out untouched) when it is empty.
  bool TakeFront(QueueEntry* out);
  // Removes the entry at row; false when there is none.
  bool RemoveAt(std::size_t row);
  // Removes the first n entries (no more than it holds); how many went.
  std::size_t RemoveFirst(std::size_t n);
  void Clear() { RemoveFirst(entries_.size()); }

  // The paths in queue order (Save As Playlist).
  std::vector<std::string> Paths() const;

  // Drops every entry without telling the view or QueueCount (tests, a fresh start).
  void Reset() noexcept { entries_.clear(); }

 private:
  void Uncount(std::size_t n) noexcept;

  std::deque<QueueEntry> entries_;
  QueueView* view_ = nullptr;
};

// The program's one PlayQueue.
PlayQueue& Queue() noexcept;

}  // namespace vantro
