// The tray, the desktop's document opener and the screen, recorded for the test.
#include <mutex>
#include <string>

#include "platform/headless/headless_internal.h"

namespace vantro::platform::headless {

// Stands in for the desktop by recording what the program asks of it and answering with preset
// values. Tray calls all pass through RecordTray, which keeps both a log of operations and the
// icon's current state. The screen size has its own mutex rather than going through Ui.
bool HeadlessPlatform::TrayAvailable() const {
  return const_cast<HeadlessPlatform*>(this)->Ui([&] { return trayAvailable_; });
}

void HeadlessPlatform::RecordTray(TrayOp::Kind kind, std::string_view tip) {
  Ui([&] {
    std::string cut = CutTip(tip);
    // Logged whether or not it has an effect, so a Modify without an icon still appears in
    // trayOps_ though it leaves trayTip_ alone.
    trayOps_.push_back(TrayOp{kind, cut});
    switch (kind) {
      case TrayOp::Kind::Add:
        trayShown_ = true;
        trayTip_ = cut;
        break;
      case TrayOp::Kind::Modify:
        if (trayShown_) trayTip_ = cut;
        break;
      case TrayOp::Kind::Delete:
        trayShown_ = false;
        trayTip_.clear();
        break;
    }
  });
}

void HeadlessPlatform::TrayAdd(std::string_view tip) { RecordTray(TrayOp::Kind::Add, tip); }
void HeadlessPlatform::TrayModify(std::string_view tip) { RecordTray(TrayOp::Kind::Modify, tip); }
void HeadlessPlatform::TrayDelete() { RecordTray(TrayOp::Kind::Delete, ""); }

// Nothing is opened; the path is noted and the preset result returned.
bool HeadlessPlatform::OpenDocument(const std::string& path) {
  return Ui([&] {
    openedDocuments_.push_back(path);
    return openDocumentResult_;
  });
}

// Only the latest picture is kept, with a running count of them.
void HeadlessPlatform::ShowPicture(std::string_view title, std::string_view svg) {
  Ui([&] {
    pictureShown_ = true;
    pictureTitle_ = std::string(title);
    pictureSvg_ = std::string(svg);
    ++picturesShown_;
  });
}

Size HeadlessPlatform::ScreenSize() const {
  std::lock_guard<std::mutex> g(screenLock_);
  return screen_;
}

void HeadlessPlatform::SetScreenSize(Size size) {
  std::lock_guard<std::mutex> g(screenLock_);
  screen_ = size;
}

}  // namespace vantro::platform::headless
