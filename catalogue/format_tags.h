// The tags of the formats that "All" admits beside the ID3 ones: Vorbis comments (FLAC, Ogg
// Vorbis, Opus), MP4 items and APE tags (Monkey's Audio, WavPack). Read with a general tag
// library, kept behind this header so that nothing else sees it.
#pragma once

#include <cstdint>
#include <string_view>

#include "catalogue/id3.h"
#include "catalogue/media_file.h"
#include "catalogue/tag_extras.h"

namespace vantro {

enum class TagFormat : std::uint8_t { kNone, kFlac, kOgg, kOpus, kMp4, kApe, kWavPack };

// The format a name's extension (".flac", ".ogg", ".opus", ".m4a", ".mp4", ".ape", ".wv", in
// any case) stands for; kNone for every other name, whose tags the ID3 reader reads.
TagFormat TagFormatOf(std::string_view path) noexcept;

enum class FormatTagResult : std::uint8_t {
  kUnreadable,  // not a file of that format (cut, empty, another format): nothing was read
  kNoTag,       // a file of that format without title, artist, album or comment of its own
  kTagged,      // out holds what the file's tag gave
};

// Reads title, artist, album and comment from the format's own tag into out: UTF-8, the first of
// several values, ended at a zero byte, at most kMaxTagText bytes cut at a character boundary.
// A missing item leaves its slot without a value. extras, when given, gets the tag's rating and
// ReplayGain values whenever the file is of the format (tagged or not).
FormatTagResult ReadFormatTags(MediaFile& file, TagFormat format, TagTexts& out,
                               TagExtras* extras = nullptr) noexcept;

// The tags of a file as the program reads them: the format's own tag where the name promises
// one, else (and when that tag has none of the texts) the ID3 tags. A file that is not of the
// format its name promises keeps the names from its path and gives no extras.
void ReadFileTags(MediaFile& file, std::string_view path, TagTexts& out,
                  TagExtras* extras = nullptr) noexcept;

// The extras of the file at path: ID3v2 for MP3 and any name the tag library's formats do not
// claim (as ReadTags reads the texts), the format's own tag for FLAC, Ogg, Opus, MP4, APE and
// WavPack files (an ID3v2 tag when the format's tag has no texts either). Values the ID3v2 tag
// lacks come from an APE tag at the file's end (where gain tools write them in MP3s). A file
// that cannot be opened gives no extras.
TagExtras ReadTagExtras(const char* path) noexcept;
// The same on a file the caller has opened.
TagExtras ReadTagExtrasFrom(MediaFile& file, std::string_view path) noexcept;

}  // namespace vantro
