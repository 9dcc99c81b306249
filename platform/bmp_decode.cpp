/*
 * Turns the bytes of an uncompressed or bit-field BMP into an image of 32-bit ARGB pixels, top row
 * first. The decoder reads the header, settles the channel masks and palette, and checks that all
 * pixel rows lie inside the input before it allocates the image. Only then does it convert pixel
 * by pixel, with no further bounds checks on the rows, so the earlier checks must stay ahead of
 * the loop. Whatever does not fit gives an empty result, never a partial image.
 */
#include "platform/bmp_decode.h"

#include <bit>
#include <cstdlib>

namespace vantro::platform {

namespace {

// Does no bounds check; callers make sure that at + 1 lies inside b.
std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}

// Scales a masked channel to 8 bits.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask) {
  // Without this, a zero mask would lead to a shift by 32 and a division by zero below.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint32_t v = (pixel & mask) >> shift;
  const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  // Adding max / 2 rounds to nearest: a 5-bit value of 16 gives (4080 + 15) / 31 = 132, and 31
  // gives 255. The product needs 64 bits for wide masks.
  return static_cast<std::uint32_t>((std::uint64_t{v} * 255 + max / 2) / max);
}

}  // namespace

std::optional<Image> DecodeBmp(std::span<const std::uint8_t> b) {
  constexpr std::size_t kFileHeader = 14;
  // 26 bytes cover the file header and the smallest info header, so the fixed reads for either are
  // in range.
  if (b.size() < kFileHeader + 12 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  const std::uint32_t dataOffset = U32(b, 10);
  const std::uint32_t headerSize = U32(b, kFileHeader);
  if (headerSize < 12 || headerSize > b.size() - kFileHeader) return std::nullopt;
  const std::size_t h0 = kFileHeader;

  std::int64_t width = 0, height = 0;
  std::uint32_t bitCount = 0, compression = 0, colours = 0;
  std::size_t paletteEntry = 4;
  // The 12-byte header has 16-bit sizes, three-byte palette entries and no compression or colour
  // count, so those two stay 0.
  if (headerSize == 12) {
    width = U16(b, h0 + 4);
    height = static_cast<std::int16_t>(U16(b, h0 + 6));
    bitCount = U16(b, h0 + 10);
    paletteEntry = 3;
  } else {
    if (headerSize < 40) return std::nullopt;
    width = static_cast<std::int32_t>(U32(b, h0 + 4));
    height = static_cast<std::int32_t>(U32(b, h0 + 8));
    bitCount = U16(b, h0 + 14);
    compression = U32(b, h0 + 16);
    colours = U32(b, h0 + 32);
  }
  const bool topDown = height < 0;
  // Done in 64 bits, where even the lowest 32-bit height, -2147483648, has a positive counterpart.
  height = std::llabs(height);
  if (width <= 0 || height <= 0) return std::nullopt;
  // Limits the allocation below; two 31-bit sizes cannot overflow the 64-bit product.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels)
    return std::nullopt;

  // Bit fields: after a 40-byte header they follow it; larger headers hold them inside.
  std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  if (bitCount == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
  if (compression == kBitFields || compression == kAlphaBitFields) {
    if (bitCount != 16 && bitCount != 32) return std::nullopt;
    const std::size_t at = h0 + 40;
    // With three masks, masks[3] stays 0 and the image is treated as opaque.
    const std::size_t n = compression == kAlphaBitFields || headerSize >= 56 ? 4 : 3;
    if (at + 4 * n > b.size()) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) masks[i] = U32(b, at + 4 * i);
  } else if (compression != kRgb) {
    return std::nullopt;  // run-length and embedded JPEG/PNG are not read here
  }

  std::vector<std::uint32_t> palette;
  if (bitCount <= 8) {
    if (bitCount != 1 && bitCount != 4 && bitCount != 8) return std::nullopt;
    const std::uint32_t most = 1u << bitCount;
    // A count of 0 means the full palette, and one too large is cut to what the bit depth can
    // address.
    const std::uint32_t n = colours == 0 || colours > most ? most : colours;
    std::size_t at = h0 + headerSize;
    if (headerSize == 40 && compression == kBitFields) at += 12;
    for (std::uint32_t i = 0; i < n; ++i, at += paletteEntry) {
      // Only the three colour bytes are needed; a fourth is skipped and the entry made opaque.
      if (at + 3 > b.size()) return std::nullopt;
      palette.push_back(0xFF000000u | std::uint32_t{b[at + 2]} << 16 |
                        std::uint32_t{b[at + 1]} << 8 | b[at]);
    }
  } else if (bitCount != 16 && bitCount != 24 && bitCount != 32) {
    return std::nullopt;
  }

  // Rows are padded to whole 4-byte units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
  // units, 32 bytes.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
  // The offset is tested first so that the subtraction after it cannot wrap.
  if (dataOffset > b.size() ||
      rowBytes * static_cast<std::uint64_t>(height) > b.size() - dataOffset)
    return std::nullopt;

  Image img;
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(height);
  img.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const bool alpha = masks[3] != 0;
  for (std::int64_t y = 0; y < height; ++y) {
    // Bottom-up files store the last row first: with height 3, output row 0 comes from stored row
    // 2.
    const std::int64_t srcRow = topDown ? y : height - 1 - y;
    const std::uint8_t* row = b.data() + dataOffset + srcRow * rowBytes;
    std::uint32_t* out = img.pixels.data() + y * width;
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint32_t argb = 0;
      if (bitCount <= 8) {
        const std::uint64_t bit = static_cast<std::uint64_t>(x) * bitCount;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0; at 1 bit, x = 10 reads byte 1 shifted by 5.
        const std::uint32_t index =
            (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
        // A palette shorter than the bit depth allows can be overrun by an index; such pixels
        // become opaque black.
        argb = index < palette.size() ? palette[index] : 0xFF000000u;
      } else if (bitCount == 24) {
        const std::uint8_t* p = row + x * 3;
        argb = 0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
      } else {
        const std::uint8_t* p = row + x * (bitCount / 8);
        const std::uint32_t v = bitCount == 16
                                    ? (p[0] | std::uint32_t{p[1]} << 8)
                                    : (p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                       std::uint32_t{p[3]} << 24);
        const std::uint32_t a = alpha ? Channel(v, masks[3]) : 0xFF;
        argb =
            a << 24 | Channel(v, masks[0]) << 16 | Channel(v, masks[1]) << 8 | Channel(v, masks[2]);
      }
      out[x] = argb;
    }
  }
  return img;
}

}  // namespace vantro::platform
