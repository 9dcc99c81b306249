#include "catalogue/format_tags.h"

#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tiostream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <climits>
#include <new>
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

FormatTagResult FromXiph(const TagLib::Ogg::XiphComment* tag, TagTexts& out) {
  if (tag == nullptr) return FormatTagResult::kNoTag;
  const TagLib::Ogg::FieldListMap& fields = tag->fieldListMap();  // names in upper case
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

FormatTagResult FromMp4(const TagLib::MP4::Tag* tag, TagTexts& out) {
  if (tag == nullptr) return FormatTagResult::kNoTag;
  const TagLib::MP4::ItemMap& items = tag->itemMap();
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

FormatTagResult FromApe(const TagLib::APE::Tag* tag, TagTexts& out) {
  if (tag == nullptr) return FormatTagResult::kNoTag;
  const TagLib::APE::ItemListMap& items = tag->itemListMap();  // keys in upper case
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
FormatTagResult ReadOgg(MediaStream& stream, TagTexts& out) {
  {
    TagLib::Ogg::Vorbis::File f(&stream, false);
    if (f.isValid()) return FromXiph(f.tag(), out);
  }
  stream.seek(0, TagLib::IOStream::Beginning);
  {
    TagLib::Ogg::Opus::File f(&stream, false);
    if (f.isValid()) return FromXiph(f.tag(), out);
  }
  stream.seek(0, TagLib::IOStream::Beginning);
  {
    TagLib::Ogg::FLAC::File f(&stream, false);
    if (f.isValid()) return FromXiph(f.tag(), out);
  }
  stream.seek(0, TagLib::IOStream::Beginning);
  TagLib::Ogg::Speex::File f(&stream, false);
  return f.isValid() ? FromXiph(f.tag(), out) : FormatTagResult::kUnreadable;
}

FormatTagResult Read(MediaStream& stream, TagFormat format, TagTexts& out) {
  switch (format) {
    case TagFormat::kFlac: {
      TagLib::FLAC::File f(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
      return f.isValid() ? FromXiph(f.xiphComment(false), out) : FormatTagResult::kUnreadable;
    }
    case TagFormat::kOgg: return ReadOgg(stream, out);
    case TagFormat::kOpus: {
      TagLib::Ogg::Opus::File f(&stream, false);
      return f.isValid() ? FromXiph(f.tag(), out) : FormatTagResult::kUnreadable;
    }
    case TagFormat::kMp4: {
      TagLib::MP4::File f(&stream, false);
      return f.isValid() ? FromMp4(f.tag(), out) : FormatTagResult::kUnreadable;
    }
    case TagFormat::kApe: {
      TagLib::APE::File f(&stream, false);
      return f.isValid() ? FromApe(f.APETag(false), out) : FormatTagResult::kUnreadable;
    }
    case TagFormat::kWavPack: {
      TagLib::WavPack::File f(&stream, false);
      return f.isValid() ? FromApe(f.APETag(false), out) : FormatTagResult::kUnreadable;
    }
    case TagFormat::kNone: break;
  }
  return FormatTagResult::kUnreadable;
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

FormatTagResult ReadFormatTags(MediaFile& file, TagFormat format, TagTexts& out) noexcept {
  if (!file.IsOpen() || format == TagFormat::kNone) return FormatTagResult::kUnreadable;
  try {
    MediaStream stream(file);
    TagTexts texts;
    const FormatTagResult result = Read(stream, format, texts);
    if (result == FormatTagResult::kTagged) out = std::move(texts);
    return result;
  } catch (const std::exception&) {
    // Memory for a block the file claims: a file that cannot be read.
    return FormatTagResult::kUnreadable;
  }
}

}  // namespace vantro
