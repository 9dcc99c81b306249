// Pictures decoded with QImage: bitmaps of every header, JPEG, PNG and whatever else the image
// plugins read. Any thread may decode.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <limits>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

namespace {

std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// QImage draws a bitmap whose pixel rows run past the file's end, filling the rest: such a file
// is damaged. True unless an uncompressed bitmap's rows do not fit in its bytes.
bool BitmapRowsFit(std::span<const std::uint8_t> b) {
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return true;
  const std::uint32_t header = Le(b, 14, 4);
  std::uint64_t width = 0, height = 0, bits = 0, compression = 0;
  if (header == 12) {
    width = Le(b, 18, 2);
    height = Le(b, 20, 2);
    bits = b.size() >= 26 ? Le(b, 24, 2) : 0;
  } else if (header >= 40 && b.size() >= 14 + 40) {
    width = Le(b, 18, 4);
    const std::int32_t h = static_cast<std::int32_t>(Le(b, 22, 4));
    height = h < 0 ? -static_cast<std::int64_t>(h) : h;
    bits = Le(b, 28, 2);
    compression = Le(b, 30, 4);
  } else {
    return false;
  }
  if (compression != 0 && compression != 3 && compression != 6) return true;  // run-length
  const std::uint64_t rowBytes = (width * bits + 31) / 32 * 4;
  return Le(b, 10, 4) + rowBytes * height <= b.size();
}

}  // namespace

void QtPlatform::PostToUiThread(std::function<void()> work) { dispatcher_.Post(std::move(work)); }

std::optional<Image> QtPlatform::DecodeImage(std::span<const std::uint8_t> bytes) const {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return std::nullopt;
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The size the header claims is checked before any pixel memory is taken.
  const QSize size = reader.size();
  if (size.isValid() &&
      static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) >
          kMaxImagePixels)
    return std::nullopt;
  // A JPEG cut short still decodes, greyed below the cut: without its end marker it counts as
  // damaged.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    const std::size_t from = bytes.size() > 32 ? bytes.size() - 32 : 0;
    bool ended = false;
    for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9) ended = true;
    }
    if (!ended) return std::nullopt;
  }
  if (!BitmapRowsFit(bytes)) return std::nullopt;
  QImage img;
  if (!reader.read(&img) || img.isNull()) return std::nullopt;
  if (static_cast<std::uint64_t>(img.width()) * static_cast<std::uint64_t>(img.height()) >
      kMaxImagePixels)
    return std::nullopt;
  img = img.convertToFormat(QImage::Format_ARGB32);
  Image out;
  out.width = img.width();
  out.height = img.height();
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
    std::copy(row, row + out.width,
              out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  }
  return out;
}

}  // namespace vantro::platform::qt
