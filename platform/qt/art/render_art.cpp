// Writes the program's pictures for installation: the icons as PNG at the sizes desktops look for
// (beside the SVG sources, which are installed as they are) and the default "Cover.bmp". Drawn by
// the same renderer the program uses for its window and tray icon.
//   vantro_render_art OUTDIR  ->  OUTDIR/icons/hicolor/NxN/apps/*.png, OUTDIR/vantro/Cover.bmp
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

#include "platform/qt/qt_internal.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantro_render_art OUTDIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  QGuiApplication app(qargc, argv);
  using namespace vantro::platform;
  const QString out = QString::fromLocal8Bit(argv[1]);
  struct Icon {
    std::uint32_t id;
    const char* name;
  };
  for (Icon icon : {Icon{kIconProgram, "vantro"}, Icon{kIconSecond, "vantro-disc"}}) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      const QString dir = QStringLiteral("%1/icons/hicolor/%2x%2/apps").arg(out).arg(size);
      const QString file = QStringLiteral("%1/%2.png").arg(dir, QLatin1String(icon.name));
      if (!QDir().mkpath(dir) || !qt::RenderArt(icon.id, size, size).save(file, "PNG")) {
        std::fprintf(stderr, "vantro_render_art: cannot write %s\n", qPrintable(file));
        return 1;
      }
    }
  }
  // The cover is a plain 24-bit bitmap, as the covers beside the tunes are.
  const QString cover = out + QStringLiteral("/vantro/Cover.bmp");
  QImage picture = qt::RenderArt(qt::kArtCover, 200, 200).convertToFormat(QImage::Format_RGB888);
  if (!QDir().mkpath(out + QStringLiteral("/vantro")) || !picture.save(cover, "BMP")) {
    std::fprintf(stderr, "vantro_render_art: cannot write %s\n", qPrintable(cover));
    return 1;
  }
  return 0;
}
