/*
 * Keeps the paths end to end in one string, with an entry per path giving its slot, place and
 * byte-pair filter. Refresh fills them from the open store and stamps the copy with the file's
 * identity and the edit count; Current compares that stamp with a new one, and Find scans the
 * entries.
 */
#include "playback/path_index.h"

#include <sys/stat.h>

#include <cstring>

#include "catalogue/tune_schema.h"

namespace vantro {

namespace {

// Sets one of 256 bits per neighbouring pair. "ab" gives 97 * 31 + 98 = 3105, low byte 33, so bit
// 33 of pairs[0]. A single byte has no pair and sets nothing.
void AddPairs(std::string_view text, std::uint64_t (&pairs)[4]) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    const std::uint32_t h =
        (static_cast<std::uint8_t>(text[i - 1]) * 31u + static_cast<std::uint8_t>(text[i])) & 0xFF;
    pairs[h >> 6] |= std::uint64_t{1} << (h & 63);
  }
}

}  // namespace

bool PathIndex::StampOf(const char* cataloguePath, Stamp& out) {
  if (cataloguePath == nullptr) return false;
  struct stat st {};
  if (::stat(cataloguePath, &st) != 0) return false;
  out.path = cataloguePath;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.edits = TextEditCount();
  return true;
}

bool PathIndex::Current(const char* cataloguePath) const {
  if (!valid_) return false;
  Stamp now;
  return StampOf(cataloguePath, now) && now == stamp_;
}

void PathIndex::Clear() {
  valid_ = false;
  entries_.clear();
  texts_.clear();
}

void PathIndex::Refresh(StoreToken token, const char* cataloguePath) {
  if (Current(cataloguePath)) return;
  // Cleared first, so that an early return below leaves an invalid, empty copy and not an outdated
  // one.
  Clear();
  Stamp stamp;
  if (!StampOf(cataloguePath, stamp)) return;
  const StoreInfo info = DescribeStore();
  if (!info.open || FieldTypeOf(token, FieldPath) < kTypeText4) return;
  // Going down from the highest slot lets Find return its first match as the highest one.
  for (std::uint32_t slot = info.capacity; slot >= 1; --slot) {
    if (GetStatus(token, slot) != StatusLive) continue;
    const std::string text = ReadText(token, slot, FieldPath);
    if (text.empty()) continue;
    Entry e;
    e.slot = slot;
    e.offset = static_cast<std::uint32_t>(texts_.size());
    e.length = static_cast<std::uint32_t>(text.size());
    AddPairs(text, e.pairs);
    texts_.append(text);
    entries_.push_back(e);
  }
  // Reading changed nothing, but take the count after it in case the store counts reads later.
  stamp.edits = TextEditCount();
  stamp_ = stamp;
  valid_ = true;
}

std::uint32_t PathIndex::Find(std::string_view text) const {
  if (!valid_ || text.empty()) return 0;
  std::uint64_t want[4] = {};
  AddPairs(text, want);
  for (const Entry& e : entries_) {
    if (e.length < text.size()) continue;
    // A path containing the text has all of the text's bits, so a missing bit rules it out.
    // Different pairs can share a bit, so a pass still needs the real search below.
    if ((e.pairs[0] & want[0]) != want[0] || (e.pairs[1] & want[1]) != want[1] ||
        (e.pairs[2] & want[2]) != want[2] || (e.pairs[3] & want[3]) != want[3])
      continue;
    const std::string_view path(texts_.data() + e.offset, e.length);
    if (path.find(text) != std::string_view::npos) return e.slot;
  }
  return 0;
}

}  // namespace vantro
