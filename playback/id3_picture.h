// The picture stored in a file's ID3v2 tag (APIC, or PIC in version 2.2).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantro {

// The bytes of the front-cover picture (type 3) of the file's ID3v2 tag, or of its first
// picture when none is marked front cover; nothing when the file has no tag, no picture, or a
// tag that does not hold together. Reads at most the tag, and no tag above 64 MB.
std::optional<std::vector<std::uint8_t>> ReadTagPicture(const std::string& path);

// The same from the bytes of a file's start (for tests and callers that hold them).
std::optional<std::vector<std::uint8_t>> TagPictureOf(const std::vector<std::uint8_t>& head);

}  // namespace vantro
