#include "catalogue/tags.h"

#include <string>

#include "catalogue/format_tags.h"
#include "catalogue/id3.h"
#include "catalogue/media_file.h"
#include "catalogue/tag_reading.h"
#include "catalogue/text_codec.h"

namespace vantro {

namespace {

struct Extension {
  std::string_view text;
  TypeIndex option;
  MediaType type;
};

// In the order the names are compared; each counts only while its option is on.
constexpr Extension kExtensions[] = {
    {"avi", kTypeAvi, kMediaAvi}, {"mp3", kTypeMp3, kMediaMp3}, {"wav", kTypeWav, kMediaWav},
    {"mid", kTypeMid, kMediaMid}, {"wma", kTypeWma, kMediaWma}, {"asf", kTypeAsf, kMediaAsf},
    {"mpg", kTypeMpg, kMediaMpg}, {"wmv", kTypeWmv, kMediaWmv},
};

// What "All" adds: the other audio and video kinds the player decodes. Never pictures, texts or
// playlists, which would import as silent tunes. The eight named kinds count too while their own
// box is off.
constexpr std::string_view kOtherMedia[] = {
    "avi",  "mp3", "wav", "mid", "wma", "asf", "mpg",  "wmv", "mpeg", "flac", "ogg",  "oga",
    "opus", "spx", "m4a", "m4b", "aac", "mp2", "mp1",  "mpa", "aif",  "aiff", "aifc", "ape",
    "wv",   "mpc", "mka", "au",  "snd", "ac3", "midi", "rmi", "kar",  "mp4",  "m4v",  "mkv",
    "webm", "mov", "ogv", "3gp", "flv", "ts",  "m2ts", "mts", "vob",  "divx",
};

bool IsOtherMedia(std::string_view text) noexcept {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || text.find('/', dot) != std::string_view::npos) return false;
  const std::string_view ext = text.substr(dot + 1);
  for (const std::string_view known : kOtherMedia) {
    if (ext.size() != known.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < ext.size() && same; ++i) {
      const char c =
          ext[i] >= 'A' && ext[i] <= 'Z' ? static_cast<char>(ext[i] - 'A' + 'a') : ext[i];
      same = c == known[i];
    }
    if (same) return true;
  }
  return false;
}

bool OptionOn(TypeIndex option) noexcept {
  return State().TypeFlags[option].load(std::memory_order_relaxed) != 0;
}

}  // namespace

std::uint32_t MediaTypeOf(std::string_view text) noexcept {
  if (text.size() >= 3) {
    for (const Extension& e : kExtensions) {
      if (EndsWithLower(text, e.text) && OptionOn(e.option)) return e.type;
    }
    if (EndsWithLower(text, "mpeg") && OptionOn(kTypeMpg)) return kMediaMpg;
  }
  return State().AllTypes.load(std::memory_order_relaxed) != 0 && IsOtherMedia(text) ? kMediaOther
                                                                                     : kMediaNone;
}

std::string_view FolderOf(std::string_view path) noexcept {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(0, slash + 1);
}

std::string_view NameOf(std::string_view path) noexcept {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void SetDetail(TuneDetails& details, std::size_t slot, std::string_view text) noexcept {
  PathText& dst = details[slot];
  const std::size_t n = Utf8CutLength(text, kPathSize - 1);
  text.copy(dst.data(), n);
  dst[n] = '\0';
}

std::uint32_t ReadTagsFrom(MediaFile& file, std::string_view path, TuneDetails& out,
                           bool* titleFromTag, TagExtras* extras) noexcept {
  if (titleFromTag != nullptr) *titleFromTag = false;
  // The name shown for an untagged file is its file name; Linux names are bytes, so one that is
  // no UTF-8 is read as Latin-1 rather than shown broken.
  SetDetail(out, kDetailName, ReadUnknownSingleByte(NameOf(path)));
  for (std::size_t slot = kDetailArtist; slot < kDetailCount; ++slot) SetDetail(out, slot, kNoData);
  if (!file.IsOpen()) return 0;
  TagTexts texts;
  ReadFileTags(file, path, texts, extras);
  static constexpr std::size_t kSlotOf[TagTexts::kCount] = {
      kDetailGrouping, kDetailName, kDetailArtist, kDetailAlbum, kDetailComment, kDetailYear};
  for (std::size_t i = 0; i < TagTexts::kCount; ++i) {
    if (texts.text[i]) SetDetail(out, kSlotOf[i], *texts.text[i]);
  }
  if (titleFromTag != nullptr) *titleFromTag = texts.text[TagTexts::kTitle].has_value();
  return 1;
}

std::uint32_t ReadTags(const char* path, TuneDetails& out) noexcept {
  if (path == nullptr) return 0;
  MediaFile file;
  file.Open(path);
  return ReadTagsFrom(file, path, out);
}

}  // namespace vantro
