#include "catalogue/format_tags.h"

#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tiostream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "catalogue/text_codec.h"

namespace vantro {

namespace {

// The tag library reads through this view of the file the program has opened already, so that a
// tune is opened once for the encoder marker and the tags, and its head is read once.
class MediaStream final : public TagLib::IOStream {
 public:
  explicit MediaStream(MediaFile& file) : file_(file), length_(file.Size().value_or(0)) {}

  TagLib::FileName name() const override { return ""; }
  TagLib::ByteVector readBlock(unsigned long length) override {
    if (position_ >= length_) return TagLib::ByteVector();
    // Sizes come from the file: never more than it holds.
    const std::uint64_t n = std::min<std::uint64_t>({length, length_ - position_, UINT_MAX});
    TagLib::ByteVector block(static_cast<unsigned int>(n), 0);
    const std::size_t got = file_.ReadAt(position_, block.data(), block.size());
    block.resize(static_cast<unsigned int>(got));
    position_ += got;
    return block;
  }
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return file_.IsOpen(); }
  void seek(long offset, Position p) override {
    const std::int64_t base = p == Beginning ? 0
                              : p == Current ? static_cast<std::int64_t>(position_)
                                             : static_cast<std::int64_t>(length_);
    const std::int64_t to = base + offset;
    if (to >= 0) position_ = static_cast<std::uint64_t>(to);  // a seek before the start fails
  }
  void clear() override {}
  long tell() const override {
    return static_cast<long>(std::min<std::uint64_t>(position_, LONG_MAX));
  }
  long length() override { return static_cast<long>(std::min<std::uint64_t>(length_, LONG_MAX)); }
  void truncate(long) override {}

 private:
  MediaFile& file_;
  std::uint64_t length_;
  std::uint64_t position_ = 0;
};

// Stores the first of a list of values into a slot, in the program's text form.
void Take(const TagLib::StringList& values, TagTexts& out, std::size_t slot) {
  if (values.isEmpty()) return;
  const std::string utf8 = values.front().to8Bit(true);
  std::string text;
  DecodeText(kUtf8, reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size(), text,
             kMaxTagText);
  out.text[slot] = std::move(text);
}

bool AnyText(const TagTexts& out) {
  return out.text[TagTexts::kTitle] || out.text[TagTexts::kArtist] || out.text[TagTexts::kAlbum] ||
         out.text[TagTexts::kComment];
}

std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }

// A rating and the ReplayGain values from the items of a tag, found through first(name): the
// first value of an item named so (names in upper case), or nothing.
template <typename First>
void TakeExtras(First first, TagExtras* extras) {
  if (extras == nullptr) return;
  if (extras->rating == 0) {
    if (const auto v = first("FMPS_RATING")) extras->rating = RatingFromFmps(*v);
  }
  if (extras->rating == 0) {
    if (const auto v = first("RATING")) extras->rating = RatingFromScale(*v);
  }
  if (const auto v = first("REPLAYGAIN_TRACK_GAIN")) extras->trackGain = GainFromText(*v);
  // Opus streams carry their gain against the loudness standard's own reference.
  if (!extras->trackGain) {
    if (const auto v = first("R128_TRACK_GAIN")) extras->trackGain = GainFromR128(*v);
  }
  if (const auto v = first("REPLAYGAIN_TRACK_PEAK")) extras->trackPeak = PeakFromText(*v);
}

FormatTagResult FromXiph(const TagLib::Ogg::XiphComment* tag, TagTexts& out, TagExtras* extras) {
  if (tag == nullptr) return FormatTagResult::kNoTag;
  const TagLib::Ogg::FieldListMap& fields = tag->fieldListMap();  // names in upper case
  TakeExtras(
      [&](const char* name) -> std::optional<std::string> {
        const auto it = fields.find(name);
        if (it == fields.end() || it->second.isEmpty()) return std::nullopt;
        return Utf8(it->second.front());
      },
      extras);
  const auto take = [&](const char* name, std::size_t slot) {
    const auto it = fields.find(name);
    if (it == fields.end() || it->second.isEmpty()) return false;
    Take(it->second, out, slot);
    return true;
  };
  take("TITLE", TagTexts::kTitle);
  take("ARTIST", TagTexts::kArtist);
  take("ALBUM", TagTexts::kAlbum);
  if (!take("COMMENT", TagTexts::kComment)) take("DESCRIPTION", TagTexts::kComment);
  return AnyText(out) ? FormatTagResult::kTagged : FormatTagResult::kNoTag;
}

// The first text of an MP4 item, or its number when it holds one.
std::optional<std::string> Mp4Value(const TagLib::MP4::Item& item) {
  if (!item.isValid()) return std::nullopt;
  const TagLib::StringList strings = item.toStringList();
  if (!strings.isEmpty()) return Utf8(strings.front());
  return std::to_string(item.toInt());
}

FormatTagResult FromMp4(const TagLib::MP4::Tag* tag, TagTexts& out, TagExtras* extras) {
  if (tag == nullptr) return FormatTagResult::kNoTag;
  const TagLib::MP4::ItemMap& items = tag->itemMap();
  if (extras != nullptr) {
    if (const auto it = items.find("rate"); it != items.end()) {
      if (const auto v = Mp4Value(it->second)) extras->rating = RatingFromScale(*v);
    }
    // The ratings and ReplayGain lives in freeform items,
    // "----:com.apple.iTunes:replaygain_track_gain", their names written in either case.
    TakeExtras(
        [&](const char* name) -> std::optional<std::string> {
          const TagLib::String wanted =
              TagLib::String("----:com.apple.iTunes:", TagLib::String::Latin1).upper() +
              TagLib::String(name, TagLib::String::Latin1);
          for (const auto& [key, item] : items) {
            if (key.upper() == wanted) return Mp4Value(item);
          }
          return std::nullopt;
        },
        extras);
  }
  const auto take = [&](const char* latin1Name, std::size_t slot) {
    const auto it = items.find(TagLib::String(latin1Name, TagLib::String::Latin1));
    if (it != items.end() && it->second.isValid()) Take(it->second.toStringList(), out, slot);
  };
  take("\251nam", TagTexts::kTitle);
  take("\251ART", TagTexts::kArtist);
  take("\251alb", TagTexts::kAlbum);
  take("\251cmt", TagTexts::kComment);
  return AnyText(out) ? FormatTagResult::kTagged : FormatTagResult::kNoTag;
}

FormatTagResult FromApe(const TagLib::APE::Tag* tag, TagTexts& out, TagExtras* extras) {
  if (tag == nullptr) return FormatTagResult::kNoTag;
  const TagLib::APE::ItemListMap& items = tag->itemListMap();  // keys in upper case
  TakeExtras(
      [&](const char* name) -> std::optional<std::string> {
        const auto it = items.find(name);
        if (it == items.end() || it->second.type() != TagLib::APE::Item::Text ||
            it->second.values().isEmpty()) {
          return std::nullopt;
        }
        return Utf8(it->second.values().front());
      },
      extras);
  const auto take = [&](const char* name, std::size_t slot) {
    const auto it = items.find(name);
    if (it != items.end() && it->second.type() == TagLib::APE::Item::Text) {
      Take(it->second.values(), out, slot);
    }
  };
  take("TITLE", TagTexts::kTitle);
  take("ARTIST", TagTexts::kArtist);
  take("ALBUM", TagTexts::kAlbum);
  take("COMMENT", TagTexts::kComment);
  return AnyText(out) ? FormatTagResult::kTagged : FormatTagResult::kNoTag;
}

// Ogg streams under ".ogg" are mostly Vorbis; Opus, FLAC and Speex streams carry the same
// comments.
FormatTagResult ReadOgg(MediaStream& stream, TagTexts& out, TagExtras* extras) {
  {
    TagLib::Ogg::Vorbis::File f(&stream, false);
    if (f.isValid()) return FromXiph(f.tag(), out, extras);
  }
  stream.seek(0, TagLib::IOStream::Beginning);
  {
    TagLib::Ogg::Opus::File f(&stream, false);
    if (f.isValid()) return FromXiph(f.tag(), out, extras);
  }
  stream.seek(0, TagLib::IOStream::Beginning);
  {
    TagLib::Ogg::FLAC::File f(&stream, false);
    if (f.isValid()) return FromXiph(f.tag(), out, extras);
  }
  stream.seek(0, TagLib::IOStream::Beginning);
  TagLib::Ogg::Speex::File f(&stream, false);
  return f.isValid() ? FromXiph(f.tag(), out, extras) : FormatTagResult::kUnreadable;
}

FormatTagResult Read(MediaStream& stream, TagFormat format, TagTexts& out, TagExtras* extras) {
  switch (format) {
    case TagFormat::kFlac: {
      TagLib::FLAC::File f(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
      return f.isValid() ? FromXiph(f.xiphComment(false), out, extras)
                         : FormatTagResult::kUnreadable;
    }
    case TagFormat::kOgg: return ReadOgg(stream, out, extras);
    case TagFormat::kOpus: {
      TagLib::Ogg::Opus::File f(&stream, false);
      return f.isValid() ? FromXiph(f.tag(), out, extras) : FormatTagResult::kUnreadable;
    }
    case TagFormat::kMp4: {
      TagLib::MP4::File f(&stream, false);
      return f.isValid() ? FromMp4(f.tag(), out, extras) : FormatTagResult::kUnreadable;
    }
    case TagFormat::kApe: {
      TagLib::APE::File f(&stream, false);
      return f.isValid() ? FromApe(f.APETag(false), out, extras) : FormatTagResult::kUnreadable;
    }
    case TagFormat::kWavPack: {
      TagLib::WavPack::File f(&stream, false);
      return f.isValid() ? FromApe(f.APETag(false), out, extras) : FormatTagResult::kUnreadable;
    }
    case TagFormat::kNone: break;
  }
  return FormatTagResult::kUnreadable;
}

// True when an APE tag's footer ends the file, or lies right before an ID3v1 tag.
bool HasApeFooter(MediaFile& file) {
  const std::optional<std::uint64_t> size = file.Size();
  if (!size) return false;
  for (const std::uint64_t tail : {std::uint64_t{0}, std::uint64_t{128}}) {
    if (*size < tail + 32) continue;
    char footer[8];
    if (file.ReadAt(*size - tail - 32, footer, 8) == 8 && std::memcmp(footer, "APETAGEX", 8) == 0) {
      return true;
    }
  }
  return false;
}

// The extras an MP3's APE tag holds (where gain tools write them), for the values still missing.
void AddApeExtras(MediaFile& file, TagExtras& extras) {
  if (!HasApeFooter(file)) return;
  try {
    MediaStream stream(file);
    TagLib::MPEG::File f(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!f.isValid() || !f.hasAPETag()) return;
    TagTexts texts;
    TagExtras ape;
    FromApe(f.APETag(false), texts, &ape);
    if (extras.rating == 0) extras.rating = ape.rating;
    if (!extras.trackGain) extras.trackGain = ape.trackGain;
    if (!extras.trackPeak) extras.trackPeak = ape.trackPeak;
  } catch (const std::exception&) {
    // Memory for a block the file claims: no extras from it.
  }
}

}  // namespace

TagFormat TagFormatOf(std::string_view path) noexcept {
  static constexpr std::pair<std::string_view, TagFormat> kExtensions[] = {
      {".flac", TagFormat::kFlac},  {".ogg", TagFormat::kOgg}, {".opus", TagFormat::kOpus},
      {".m4a", TagFormat::kMp4},    {".mp4", TagFormat::kMp4}, {".ape", TagFormat::kApe},
      {".wv", TagFormat::kWavPack},
  };
  for (const auto& [extension, format] : kExtensions) {
    if (EndsWithLower(path, extension)) return format;
  }
  return TagFormat::kNone;
}

FormatTagResult ReadFormatTags(MediaFile& file, TagFormat format, TagTexts& out,
                               TagExtras* extras) noexcept {
  if (!file.IsOpen() || format == TagFormat::kNone) return FormatTagResult::kUnreadable;
  try {
    MediaStream stream(file);
    TagTexts texts;
    TagExtras found;
    const FormatTagResult result = Read(stream, format, texts, &found);
    if (result == FormatTagResult::kTagged) out = std::move(texts);
    if (result != FormatTagResult::kUnreadable && extras != nullptr) *extras = found;
    return result;
  } catch (const std::exception&) {
    // Memory for a block the file claims: a file that cannot be read.
    return FormatTagResult::kUnreadable;
  }
}

void ReadFileTags(MediaFile& file, std::string_view path, TagTexts& out,
                  TagExtras* extras) noexcept {
  const TagFormat format = TagFormatOf(path);
  // A file that is not of the format its name promises keeps the names from its path; one of
  // that format without a tag of its own may still carry ID3 tags, as any file may.
  if (format == TagFormat::kNone ||
      ReadFormatTags(file, format, out, extras) == FormatTagResult::kNoTag) {
    ReadTagTexts(file, out, extras);
    if (extras != nullptr && format == TagFormat::kNone) AddApeExtras(file, *extras);
  }
}

TagExtras ReadTagExtrasFrom(MediaFile& file, std::string_view path) noexcept {
  TagExtras extras;
  if (!file.IsOpen()) return extras;
  TagTexts texts;
  ReadFileTags(file, path, texts, &extras);
  return extras;
}

TagExtras ReadTagExtras(const char* path) noexcept {
  if (path == nullptr) return {};
  MediaFile file;
  file.Open(path);
  return ReadTagExtrasFrom(file, path);
}

}  // namespace vantro
