// The tray, the desktop's document opener, the screen and the end of the session.
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QUrl>

#include <cstdint>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

namespace {
// Written by the signal handler, read on the UI thread; the handler may only write to it.
int g_signalFd = -1;
}  // namespace

void QtPlatform::WatchSessionEnd() {
  Application* app = app_.get();
  QObject::connect(app, &QGuiApplication::commitDataRequest, app, [this](QSessionManager&) {
    if (main_ && !main_->dead() && main_->events()) main_->events()->OnEndSession(*main_);
  });
  // A desktop without a session manager ends programs with SIGTERM or SIGHUP, and a terminal
  // with SIGINT: treat them as the end of the session, so the settings are saved.
  g_signalFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (g_signalFd >= 0) {
    auto* notifier = new QSocketNotifier(g_signalFd, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [this] {
      std::uint64_t count = 0;
      while (read(g_signalFd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
      }
      if (main_ && !main_->dead() && main_->events()) {
        main_->events()->OnEndSession(*main_);
      } else {
        Quit(0);
      }
    });
    struct sigaction action {};
    action.sa_handler = [](int) {
      const std::uint64_t one = 1;
      ssize_t ignored = write(g_signalFd, &one, sizeof one);
      (void)ignored;
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &action, nullptr);
  }
}

bool QtPlatform::TrayAvailable() const {
  return Ui([&] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

void QtPlatform::EnsureTray() {
  if (tray_) return;
  tray_ = new QSystemTrayIcon(ProgramIcon(kIconProgram));
  QObject::connect(tray_, &QSystemTrayIcon::activated, tray_,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (!main_ || main_->dead() || !main_->events()) return;
                     TrayEvent e = TrayEvent::MouseMove;
                     if (reason == QSystemTrayIcon::DoubleClick) e = TrayEvent::DoubleClick;
                     if (reason == QSystemTrayIcon::Context) e = TrayEvent::RightButtonDown;
                     main_->events()->OnTray(*main_, e);
                   });
}

void QtPlatform::TrayAdd(std::string_view tip) {
  Ui([&] {
    EnsureTray();
    trayTip_ = CutTip(tip);
    tray_->setToolTip(QString::fromUtf8(trayTip_.data(), static_cast<int>(trayTip_.size())));
    // Without a tray host nothing shows; the window stays hidden until the program restores it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
  });
}

void QtPlatform::TrayModify(std::string_view tip) {
  Ui([&] {
    if (!tray_) return;
    trayTip_ = CutTip(tip);
    tray_->setToolTip(QString::fromUtf8(trayTip_.data(), static_cast<int>(trayTip_.size())));
  });
}

void QtPlatform::TrayDelete() {
  Ui([&] {
    if (tray_) tray_->hide();
    trayTip_.clear();
  });
}

bool QtPlatform::OpenDocument(const std::string& path) {
  return Ui([&] {
    QString p = QString::fromUtf8(path.data(), static_cast<int>(path.size()));
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(p).absoluteFilePath()));
  });
}

Size QtPlatform::ScreenSize() const {
  return Ui([&] {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return Size{};
    return Size{s->size().width(), s->size().height()};
  });
}

}  // namespace vantro::platform::qt
