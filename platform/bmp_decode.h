// A toolkit-free reader of Windows bitmap files: the headless platform's picture decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/platform.h"

namespace vantro::platform {

// Uncompressed (and bit-field) bitmaps of 1, 4, 8, 16, 24 and 32 bits with the 12-byte core
// header or any larger information header; bottom-up and top-down. Nothing for anything else,
// for data that ends early or for more than kMaxImagePixels pixels.
std::optional<Image> DecodeBmp(std::span<const std::uint8_t> bytes);

}  // namespace vantro::platform
