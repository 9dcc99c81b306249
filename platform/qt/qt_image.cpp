// Pictures decoded with QImage: bitmaps of every header, JPEG, PNG and whatever else the image
// plugins read. Any thread may decode.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <limits>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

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
    std::copy(row, row + out.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  }
  return out;
}

}  // namespace vantro::platform::qt
