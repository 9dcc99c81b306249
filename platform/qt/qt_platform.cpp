// The Qt platform: the application object, its windows and the message loop.
#include "platform/qt/qt_platform.h"

#include <unistd.h>

#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/qt/qt_internal.h"

namespace vantro::platform {

std::unique_ptr<Platform> CreateQtPlatform(int& argc, char** argv) {
  return std::make_unique<qt::QtPlatform>(argc, argv);
}

}  // namespace vantro::platform

namespace vantro::platform::qt {

namespace {

char** Arguments(int& argc, char** argv) {
  (void)argc;
  return argv;
}

}  // namespace

QtPlatform::QtPlatform(int& argc, char** argv) {
  // The gstreamer media backend copes without a sound device; the program's entry sets this
  // before anything else, this covers tests and tools that create the platform themselves.
  setenv("QT_MEDIA_BACKEND", "gstreamer", 0);
  app_ = std::make_unique<Application>(argc, Arguments(argc, argv));
  app_->platform = this;
  app_->setQuitOnLastWindowClosed(false);
  app_->setApplicationName(QStringLiteral("Vantro"));
  // The desktop entry the window belongs to, so that docks and the panel show its icon and name.
  QGuiApplication::setDesktopFileName(QStringLiteral("vantro"));
  app_->setWindowIcon(ProgramIcon(kIconProgram));
  nonNative_ = QGuiApplication::platformName() == QLatin1String("offscreen") ||
               QGuiApplication::platformName() == QLatin1String("minimal");
  StartWake();
  WatchSessionEnd();
}

QtPlatform::~QtPlatform() {
  dispatcher_.Close();
  delete wakeNotifier_;
  wakeNotifier_ = nullptr;
  if (wakeFd_ >= 0) close(wakeFd_);
  delete tray_;
  tray_ = nullptr;
  for (auto& w : windows_) w->MarkDead();
  main_ = nullptr;
  app_->platform = nullptr;
  // Widgets go before the application object; deleting one window may delete others with it.
  QList<QPointer<QWidget>> tops;
  for (QWidget* w : QApplication::topLevelWidgets()) tops.append(w);
  for (const QPointer<QWidget>& w : tops) delete w.data();
  windows_.clear();
  app_.reset();
}

bool QtPlatform::Alive(std::uint64_t serial) const { return WindowBySerial(serial) != nullptr; }

QtWindow* QtPlatform::WindowBySerial(std::uint64_t serial) const {
  for (const auto& w : windows_)
    if (w->serial() == serial) return w->dead() ? nullptr : w.get();
  return nullptr;
}

QWidget* QtPlatform::WidgetOf(const Window* w) const {
  for (const auto& win : windows_)
    if (win.get() == w) return win->dead() ? nullptr : win->widget();
  return nullptr;
}

void QtPlatform::WindowGone(QtWindow* w) {
  if (main_ == w) main_ = nullptr;
}

Window* QtPlatform::CreateMainWindow(const MainWindowSpec& desc) {
  return Ui([&]() -> Window* {
    auto owned = std::make_unique<QtWindow>(this, desc.events, false);
    QtWindow* w = owned.get();
    windows_.push_back(std::move(owned));
    auto* widget = new MainWidget(w);
    widget->setObjectName(QString::fromStdString(desc.className));
    widget->setWindowTitle(
        QString::fromUtf8(desc.title.data(), static_cast<int>(desc.title.size())));
    widget->setWindowIcon(ProgramIcon(kIconProgram));
    widget->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint);
    w->AttachWidget(widget);
    w->SetNormalSize(desc.width, desc.height);
    // A saved corner may be any value the settings file held: it is kept on the desktop.
    if (desc.x && desc.y) w->MoveOnScreen(*desc.x, *desc.y);
    main_ = w;
    if (desc.events) desc.events->OnCreate(*w);
    return w;
  });
}

Window* QtPlatform::MainWindow() const {
  return Ui([&]() -> Window* { return main_ && !main_->dead() ? main_ : nullptr; });
}

namespace {

// The toolkit ends the process with exit() when its display connection breaks, and exit() would
// tear down statics (the session bus among them) beneath objects still in use. A handler
// registered as the loop starts runs before any of those: it says the last words and ends the
// process without the teardown.
std::function<void()> g_lastWords;
std::atomic<bool> g_inRun{false};
std::atomic<bool> g_ending{false};
Qt::HANDLE g_uiThread = nullptr;

void EndWithoutTeardown() {
  if (!g_inRun.load()) return;  // an ordinary end after the loop: nothing to do here
  if (!g_ending.exchange(true) && QThread::currentThreadId() == g_uiThread && g_lastWords) {
    g_lastWords();
  }
  std::fflush(nullptr);
  _exit(1);
}

}  // namespace

void QtPlatform::SetLastWords(std::function<void()> call) { g_lastWords = std::move(call); }

int QtPlatform::Run() {
  if (!IsUiThread()) return -1;
  if (quitRequested_) return quitCode_;
  static const bool registered = [] { return std::atexit(&EndWithoutTeardown) == 0; }();
  (void)registered;
  g_uiThread = QThread::currentThreadId();
  g_inRun.store(true);
  int code = QApplication::exec();
  g_inRun.store(false);
  return quitRequested_ ? quitCode_ : code;
}

void QtPlatform::Quit(int code) {
  Ui([&] {
    if (quitRequested_) return;
    quitRequested_ = true;
    quitCode_ = code;
    // Queued, as the quit message is: work already posted still runs first.
    dispatcher_.Post([code] { QCoreApplication::exit(code); });
  });
}

}  // namespace vantro::platform::qt
