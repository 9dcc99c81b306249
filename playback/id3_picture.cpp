/*
 * Finds the embedded picture by walking an ID3v2 tag frame by frame. ReadTagPicture checks the ten
 * header bytes, loads the tag they announce into one buffer and hands it to TagPictureOf, which
 * undoes unsynchronisation, steps over an extended header and visits the frames. PictureOf then
 * splits a picture frame's body into its type and its image bytes. Lengths are checked against the
 * buffer before they are used, and a failed check ends in no value or in the picture found so far.
 */
#include "playback/id3_picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace vantro {

namespace {

constexpr std::size_t kHeader = 10;
constexpr std::uint32_t kMaxTag = 64u << 20;
constexpr std::uint8_t kFrontCover = 3;

// Seven bits count in each byte, so 00 00 02 01 gives 2 << 7 | 1 = 257, where Big32 would give
// 513.
std::uint32_t SyncSafe(const std::uint8_t* p) {
  return std::uint32_t{p[0] & 0x7Fu} << 21 | std::uint32_t{p[1] & 0x7Fu} << 14 |
         std::uint32_t{p[2] & 0x7Fu} << 7 | (p[3] & 0x7Fu);
}
std::uint32_t Big32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Undoes unsynchronisation: every 0xFF 0x00 becomes 0xFF.
std::vector<std::uint8_t> Resync(const std::uint8_t* p, std::size_t n) {
  std::vector<std::uint8_t> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(p[i]);
    // One zero is dropped per 0xFF, so FF 00 00 becomes FF 00. An 0xFF in last place has no
    // follower to test and is kept.
    if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0x00) ++i;
  }
  return out;
}

// Skips a text terminated as its encoding says; npos when it runs out.
std::size_t SkipText(const std::vector<std::uint8_t>& f, std::size_t at, std::uint8_t encoding) {
  if (encoding == 1 || encoding == 2) {
    // Two-byte encodings are stepped in pairs from the start of the text. In 41 00 00 42 the two
    // middle zeros belong to different characters and do not end it.
    for (; at + 1 < f.size(); at += 2) {
      if (f[at] == 0 && f[at + 1] == 0) return at + 2;
    }
    return std::string_view::npos;
  }
  for (; at < f.size(); ++at) {
    if (f[at] == 0) return at + 1;
  }
  return std::string_view::npos;
}

struct Picture {
  std::uint8_t type = 0;
  std::vector<std::uint8_t> data;
};

// The picture of one frame's body; nothing when the body does not hold together.
std::optional<Picture> PictureOf(const std::vector<std::uint8_t>& f, bool v22) {
  if (f.size() < 2) return std::nullopt;
  const std::uint8_t encoding = f[0];
  if (encoding > 3) return std::nullopt;
  std::size_t at = 1;
  if (v22) {
    // Version 2.2 has a fixed three-letter format here instead of a terminated MIME type, so there
    // is no terminator to look for.
    at += 3;  // image format
  } else {
    at = SkipText(f, at, 0);  // MIME type, always Latin-1
    if (at == std::string_view::npos) return std::nullopt;
  }
  if (at >= f.size()) return std::nullopt;
  Picture p;
  p.type = f[at++];
  // The description is skipped in the frame's own encoding; a wrong width here would shift the
  // start of the image bytes.
  at = SkipText(f, at, encoding);
  if (at == std::string_view::npos || at >= f.size()) return std::nullopt;
  p.data.assign(f.begin() + static_cast<std::ptrdiff_t>(at), f.end());
  return p;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> TagPictureOf(const std::vector<std::uint8_t>& head) {
  if (head.size() < kHeader || std::memcmp(head.data(), "ID3", 3) != 0) return std::nullopt;
  const std::uint8_t version = head[3];
  const std::uint8_t flags = head[5];
  if (version < 2 || version > 4 || head[4] == 0xFF) return std::nullopt;
  for (int i = 6; i < 10; ++i) {
    if (head[i] & 0x80) return std::nullopt;
  }
  const std::uint32_t size = SyncSafe(&head[6]);
  // The head holds at least kHeader bytes by now, so the subtraction cannot wrap. A tag cut short
  // is refused whole.
  if (size > head.size() - kHeader) return std::nullopt;
  std::vector<std::uint8_t> tag(head.begin() + kHeader, head.begin() + kHeader + size);
  // Versions before 2.4 unsynchronise the whole tag; 2.4 marks it frame by frame.
  const bool tagUnsync = (flags & 0x80) != 0;
  if (tagUnsync && version < 4) tag = Resync(tag.data(), tag.size());
  std::size_t at = 0;
  if ((flags & 0x40) && version >= 3) {
    if (tag.size() < 4) return std::nullopt;
    // The 2.3 size leaves out its own four bytes, hence the + 4; the 2.4 size is sync-safe and
    // includes them.
    const std::uint32_t ext = version == 3 ? Big32(&tag[0]) + 4 : SyncSafe(&tag[0]);
    if (ext > tag.size()) return std::nullopt;
    at = ext;
  }
  const bool v22 = version == 2;
  const std::size_t frameHeader = v22 ? 6 : 10;
  // Kept as the fallback while the walk goes on looking for a front cover.
  std::optional<std::vector<std::uint8_t>> first;
  while (at + frameHeader <= tag.size()) {
    const std::uint8_t* h = &tag[at];
    if (h[0] == 0) break;  // padding
    std::uint32_t frameSize = 0;
    if (v22) {
      frameSize = std::uint32_t{h[3]} << 16 | std::uint32_t{h[4]} << 8 | h[5];
    } else if (version == 3) {
      frameSize = Big32(h + 4);
    } else {
      frameSize = SyncSafe(h + 4);
    }
    const std::size_t body = at + frameHeader;
    // The loop condition keeps body within the tag, so this cannot wrap. Breaking instead of
    // returning keeps a picture already found.
    if (frameSize > tag.size() - body) break;
    const bool isPicture = v22 ? std::memcmp(h, "PIC", 3) == 0 : std::memcmp(h, "APIC", 4) == 0;
    if (isPicture) {
      const std::uint8_t format = v22 ? 0 : h[9];
      // from and n narrow the body past the extra bytes that the format flags announce, while
      // frameSize stays whole for the step to the next frame.
      std::size_t from = body, n = frameSize;
      bool usable = true, unsync = false;
      if (version == 3) {
        if (format & 0xC0) usable = false;  // compressed or encrypted
        if ((format & 0x20) && n > 0) {
          ++from;
          --n;
        }  // group byte
      } else if (version == 4) {
        if (format & 0x0C) usable = false;  // compressed or encrypted
        if (format & 0x40) {
          if (n == 0)
            usable = false;
          else {
            ++from;
            --n;
          }
        }
        // A four-byte data length stands before the content and is no part of the picture.
        if (format & 0x01) {
          if (n < 4)
            usable = false;
          else {
            from += 4;
            n -= 4;
          }
        }
        // In 2.4 the tag was not resynchronised as a whole, so either flag calls for it here,
        // after the prefix bytes are gone.
        unsync = (format & 0x02) || tagUnsync;
      }
      if (usable) {
        std::vector<std::uint8_t> f =
            unsync ? Resync(&tag[from], n)
                   : std::vector<std::uint8_t>(tag.begin() + static_cast<std::ptrdiff_t>(from),
                                               tag.begin() + static_cast<std::ptrdiff_t>(from + n));
        if (auto p = PictureOf(f, v22); p && !p->data.empty()) {
          if (p->type == kFrontCover) return std::move(p->data);
          if (!first) first = std::move(p->data);
        }
      }
    }
    // Unusable frames are stepped over too, so one compressed picture does not hide a later plain
    // one.
    at = body + frameSize;
  }
  return first;
}

std::optional<std::vector<std::uint8_t>> ReadTagPicture(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> head(kHeader);
  std::optional<std::vector<std::uint8_t>> out;
  // pread may deliver less than asked, so it is repeated until n bytes are in; end of file or an
  // error makes the result false.
  auto readAll = [fd](std::uint8_t* dst, std::size_t n, off_t offset) {
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd, dst + got, n - got, offset + static_cast<off_t>(got));
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got == n;
  };
  if (readAll(head.data(), kHeader, 0) && std::memcmp(head.data(), "ID3", 3) == 0) {
    bool sane = true;
    for (int i = 6; i < 10; ++i) sane = sane && (head[i] & 0x80) == 0;
    const std::uint32_t size = sane ? SyncSafe(&head[6]) : 0;
    // Four sync-safe bytes can announce almost 256 MB, so the limit is tested before the buffer
    // grows.
    if (sane && size <= kMaxTag) {
      head.resize(kHeader + size);
      if (readAll(head.data() + kHeader, size, kHeader)) out = TagPictureOf(head);
    }
  }
  ::close(fd);
  return out;
}

}  // namespace vantro
