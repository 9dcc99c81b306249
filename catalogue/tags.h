// What the program knows about a media file without a catalogue: its media type from the name,
// its texts from ID3 tags, names taken from its path, and the start point of files made by the
// LAME encoder; and the moves of those texts between TuneDetails and a catalogue record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "store/store.h"

namespace vantro {

struct TagExtras;  // catalogue/tag_extras.h

// Media type codes. Below 15 audio, 15 and above video in the PlayQueue's "Type" column; the
// player treats 16 and above as video.
enum MediaType : std::uint32_t {
  kMediaNone = 0,
  kMediaMp3 = 1,
  kMediaWav = 2,
  kMediaMid = 3,
  kMediaWma = 4,
  kMediaAsf = 5,
  kMediaOther = 15,  // another audio or video kind, with "All" on
  kMediaAvi = 16,
  kMediaMpg = 17,
  kMediaWmv = 18,
};

// The slots of TuneDetails.
enum DetailSlot : std::size_t {
  kDetailGrouping = 0,  // not reset by ReadTags
  kDetailName,
  kDetailArtist,
  kDetailAlbum,
  kDetailComment,
  kDetailMediaType,
  kDetailContentType,
  kDetailYear,
  kDetailEncoder,
  kDetailCount,
};

inline constexpr char kNoData[] = "No Data";

// The texts of a tune as its tags give them (UTF-8, at most 599 bytes each), in the caller's
// hands: each reader fills its own.
struct TuneDetails {
  std::array<PathText, kDetailCount> text{};
  PathText& operator[](std::size_t slot) noexcept { return text[slot]; }
  const PathText& operator[](std::size_t slot) const noexcept { return text[slot]; }
};

// The type code of a path or name from its last three or four characters, as the type options
// (AppState TypeFlags, AllTypes) allow. With "All" on, a name whose extension is of another audio
// or video kind the player decodes is kMediaOther; pictures, texts and playlists stay kMediaNone.
std::uint32_t MediaTypeOf(std::string_view text) noexcept;

// The path up to and including its last '/'; a text without '/' is returned unchanged.
std::string_view FolderOf(std::string_view path) noexcept;
// The last element of a path: after one trailing '/' is dropped, the text after the last '/'.
std::string_view NameOf(std::string_view path) noexcept;

// Fills out from the file's tags: 1 when the file was opened, 0 when it cannot be opened (the
// defaults stay: the file name and "No Data"). The grouping slot is left as the caller had it
// unless the file has one.
std::uint32_t ReadTags(const char* path, TuneDetails& out) noexcept;

// With the catalogue open (token), sets the record's start point (FieldStart) to 540 when it is
// 0 and the file's first 5000 bytes hold the LAME marker.
void CheckEncoderMarker(StoreToken token, const char* path, std::uint32_t record) noexcept;

// What LoadRecordDetails hands back.
struct RecordDetails {
  std::uint32_t value = 0;  // the current user's rating value
  std::uint32_t start = 0;  // FieldStart
  std::uint32_t end = 0;    // FieldEnd
  std::string path;         // FieldPath
  std::string name;         // FieldName, FieldArtist, FieldAlbum, FieldComment
  std::string artist;
  std::string album;
  std::string comment;
};
// A record of the open catalogue: its path, texts and numbers.
RecordDetails LoadRecordDetails(StoreToken token, std::uint32_t record) noexcept;

// Reads the file's tags and writes name, artist, album, comment and possibly the start
// point into the record (catalogue open for writing). With "Dir -> ID" (AppState DirToId) a
// missing album and artist come from the names of the file's folder and the folder above.
// Returns what ReadTags returned: 0 when nothing but a start point was written. extras, when
// given, gets the file's rating and gain values from the same read (none when it returns 0).
std::uint32_t ReloadSongData(StoreToken token, const char* path, std::uint32_t record,
                             TagExtras* extras = nullptr) noexcept;

// The LAME start point, in the player's units.
inline constexpr std::uint32_t kEncoderStartPoint = 540;

}  // namespace vantro
