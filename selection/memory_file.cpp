/*
 * Turns the selection's memories into one fixed-size block of bytes and back, and moves that block
 * to and from a file. The block holds the magic, the numbers, the artist slots and a checksum of
 * all that precedes it. Encoding and decoding walk the fields in the same order with no tags
 * between them, so a change to one must be made in the other and in kWords or kFileSize. Decoding
 * checks the whole block before it writes to the shared state.
 */
#include "selection/memory_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/app_state.h"
#include "core/replace_file.h"
#include "selection/selection_state.h"

namespace vantro {

namespace {

constexpr char kMagic[8] = {'V', 'A', 'N', 'T', 'M', 'E', 'M', '1'};
// The two single words are ProbeSum and PatternPos.
constexpr std::size_t kWords = kRecentProbeCount + 1 + kHistoryCount + 1 + kBackHistorySize;
constexpr std::size_t kFileSize = sizeof kMagic + 4 * kWords + kArtistCount * kArtistSize + 4;
// Larger than any file of ours: a file this big is not read at all.
constexpr std::size_t kReadLimit = 64 * 1024;

// FNV-1a: a torn or edited file must not pass as memories.
std::uint32_t Checksum(const std::uint8_t* bytes, std::size_t size) noexcept {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

// Lowest byte first, whatever the machine's own order: 0x0102 goes out as 02 01 00 00.
void Put(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Undoes Put and moves the caller's pointer past the four bytes, so successive calls read
// successive words.
std::uint32_t Get(const std::uint8_t*& p) noexcept {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  p += 4;
  return v;
}

}  // namespace

std::vector<std::uint8_t> EncodeMemories() {
  const SelectionState& sel = Selection();
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  out.reserve(kFileSize);
  for (std::uint32_t v : sel.RecentProbes) Put(out, v);
  Put(out, sel.ProbeSum);
  for (std::uint32_t v : sel.TuneHistory) Put(out, v);
  Put(out, sel.PatternPos.load());
  for (std::uint32_t v : State().BackHistory) Put(out, v);
  for (const ArtistText& a : sel.ArtistMemory) out.insert(out.end(), a.begin(), a.end());
  // The sum is taken before Put appends it, so it does not cover itself.
  Put(out, Checksum(out.data(), out.size()));
  return out;
}

bool DecodeMemories(const std::vector<std::uint8_t>& bytes) noexcept {
  // The size is tested first, since the comparison and the fixed offsets below rely on it.
  if (bytes.size() != kFileSize || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.data()))
    return false;
  const std::uint8_t* end = bytes.data() + kFileSize - 4;
  if (Checksum(bytes.data(), kFileSize - 4) != Get(end)) return false;
  SelectionState& sel = Selection();
  const std::uint8_t* p = bytes.data() + sizeof kMagic;
  for (std::uint32_t& v : sel.RecentProbes) v = Get(p);
  sel.ProbeSum = Get(p);
  for (std::uint32_t& v : sel.TuneHistory) v = Get(p);
  sel.PatternPos = Get(p);
  for (std::uint32_t& v : State().BackHistory) v = Get(p);
  for (ArtistText& a : sel.ArtistMemory) {
    std::copy_n(p, kArtistSize, reinterpret_cast<std::uint8_t*>(a.data()));
    // Ends the text within its slot whatever the file held there.
    a[kArtistSize - 1] = '\0';
    p += kArtistSize;
  }
  return true;
}

bool SaveMemories(const std::string& path) {
  const std::vector<std::uint8_t> bytes = EncodeMemories();
  return ReplaceFile(path, bytes.data(), bytes.size());
}

bool LoadMemories(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<std::uint8_t> bytes;
  char chunk[4096];
  // The last, short chunk makes read fail but still has a count above 0, so it is kept; the next
  // read yields 0 and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > kReadLimit) return false;
  }
  return DecodeMemories(bytes);
}

}  // namespace vantro
