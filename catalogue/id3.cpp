#include "catalogue/id3.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "catalogue/text_codec.h"

namespace vantro {

namespace {

constexpr std::size_t kV1Size = 128;
constexpr std::size_t kMarkerScan = 5000;
// Of a kept frame only this much is read: enough for 599 characters in any encoding, after a
// comment's description and with unsynchronisation undone.
constexpr std::size_t kMaxFrameRead = 8192;
// A tag unsynchronised as a whole (2.2, 2.3) must be decoded before its frames can be walked;
// frames beyond this much of it are not read.
constexpr std::size_t kMaxUnsyncTag = 1u << 20;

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

// The tag's bytes after its 10-byte header: read from the file, or from a decoded copy.
class TagBody {
 public:
  TagBody(MediaFile& file, std::uint32_t size) : file_(file), size_(size) {}
  void Decode(std::vector<std::uint8_t> bytes) {
    decoded_ = std::move(bytes);
    useDecoded_ = true;
    size_ = static_cast<std::uint32_t>(decoded_.size());
  }
  std::uint32_t size() const { return size_; }
  // Copies exactly n bytes at offset, or returns false.
  bool Read(std::uint32_t offset, std::uint8_t* dst, std::size_t n) {
    if (offset > size_ || n > size_ - offset) return false;
    if (useDecoded_) {
      std::memcpy(dst, decoded_.data() + offset, n);
      return true;
    }
    return file_.ReadAt(std::uint64_t{10} + offset, dst, n) == n;
  }

 private:
  MediaFile& file_;
  std::uint32_t size_;
  bool useDecoded_ = false;
  std::vector<std::uint8_t> decoded_;
};

// Identifiers of the frames read into TuneDetails, by slot; 2.2 uses three-character ones.
constexpr std::array<std::string_view, 5> kFrameIds = {"TIT1", "TIT2", "TPE1", "TALB", "COMM"};
constexpr std::array<std::string_view, 5> kFrameIdsV22 = {"TT1", "TT2", "TP1", "TAL", "COM"};

int SlotOf(std::string_view id, bool v22) {
  const auto& ids = v22 ? kFrameIdsV22 : kFrameIds;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == id) return static_cast<int>(i);
  }
  return -1;
}

bool IsFrameIdChar(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// True when a frame that ends at offset is followed by what may follow a frame: the end of the
// tag, padding, or the identifier of another frame.
bool EndsWell(TagBody& body, std::uint32_t offset, std::size_t idSize) {
  if (offset > body.size()) return false;
  if (offset == body.size()) return true;
  std::uint8_t next[4];
  const std::size_t n = std::min<std::size_t>(idSize, body.size() - offset);
  if (!body.Read(offset, next, n)) return false;
  if (next[0] == 0) return true;
  return n == idSize && std::all_of(next, next + idSize, IsFrameIdChar);
}

// A v2.4 frame size. Some encoders write plain 32-bit sizes in v2.4 tags, as v2.3 has them;
// where the two readings differ, the synchsafe one is kept when the frame it gives ends well,
// else the plain one when that does. The choice is made for each frame, since such tags are
// not always consistent.
std::uint32_t FrameSizeV24(TagBody& body, const std::uint8_t* sizeBytes, std::uint32_t start) {
  const std::uint32_t plain = BigEndian(sizeBytes, 4);
  if (!IsSynchsafe(sizeBytes)) return plain;  // no synchsafe reading exists
  const std::uint32_t safe = Synchsafe(sizeBytes);
  if (safe == plain || EndsWell(body, start + safe, 4)) return safe;
  if (plain <= body.size() - start && EndsWell(body, start + plain, 4)) return plain;
  return safe;
}

// The text of a text frame's content (encoding byte first); of several values, the first.
std::string FrameText(const std::vector<std::uint8_t>& c) {
  std::string out;
  if (!c.empty()) DecodeText(c[0], c.data() + 1, c.size() - 1, out, kMaxTagText);
  return out;
}

// Descriptions under which one encoder keeps its own data in comment frames (loudness, gapless
// playback, disc identifiers): no comment anybody wrote.
bool IsMachineComment(std::string_view description) {
  return description == "iTunNORM" || description == "iTunPGAP" || description == "iTunSMPB" ||
         description.starts_with("iTunes_CDDB_");
}

// How well a comment frame serves as the tune's comment; a better one replaces the one taken.
enum CommentRank { kNoComment = 0, kDescribed, kPlain };

// A comment frame's content: encoding, language (3 bytes), a short description ended in the
// text's encoding, then the comment itself.
CommentRank CommentText(const std::vector<std::uint8_t>& c, std::string& out) {
  if (c.size() < 4) return kNoComment;
  const std::uint8_t encoding = c[0];
  std::size_t pos = 4;
  std::string description;
  pos += DecodeText(encoding, c.data() + pos, c.size() - pos, description, 64);
  if (IsMachineComment(description)) return kNoComment;
  out.clear();
  if (pos < c.size()) DecodeText(encoding, c.data() + pos, c.size() - pos, out, kMaxTagText);
  return description.empty() ? kPlain : kDescribed;
}

bool ReadId3v2(MediaFile& file, TagTexts& out) {
  const std::uint8_t* h = file.Head();
  if (file.HeadSize() < 10) return false;
  const std::uint8_t major = h[3];
  const std::uint8_t flags = h[5];
  if (major < 2 || major > 4 || h[4] == 0xFF || !IsSynchsafe(h + 6)) return false;
  const bool v22 = major == 2;
  TagBody body(file, Synchsafe(h + 6));

  // 2.2 compression has no defined method: such a tag is a tag whose frames cannot be read.
  if (v22 && (flags & 0x40)) return true;
  const bool tagUnsync = (flags & 0x80) != 0;
  if (tagUnsync && major < 4) {
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(body.size(), kMaxUnsyncTag));
    bytes.resize(file.ReadAt(10, bytes.data(), bytes.size()));
    Resync(bytes);
    body.Decode(std::move(bytes));
  }

  std::uint32_t pos = 0;
  if (!v22 && (flags & 0x40)) {
    // Some taggers set the flag and write no extended header: what would be its size is then
    // the first frame's identifier, a header that does not fit the tag, and the frames start
    // right after the tag header.
    std::uint8_t ext[4];
    if (!body.Read(0, ext, 4)) return true;
    if (major == 3) {
      const std::uint32_t extSize = BigEndian(ext, 4);  // not counting its own four bytes
      if (extSize <= body.size() - 4) pos = 4 + extSize;
    } else if (IsSynchsafe(ext)) {
      const std::uint32_t extSize = Synchsafe(ext);  // counting itself
      if (extSize >= 6 && extSize <= body.size()) pos = extSize;
    }
  }

  // Of repeated text frames the first counts; of comments the first without a description,
  // else the first whose description is not an encoder's data.
  CommentRank commentRank = kNoComment;
  const std::size_t headerSize = v22 ? 6 : 10;
  const std::size_t idSize = v22 ? 3 : 4;
  std::uint8_t fh[10];
  std::vector<std::uint8_t> content;
  while (body.Read(pos, fh, headerSize)) {
    if (fh[0] == 0) break;  // padding
    if (!std::all_of(fh, fh + idSize, IsFrameIdChar)) break;
    std::uint32_t size;
    if (v22) {
      size = BigEndian(fh + 3, 3);
    } else if (major == 3) {
      size = BigEndian(fh + 4, 4);
    } else {
      size = FrameSizeV24(body, fh + 4, pos + 10);
    }
    const std::uint32_t start = pos + static_cast<std::uint32_t>(headerSize);
    if (size > body.size() - start) break;  // runs past the tag
    const std::string_view id(reinterpret_cast<const char*>(fh), idSize);
    const int slot = SlotOf(id, v22);
    const bool taken = slot == TagTexts::kComment
                           ? commentRank == kPlain
                           : slot >= 0 && out.text[static_cast<std::size_t>(slot)].has_value();
    if (slot >= 0 && size > 0 && !taken) {
      std::uint32_t skip = 0;
      bool readable = true;
      bool frameUnsync = false;
      if (major == 3) {
        const std::uint8_t format = fh[9];
        readable = (format & 0xC0) == 0;  // neither compressed nor encrypted
        if (format & 0x20) skip += 1;     // group identifier
      } else if (major == 4) {
        const std::uint8_t format = fh[9];
        readable = (format & 0x0C) == 0;
        if (format & 0x40) skip += 1;  // group identifier
        if (format & 0x01) skip += 4;  // data length indicator
        frameUnsync = tagUnsync || (format & 0x02) != 0;
      }
      if (readable && skip < size) {
        content.resize(std::min<std::size_t>(size - skip, kMaxFrameRead));
        if (body.Read(start + skip, content.data(), content.size())) {
          if (frameUnsync) Resync(content);
          if (slot != TagTexts::kComment) {
            out.text[static_cast<std::size_t>(slot)] = FrameText(content);
          } else {
            std::string comment;
            const CommentRank rank = CommentText(content, comment);
            if (rank > commentRank) {
              commentRank = rank;
              out.text[TagTexts::kComment] = std::move(comment);
            }
          }
        }
      }
    }
    pos = start + size;
  }
  return true;
}

std::string FieldText(const std::uint8_t* p, std::size_t width) {
  const std::size_t n = static_cast<std::size_t>(std::find(p, p + width, std::uint8_t{0}) - p);
  return ReadUnknownSingleByte(std::string_view(reinterpret_cast<const char*>(p), n));
}

bool ReadId3v1(MediaFile& file, TagTexts& out) {
  const auto size = file.Size();
  if (!size || *size < kV1Size) return false;
  std::uint8_t block[kV1Size];
  if (file.ReadAt(*size - kV1Size, block, kV1Size) != kV1Size) return false;
  if (std::memcmp(block, "TAG", 3) != 0) return false;
  out.text[TagTexts::kTitle] = FieldText(block + 3, 30);
  out.text[TagTexts::kArtist] = FieldText(block + 33, 30);
  out.text[TagTexts::kAlbum] = FieldText(block + 63, 30);
  out.text[TagTexts::kYear] = FieldText(block + 93, 4);
  out.text[TagTexts::kComment] = FieldText(block + 97, 30);
  return true;
}

}  // namespace

TagKind ReadTagTexts(MediaFile& file, TagTexts& out) {
  if (file.HeadSize() >= 3 && std::memcmp(file.Head(), "ID3", 3) == 0 && ReadId3v2(file, out)) {
    return TagKind::kId3v2;
  }
  return ReadId3v1(file, out) ? TagKind::kId3v1 : TagKind::kNone;
}

bool HasEncoderMarker(MediaFile& file) {
  static constexpr char kMarker[] = "LAME";
  const std::size_t n = std::min(file.HeadSize(), kMarkerScan);
  const std::uint8_t* p = file.Head();
  std::size_t matched = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == static_cast<std::uint8_t>(kMarker[matched])) {
      if (++matched == 4) return true;
    } else {
      matched = 0;  // the byte that broke the match is not looked at again
    }
  }
  return false;
}

}  // namespace vantro
