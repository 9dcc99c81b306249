// Moving tune texts between TuneDetails and a catalogue record.
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue/id3.h"
#include "catalogue/media_file.h"
#include "catalogue/tag_reading.h"
#include "catalogue/tags.h"
#include "catalogue/text_codec.h"
#include "catalogue/tune_schema.h"
#include "store/store.h"

namespace vantro {

namespace {

constexpr std::size_t kShortTextField = 64;  // FieldName .. FieldComment

std::string_view View(const PathText& text) noexcept {
  return std::string_view(text.data(), TextLen(text));
}

// Writes a text into a 64-byte field, cut at a character boundary so that no stored title ends
// in half a character. The rest of the field is zero, so equal texts give equal records.
void WriteShortText(StoreToken token, std::uint32_t record, std::uint32_t field,
                    std::string_view text) noexcept {
  WriteText(token, record, field, text.substr(0, Utf8CutLength(text, kShortTextField)));
}

void SetStartIfZero(StoreToken token, std::uint32_t record) noexcept {
  if (ReadNumber(token, record, FieldStart) == 0) {
    WriteNumber(token, record, FieldStart, kEncoderStartPoint);
  }
}

}  // namespace

void CheckEncoderMarker(StoreToken token, const char* path, std::uint32_t record) noexcept {
  MediaFile file;
  if (path == nullptr || !file.Open(path)) return;
  const bool found = HasEncoderMarker(file);
  file.Close();
  if (found) SetStartIfZero(token, record);
}

RecordDetails LoadRecordDetails(StoreToken token, std::uint32_t record) noexcept {
  RecordDetails out;
  out.value = ReadNumber(token, record, CurrentUserField());
  const std::pair<std::uint32_t, std::string RecordDetails::*> kTexts[] = {
      {FieldName, &RecordDetails::name},
      {FieldArtist, &RecordDetails::artist},
      {FieldAlbum, &RecordDetails::album},
      {FieldComment, &RecordDetails::comment},
  };
  for (const auto& [field, member] : kTexts) out.*member = ReadText(token, record, field);
  out.start = ReadNumber(token, record, FieldStart);
  out.end = ReadNumber(token, record, FieldEnd);
  out.path = ReadText(token, record, FieldPath);
  return out;
}

std::uint32_t ReloadSongData(StoreToken token, const char* path, std::uint32_t record,
                             TagExtras* extras) noexcept {
  if (path == nullptr) return 0;
  // One open and one read serve both the marker scan and the tags.
  MediaFile file;
  if (file.Open(path) && HasEncoderMarker(file)) SetStartIfZero(token, record);
  bool titleFromTag = false;
  TuneDetails details;
  if (ReadTagsFrom(file, path, details, &titleFromTag, extras) == 0) return 0;
  file.Close();

  std::string_view name = View(details[kDetailName]);
  // A name taken from the file name loses its extension. A title from a tag is the tune's own:
  // with "All" on every text counts as playable, and "Mr. Blue Sky" would become "Mr".
  if (!titleFromTag && MediaTypeOf(name) != kMediaNone) {
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
      details[kDetailName][dot] = '\0';
      name = name.substr(0, dot);
    }
  }

  std::string_view album = View(details[kDetailAlbum]);
  std::string_view artist = View(details[kDetailArtist]);
  const std::string_view fullPath(path);
  // A bare name has no folder to take names from; neither has a file in the root folder.
  if (State().DirToId.load(std::memory_order_relaxed) != 0 &&
      fullPath.find('/') != std::string_view::npos) {
    const std::string_view folder = FolderOf(fullPath);
    const std::string_view albumDir = NameOf(folder);
    // The folder without its last element and the two slashes around it.
    const std::size_t cut =
        folder.size() >= albumDir.size() + 2 ? folder.size() - albumDir.size() - 2 : 0;
    const std::string_view artistDir = NameOf(folder.substr(0, cut));
    if (album == kNoData && !albumDir.empty()) album = albumDir;
    if (artist == kNoData && !artistDir.empty()) artist = artistDir;
  }
  // Folder names are bytes of the path; the record holds UTF-8.
  const std::string albumText = ReadUnknownSingleByte(album);
  const std::string artistText = ReadUnknownSingleByte(artist);
  WriteShortText(token, record, FieldAlbum, albumText);
  WriteShortText(token, record, FieldArtist, artistText);
  WriteShortText(token, record, FieldName, name);
  WriteShortText(token, record, FieldComment, View(details[kDetailComment]));
  return 1;
}

}  // namespace vantro
