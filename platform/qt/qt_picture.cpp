// The picture window: an SVG drawing in a window of its own, redrawn at the window's size and the
// screen's pixel ratio, so that it stays sharp on any screen.
#include <QByteArray>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QWidget>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

namespace {

class PictureWindow final : public QWidget {
 public:
  explicit PictureWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("VantroPicture"));
    renderer_.setAspectRatioMode(Qt::KeepAspectRatio);
  }

  void SetDrawing(const QByteArray& svg) {
    renderer_.load(svg);
    if (renderer_.isValid()) {
      const QSize natural = renderer_.defaultSize();
      if (!sized_ && natural.isValid()) resize(natural);
      sized_ = true;
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (renderer_.isValid()) renderer_.render(&p, QRectF(rect()));
  }

 private:
  QSvgRenderer renderer_;
  bool sized_ = false;
};

// UI thread only; cleared by Qt when the user closes the window.
QPointer<PictureWindow> g_picture;

}  // namespace

void QtPlatform::ShowPicture(std::string_view title, std::string_view svg) {
  Ui([&] {
    const bool opening = g_picture.isNull();
    if (opening) g_picture = new PictureWindow(main_ != nullptr ? WidgetOf(main_) : nullptr);
    g_picture->setWindowTitle(QString::fromUtf8(title.data(), static_cast<int>(title.size())));
    g_picture->SetDrawing(QByteArray(svg.data(), static_cast<int>(svg.size())));
    if (opening) {
      g_picture->show();
      g_picture->raise();
    }
  });
}

bool QtPlatform::PictureShown() const {
  return Ui([&] { return !g_picture.isNull() && g_picture->isVisible(); });
}

}  // namespace vantro::platform::qt
