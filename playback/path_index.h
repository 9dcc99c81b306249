// The paths (field 1) of the catalogue's live records held in memory, so that finding a tune by
// its path answers at once instead of reading every record of the catalogue.
//
// The copy answers exactly as FindInField on field 1 does: the highest live slot whose path
// contains the text. It counts as true while the catalogue file is the same file of the same
// size and no text search result in this process can have changed (the store's TextEditCount);
// otherwise the next use with the catalogue open reads it again.
//
// User-interface thread only (the tune start), under BusyFlag whenever the store is touched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

namespace vantro {

class PathIndex {
 public:
  // True when the copy made of the catalogue at cataloguePath is still true; then Find needs no
  // open catalogue.
  bool Current(const char* cataloguePath) const;
  // With that catalogue open (token), makes the copy true, reading it again when it is not.
  void Refresh(StoreToken token, const char* cataloguePath);
  // The highest live slot whose path contains text (an empty text finds nothing), or 0. Only
  // meaningful while Current.
  std::uint32_t Find(std::string_view text) const;
  void Clear();
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint32_t slot = 0;
    std::uint32_t offset = 0;  // into texts_
    std::uint32_t length = 0;
    std::uint64_t pairs[4] = {};  // which byte pairs the path holds, hashed to 256 bits
  };
  struct Stamp {
    std::string path;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::uint64_t edits = 0;
    bool operator==(const Stamp&) const = default;
  };
  static bool StampOf(const char* cataloguePath, Stamp& out);

  bool valid_ = false;
  Stamp stamp_;
  std::vector<Entry> entries_;  // highest slot first
  std::string texts_;
};

}  // namespace vantro
