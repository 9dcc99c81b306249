#include "catalogue/id3.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "catalogue/id3v2.h"
#include "catalogue/text_codec.h"

namespace vantro {

namespace {

constexpr std::size_t kV1Size = 128;
constexpr std::size_t kMarkerScan = 5000;
// Of a kept frame only this much is read: enough for 599 characters in any encoding, after a
// comment's description and with unsynchronisation undone.
constexpr std::size_t kMaxFrameRead = 8192;
constexpr std::uint8_t kFrontCover = 3;

// Identifiers of the text frames read into TuneDetails, by slot.
constexpr std::array<std::string_view, 4> kTextFrames = {"TIT1", "TIT2", "TPE1", "TALB"};

int SlotOf(std::string_view id) {
  for (std::size_t i = 0; i < kTextFrames.size(); ++i) {
    if (kTextFrames[i] == id) return static_cast<int>(i);
  }
  return -1;
}

// The text of a text frame's content (encoding byte first); of several values, the first.
std::string FrameText(const std::vector<std::uint8_t>& c) {
  std::string out;
  if (!c.empty()) DecodeText(c[0], c.data() + 1, c.size() - 1, out, kMaxTagText);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Descriptions under which one encoder keeps its own data in comment frames (loudness, gapless
// playback, disc identifiers): no comment anybody wrote.
bool IsMachineComment(std::string_view description) {
  return description == "iTunNORM" || description == "iTunPGAP" || description == "iTunSMPB" ||
         description.starts_with("iTunes_CDDB_");
}

// How well a frame serves as the tune's comment; a better one replaces the one taken.
enum CommentRank { kNoComment = 0, kUserText, kDescribed, kPlain };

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

// A user text frame's content: encoding, a description ended in the text's encoding, the value.
void UserText(const std::vector<std::uint8_t>& c, std::string& description, std::string& value) {
  description.clear();
  value.clear();
  if (c.empty()) return;
  const std::uint8_t encoding = c[0];
  const std::size_t used = DecodeText(encoding, c.data() + 1, c.size() - 1, description, 64);
  const std::size_t pos = 1 + used;
  if (pos < c.size()) DecodeText(encoding, c.data() + pos, c.size() - pos, value, kMaxTagText);
}

// A popularimeter's content: an e-mail address ended by a zero byte, the rating byte, a counter.
std::uint32_t PopularimeterRating(const std::vector<std::uint8_t>& c) {
  const auto end = std::find(c.begin(), c.end(), std::uint8_t{0});
  if (end == c.end() || end + 1 == c.end()) return 0;
  return RatingFromPopularimeter(*(end + 1));
}

bool ReadId3v2(MediaFile& file, TagTexts& out, TagExtras* extras) {
  Id3v2Frames frames(file);
  if (!frames.valid()) return false;
  // Of repeated text frames the first counts; of comments the first without a description,
  // else the first whose description is not an encoder's data, else a user text "comment".
  CommentRank commentRank = kNoComment;
  Id3Frame frame;
  std::vector<std::uint8_t> content;
  std::string description, value;
  while (frames.Next(frame)) {
    if (!frame.readable) continue;
    const std::string_view id = frame.id();
    const int slot = SlotOf(id);
    if (slot >= 0) {
      if (!out.text[static_cast<std::size_t>(slot)] && frames.Content(kMaxFrameRead, content)) {
        out.text[static_cast<std::size_t>(slot)] = FrameText(content);
      }
    } else if (id == "COMM") {
      if (commentRank != kPlain && frames.Content(kMaxFrameRead, content)) {
        std::string comment;
        const CommentRank rank = CommentText(content, comment);
        if (rank > commentRank) {
          commentRank = rank;
          out.text[TagTexts::kComment] = std::move(comment);
        }
      }
    } else if (id == "TXXX") {
      if (frames.Content(kMaxFrameRead, content)) {
        UserText(content, description, value);
        if (commentRank == kNoComment && EqualsNoCase(description, "comment")) {
          commentRank = kUserText;
          out.text[TagTexts::kComment] = value;
        }
        if (extras != nullptr) {
          if (!extras->trackGain && EqualsNoCase(description, "replaygain_track_gain")) {
            extras->trackGain = GainFromText(value);
          } else if (!extras->trackPeak && EqualsNoCase(description, "replaygain_track_peak")) {
            extras->trackPeak = PeakFromText(value);
          }
        }
      }
    } else if (id == "POPM") {
      if (extras != nullptr && extras->rating == 0 && frames.Content(kMaxFrameRead, content)) {
        extras->rating = PopularimeterRating(content);
      }
    }
  }
  return true;
}

// Skips a text ended as its encoding says; npos when it runs out.
std::size_t SkipText(const std::vector<std::uint8_t>& f, std::size_t at, std::uint8_t encoding) {
  if (encoding == kUtf16Bom || encoding == kUtf16Be) {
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

// Where the picture bytes of a picture frame start and the picture's type; false when the
// content does not hold together. APIC: encoding, MIME type (Latin-1, ended), type, description
// (ended in the encoding), bytes; 2.2 PIC has a three-character image format for the MIME type.
bool PictureStart(const std::vector<std::uint8_t>& f, bool v22, std::size_t& at,
                  std::uint8_t& type) {
  if (f.size() < 2 || f[0] > kUtf8) return false;
  const std::uint8_t encoding = f[0];
  at = v22 ? 4 : SkipText(f, 1, kLatin1);
  if (at == std::string_view::npos || at >= f.size()) return false;
  type = f[at++];
  at = SkipText(f, at, encoding);
  return at != std::string_view::npos && at < f.size();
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

TagKind ReadTagTexts(MediaFile& file, TagTexts& out, TagExtras* extras) {
  if (ReadId3v2(file, out, extras)) return TagKind::kId3v2;
  return ReadId3v1(file, out) ? TagKind::kId3v1 : TagKind::kNone;
}

std::optional<std::vector<std::uint8_t>> ReadTagPicture(MediaFile& file) {
  Id3v2Frames frames(file);
  const bool v22 = frames.major() == 2;
  std::optional<std::vector<std::uint8_t>> first;
  Id3Frame frame;
  std::vector<std::uint8_t> content;
  while (frames.Next(frame)) {
    if (frame.id() != "APIC" || !frame.readable || frame.size > kMaxTagPicture) continue;
    std::size_t at = 0;
    std::uint8_t type = 0;
    try {
      if (!frames.Content(frame.size, content) || !PictureStart(content, v22, at, type)) continue;
      if (type == kFrontCover) {
        content.erase(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(at));
        return content;
      }
      if (!first) first.emplace(content.begin() + static_cast<std::ptrdiff_t>(at), content.end());
    } catch (const std::bad_alloc&) {
      // A picture there is no memory for is a picture not taken.
    }
  }
  return first;
}

std::optional<std::vector<std::uint8_t>> ReadTagPicture(const char* path) {
  MediaFile file;
  if (path == nullptr || !file.Open(path)) return std::nullopt;
  return ReadTagPicture(file);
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
