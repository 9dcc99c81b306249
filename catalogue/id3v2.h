// The walk over the frames of an ID3v2 tag (versions 2.2, 2.3, 2.4): the one place that knows the
// tag header, the extended header, unsynchronisation, the frame sizes of each version and the
// frame flags. The texts, the extras and the picture are all read through it, so a file gives
// all or none of them by the same rules. Anything malformed ends the walk quietly; no size from
// the file is used before it has been checked against what is left of the tag and the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "catalogue/media_file.h"

namespace vantro {

struct Id3Frame {
  // The four-character identifier; a 2.2 frame the program reads gets its later name ("TT2" is
  // "TIT2", "PIC" is "APIC"), any other 2.2 frame its own three characters.
  char idText[5] = {};
  std::string_view id() const { return idText; }
  std::uint32_t size = 0;  // the content's bytes in the tag, after group and length bytes
  bool readable = false;   // neither compressed nor encrypted, and something left to read
};

class Id3v2Frames {
 public:
  // Checks the tag header at the start of the file; valid() tells whether there is a tag.
  explicit Id3v2Frames(MediaFile& file);
  Id3v2Frames(const Id3v2Frames&) = delete;
  Id3v2Frames& operator=(const Id3v2Frames&) = delete;

  // True when the file starts with a well-formed ID3v2 header (its frames may still be none).
  bool valid() const { return valid_; }
  std::uint8_t major() const { return major_; }  // 2, 3 or 4

  // Moves to the next frame; false at padding, the end of the tag, or a frame header or size
  // that does not hold together.
  bool Next(Id3Frame& frame);
  // The current frame's content, at most max bytes of it, unsynchronisation undone. False when
  // it is not readable or the file ends first.
  bool Content(std::size_t max, std::vector<std::uint8_t>& out);

  // A tag unsynchronised as a whole (2.2, 2.3) is decoded before its frames are walked; frames
  // beyond this much of it are not read.
  static constexpr std::size_t kMaxUnsyncTag = 16u << 20;

 private:
  bool Read(std::uint32_t offset, std::uint8_t* dst, std::size_t n);
  bool EndsWell(std::uint32_t offset);
  std::uint32_t FrameSizeV24(const std::uint8_t* sizeBytes, std::uint32_t start);

  MediaFile& file_;
  bool valid_ = false;
  std::uint8_t major_ = 0;
  bool tagUnsync_ = false;
  std::uint32_t size_ = 0;  // of the body after the 10-byte header (decoded, when decoded)
  bool decoded_ = false;
  std::vector<std::uint8_t> bytes_;  // the decoded body
  std::uint32_t pos_ = 0;            // where the next frame header starts
  bool done_ = false;
  // The current frame.
  std::uint32_t contentStart_ = 0;
  std::uint32_t contentSize_ = 0;
  bool readable_ = false;
  bool frameUnsync_ = false;
};

}  // namespace vantro
