#include "catalogue/id3v2.h"

#include <algorithm>
#include <cstring>

namespace vantro {

namespace {

constexpr std::uint64_t kHeaderSize = 10;

std::uint32_t Synchsafe(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 21) | (std::uint32_t{p[1]} << 14) | (std::uint32_t{p[2]} << 7) |
         p[3];
}
std::uint32_t BigEndian(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}
bool IsSynchsafe(const std::uint8_t* p) { return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0; }

// Undoes unsynchronisation in place: every 0xFF 0x00 pair loses its 0x00.
void Resync(std::vector<std::uint8_t>& bytes) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[out++] = bytes[i];
    if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00) ++i;
  }
  bytes.resize(out);
}

bool IsFrameIdChar(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The later names of the 2.2 frames the program reads.
constexpr std::pair<std::string_view, std::string_view> kV22Names[] = {
    {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"},
    {"COM", "COMM"}, {"TXX", "TXXX"}, {"POP", "POPM"}, {"PIC", "APIC"},
};

}  // namespace

Id3v2Frames::Id3v2Frames(MediaFile& file) : file_(file) {
  const std::uint8_t* h = file.Head();
  if (file.HeadSize() < kHeaderSize || std::memcmp(h, "ID3", 3) != 0) return;
  major_ = h[3];
  const std::uint8_t flags = h[5];
  if (major_ < 2 || major_ > 4 || h[4] == 0xFF || !IsSynchsafe(h + 6)) return;
  valid_ = true;
  size_ = Synchsafe(h + 6);
  // 2.2 compression has no defined method: such a tag is a tag whose frames cannot be read.
  if (major_ == 2 && (flags & 0x40)) {
    done_ = true;
    return;
  }
  tagUnsync_ = (flags & 0x80) != 0;
  if (tagUnsync_ && major_ < 4) {
    bytes_.resize(std::min<std::size_t>(size_, kMaxUnsyncTag));
    bytes_.resize(file.ReadAt(kHeaderSize, bytes_.data(), bytes_.size()));
    Resync(bytes_);
    decoded_ = true;
    size_ = static_cast<std::uint32_t>(bytes_.size());
  }
  if (major_ > 2 && (flags & 0x40)) {
    // Some taggers set the flag and write no extended header: what would be its size is then
    // the first frame's identifier, a header that does not fit the tag, and the frames start
    // right after the tag header.
    std::uint8_t ext[4];
    if (!Read(0, ext, 4)) {
      done_ = true;
      return;
    }
    if (major_ == 3) {
      const std::uint32_t extSize = BigEndian(ext, 4);  // not counting its own four bytes
      if (extSize <= size_ - 4) pos_ = 4 + extSize;
    } else if (IsSynchsafe(ext)) {
      const std::uint32_t extSize = Synchsafe(ext);  // counting itself
      if (extSize >= 6 && extSize <= size_) pos_ = extSize;
    }
  }
}

bool Id3v2Frames::Read(std::uint32_t offset, std::uint8_t* dst, std::size_t n) {
  if (offset > size_ || n > size_ - offset) return false;
  if (decoded_) {
    std::memcpy(dst, bytes_.data() + offset, n);
    return true;
  }
  return file_.ReadAt(kHeaderSize + offset, dst, n) == n;
}

// True when a frame that ends at offset is followed by what may follow a frame: the end of the
// tag, padding, or the identifier of another frame.
bool Id3v2Frames::EndsWell(std::uint32_t offset) {
  if (offset > size_) return false;
  if (offset == size_) return true;
  std::uint8_t next[4];
  const std::size_t n = std::min<std::size_t>(4, size_ - offset);
  if (!Read(offset, next, n)) return false;
  if (next[0] == 0) return true;
  return n == 4 && std::all_of(next, next + 4, IsFrameIdChar);
}

// A v2.4 frame size. Some encoders write plain 32-bit sizes in v2.4 tags, as v2.3 has them;
// where the two readings differ, the synchsafe one is kept when the frame it gives ends well,
// else the plain one when that does. The choice is made for each frame, since such tags are
// not always consistent.
std::uint32_t Id3v2Frames::FrameSizeV24(const std::uint8_t* sizeBytes, std::uint32_t start) {
  const std::uint32_t plain = BigEndian(sizeBytes, 4);
  if (!IsSynchsafe(sizeBytes)) return plain;  // no synchsafe reading exists
  const std::uint32_t safe = Synchsafe(sizeBytes);
  if (safe == plain || (safe <= size_ - start && EndsWell(start + safe))) return safe;
  if (plain <= size_ - start && EndsWell(start + plain)) return plain;
  return safe;
}

bool Id3v2Frames::Next(Id3Frame& frame) {
  if (!valid_ || done_) return false;
  const bool v22 = major_ == 2;
  const std::size_t headerSize = v22 ? 6 : 10;
  const std::size_t idSize = v22 ? 3 : 4;
  std::uint8_t fh[10];
  done_ = true;  // until this frame proves whole
  if (!Read(pos_, fh, headerSize)) return false;
  if (fh[0] == 0) return false;  // padding
  if (!std::all_of(fh, fh + idSize, IsFrameIdChar)) return false;
  const std::uint32_t start = pos_ + static_cast<std::uint32_t>(headerSize);
  std::uint32_t size;
  if (v22) {
    size = BigEndian(fh + 3, 3);
  } else if (major_ == 3) {
    size = BigEndian(fh + 4, 4);
  } else {
    size = FrameSizeV24(fh + 4, start);
  }
  if (size > size_ - start) return false;  // runs past the tag

  frame = Id3Frame{};
  const std::string_view raw(reinterpret_cast<const char*>(fh), idSize);
  std::string_view name = raw;
  if (v22) {
    for (const auto& [old, later] : kV22Names) {
      if (old == raw) name = later;
    }
  }
  name.copy(frame.idText, name.size());

  std::uint32_t skip = 0;
  bool readable = true;
  frameUnsync_ = false;
  if (major_ == 3) {
    const std::uint8_t format = fh[9];
    readable = (format & 0xC0) == 0;  // neither compressed nor encrypted
    if (format & 0x20) skip += 1;     // group identifier
  } else if (major_ == 4) {
    const std::uint8_t format = fh[9];
    readable = (format & 0x0C) == 0;
    if (format & 0x40) skip += 1;  // group identifier
    if (format & 0x01) skip += 4;  // data length indicator
    frameUnsync_ = tagUnsync_ || (format & 0x02) != 0;
  }
  readable_ = readable && skip < size;
  contentStart_ = start + skip;
  contentSize_ = readable_ ? size - skip : 0;
  frame.size = contentSize_;
  frame.readable = readable_;
  pos_ = start + size;
  done_ = false;
  return true;
}

bool Id3v2Frames::Content(std::size_t max, std::vector<std::uint8_t>& out) {
  if (!readable_) return false;
  out.resize(std::min<std::size_t>(contentSize_, max));
  if (!Read(contentStart_, out.data(), out.size())) {
    out.clear();
    return false;
  }
  if (frameUnsync_) Resync(out);
  return true;
}

}  // namespace vantro
