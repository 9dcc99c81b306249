/*
 * Holds the prepared tunes in a deque and keeps the shared QueueCount and an optional view in step
 * with it. Append, TakeFront, RemoveAt and RemoveFirst change the entries first, then the count,
 * then tell the view, so a view that reads the queue while being told sees the new state. An
 * attempt that removes nothing returns early, without touching the count or the view.
 */
#include "selection/play_queue.h"

#include <algorithm>
#include <utility>

#include "core/app_state.h"

namespace vantro {

namespace {
PlayQueue g_queue;
}

PlayQueue& Queue() noexcept { return g_queue; }

QueueEntry MakeQueueEntry(std::uint32_t record, std::string_view path, const DetailTexts& details) {
  QueueEntry e;
  e.record = record;
  e.path = std::string(path);
  e.details = details;
  e.mediaKind = MediaTypeOf(path);
  e.columns[kColumnTitle] = details[kDetailName];
  e.columns[kColumnArtist] = details[kDetailArtist];
  e.columns[kColumnAlbum] = details[kDetailAlbum];
  e.columns[kColumnFileName] = e.path;
  // Typed with the options as they are now: a type switched off since the pick reads as audio.
  e.columns[kColumnType] = e.mediaKind < kMediaOther ? "Audio" : "Video";
  return e;
}

// The pointer leads into the deque itself, so it must not be kept across a removal.
const QueueEntry* PlayQueue::At(std::size_t row) const noexcept {
  return row < entries_.size() ? &entries_[row] : nullptr;
}

void PlayQueue::Append(QueueEntry entry) {
  entries_.push_back(std::move(entry));
  State().QueueCount += 1;
  if (view_ != nullptr) view_->Inserted(entries_.size() - 1, entries_.back());
}

bool PlayQueue::TakeFront(QueueEntry* out) {
  if (entries_.empty()) return false;
  // The entry is moved out before pop_front destroys it; with a null out it is simply dropped.
  if (out != nullptr) *out = std::move(entries_.front());
  entries_.pop_front();
  Uncount(1);
  if (view_ != nullptr) view_->Removed(0, 1);
  return true;
}

bool PlayQueue::RemoveAt(std::size_t row) {
  if (row >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(row));
  Uncount(1);
  if (view_ != nullptr) view_->Removed(row, 1);
  return true;
}

std::size_t PlayQueue::RemoveFirst(std::size_t n) {
  // Cut to the size so that the end iterator stays within the deque: 5 asked of 3 removes and
  // returns 3.
  n = std::min(n, entries_.size());
  if (n == 0) return 0;
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(n));
  Uncount(n);
  if (view_ != nullptr) view_->Removed(0, n);
  return n;
}

std::vector<std::string> PlayQueue::Paths() const {
  std::vector<std::string> paths;
  paths.reserve(entries_.size());
  for (const QueueEntry& e : entries_) paths.push_back(e.path);
  return paths;
}

void PlayQueue::Uncount(std::size_t n) noexcept {
  AppState& s = State();
  const std::uint32_t count = s.QueueCount;
  // Stops at 0, as an unsigned 2 - 3 would wrap to a huge count.
  s.QueueCount = count > n ? count - static_cast<std::uint32_t>(n) : 0;
}

}  // namespace vantro
