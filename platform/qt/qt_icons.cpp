/*
 * Draws the program's pictures from built-in SVG resources at whatever size is asked for, and
 * gathers them into icons that are rendered once and then shared.
 */
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "platform/qt/qt_internal.h"

// The resources of a static library are registered by hand, from outside any namespace.
static void RegisterArt() { Q_INIT_RESOURCE(qt_art); }

namespace vantro::platform::qt {

namespace {

QString SourceOf(std::uint32_t artId) {
  switch (artId) {
    case kIconProgram: return QStringLiteral(":/art/vantro.svg");
    case kIconSecond: return QStringLiteral(":/art/vantro-disc.svg");
    default: return QStringLiteral(":/art/cover.svg");
  }
}

}  // namespace

QImage RenderArt(std::uint32_t artId, int width, int height) {
  QImage image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // The resources must be registered before the renderer opens its path; the static makes this
  // happen once, even with several threads drawing.
  static const bool registered = (RegisterArt(), true);
  (void)registered;
  QSvgRenderer renderer(SourceOf(artId));
  // An SVG that does not load leaves the image fully transparent.
  if (renderer.isValid()) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
  }
  return image;
}

QIcon ProgramIcon(std::uint32_t iconId) {
  static QIcon icons[2];
  // Every id but kIconSecond uses slot 0, the program icon.
  const int i = iconId == kIconSecond ? 1 : 0;
  if (icons[i].isNull()) {
    for (int size : {16, 20, 24, 32, 48, 64, 128}) {
      icons[i].addPixmap(
          QPixmap::fromImage(RenderArt(i == 0 ? kIconProgram : kIconSecond, size, size)));
    }
  }
  return icons[i];
}

}  // namespace vantro::platform::qt
