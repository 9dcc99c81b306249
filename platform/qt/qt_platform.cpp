#include "platform/qt/qt_platform.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/qt/qt_internal.h"

namespace vantro::platform {

namespace {
// Written by the signal handler, read on the UI thread; the handler may only write to it.
int g_signalFd = -1;
}  // namespace

std::unique_ptr<Platform> CreateQtPlatform(int& argc, char** argv) {
  return std::make_unique<qt::QtPlatform>(argc, argv);
}

namespace qt {

// ---------------------------------------------------------------------------------------------
// Keys

std::uint32_t VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return keys::kNumpad0 + (key - Qt::Key_0);
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint32_t>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return keys::kF1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_Play:
      return keys::kPlay;
    case Qt::Key_Escape: return keys::kEscape;
    case Qt::Key_Return:
    case Qt::Key_Enter: return keys::kReturn;
    case Qt::Key_Backspace: return keys::kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return keys::kTab;
    case Qt::Key_Space: return keys::kSpace;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return keys::kLeft;
    case Qt::Key_Up: return keys::kUp;
    case Qt::Key_Right: return keys::kRight;
    case Qt::Key_Down: return keys::kDown;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return keys::kDelete;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    default: return 0;
  }
}

int QtKeyOf(std::uint32_t vk, Qt::KeyboardModifiers* modifiers, QString* text) {
  *modifiers = Qt::NoModifier;
  text->clear();
  if (vk >= 'A' && vk <= 'Z') {
    *text = QString(QChar(static_cast<char16_t>(vk - 'A' + 'a')));
    return Qt::Key_A + static_cast<int>(vk - 'A');
  }
  if (vk >= '0' && vk <= '9') {
    *text = QString(QChar(static_cast<char16_t>(vk)));
    return Qt::Key_0 + static_cast<int>(vk - '0');
  }
  if (vk >= keys::kNumpad0 && vk <= keys::kNumpad0 + 9) {
    *modifiers = Qt::KeypadModifier;
    *text = QString(QChar(static_cast<char16_t>('0' + (vk - keys::kNumpad0))));
    return Qt::Key_0 + static_cast<int>(vk - keys::kNumpad0);
  }
  if (vk >= keys::kF1 && vk < keys::kF1 + 24) return Qt::Key_F1 + static_cast<int>(vk - keys::kF1);
  switch (vk) {
    case keys::kPlay: return Qt::Key_MediaPlay;
    case keys::kEscape: *text = QString(QChar(0x1B)); return Qt::Key_Escape;
    case keys::kReturn: *text = QStringLiteral("\r"); return Qt::Key_Return;
    case keys::kBackspace: *text = QString(QChar(0x08)); return Qt::Key_Backspace;
    case keys::kTab: *text = QStringLiteral("\t"); return Qt::Key_Tab;
    case keys::kSpace: *text = QStringLiteral(" "); return Qt::Key_Space;
    case keys::kLeft: return Qt::Key_Left;
    case keys::kUp: return Qt::Key_Up;
    case keys::kRight: return Qt::Key_Right;
    case keys::kDown: return Qt::Key_Down;
    case keys::kDelete: return Qt::Key_Delete;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Fonts and icons

QFont FontOf(const FontSpec& desc) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (desc.serif) {
    f.setFamily(QStringLiteral("Times New Roman"));
    f.setStyleHint(QFont::Serif);
  } else {
    f.setStyleHint(QFont::SansSerif);
  }
  if (desc.pixelHeight > 0) {
    f.setPixelSize(desc.pixelHeight);
  } else if (desc.pointSize > 0) {
    f.setPointSize(desc.pointSize);
  } else {
    f.setPointSize(8);
  }
  return f;
}

void DialogBaseUnits(const QFont& font, int* avgCharWidth, int* lineHeight) {
  QFontMetrics fm(font);
  int w = fm.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  *avgCharWidth = std::max(1, (w / 26 + 1) / 2);
  *lineHeight = std::max(1, fm.height());
}

namespace {

QPixmap DrawIcon500(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QLinearGradient g(0, 0, s, s);
  g.setColorAt(0, QColor(0x2a, 0x7d, 0xe1));
  g.setColorAt(1, QColor(0x1b, 0x3a, 0x8c));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.2, s * 0.2);
  // A pair of joined quavers.
  p.setBrush(Qt::white);
  const double headW = s * 0.24, headH = s * 0.18;
  QRectF head1(s * 0.16, s * 0.62, headW, headH), head2(s * 0.56, s * 0.54, headW, headH);
  p.drawEllipse(head1);
  p.drawEllipse(head2);
  const double stem = std::max(1.0, s * 0.07);
  p.drawRect(QRectF(head1.right() - stem, s * 0.26, stem, head1.center().y() - s * 0.26));
  p.drawRect(QRectF(head2.right() - stem, s * 0.18, stem, head2.center().y() - s * 0.18));
  QPainterPath beam;
  beam.moveTo(head1.right() - stem, s * 0.26);
  beam.lineTo(head2.right(), s * 0.18);
  beam.lineTo(head2.right(), s * 0.18 + s * 0.12);
  beam.lineTo(head1.right() - stem, s * 0.26 + s * 0.12);
  beam.closeSubpath();
  p.drawPath(beam);
  return pm;
}

QPixmap DrawIcon501(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  // A disc with its hole and a highlight.
  QRadialGradient g(s * 0.4, s * 0.35, s * 0.6);
  g.setColorAt(0, QColor(0xf4, 0xf4, 0xf8));
  g.setColorAt(1, QColor(0x8a, 0x90, 0xa8));
  p.setPen(QPen(QColor(0x40, 0x44, 0x58), std::max(1.0, s / 32)));
  p.setBrush(g);
  p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
  p.setBrush(QColor(0xe0, 0x9a, 0x2a));
  p.drawEllipse(QRectF(s * 0.34, s * 0.34, s * 0.32, s * 0.32));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(s * 0.45, s * 0.45, s * 0.10, s * 0.10));
  return pm;
}

}  // namespace

QIcon ProgramIcon(std::uint32_t iconId) {
  static QIcon icons[2];
  int i = iconId == kIconSecond ? 1 : 0;
  if (icons[i].isNull()) {
    for (int size : {16, 20, 24, 32, 48, 64, 128})
      icons[i].addPixmap(i == 0 ? DrawIcon500(size) : DrawIcon501(size));
  }
  return icons[i];
}

// ---------------------------------------------------------------------------------------------
// Application

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  // Each key press reaches notify once; its propagation to parent widgets happens inside.
  if (platform != nullptr && event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
    if (platform->HandleKey(receiver, static_cast<QKeyEvent*>(event))) return true;
  }
  return QApplication::notify(receiver, event);
}

// ---------------------------------------------------------------------------------------------
// QtPlatform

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
  app_->setWindowIcon(ProgramIcon(kIconProgram));
  nonNative_ = QGuiApplication::platformName() == QLatin1String("offscreen") ||
               QGuiApplication::platformName() == QLatin1String("minimal");
  Application* app = app_.get();
  // Work from other threads wakes the UI thread through an eventfd: the write and the read
  // order the two threads in a way the thread checker sees, and nothing crosses in Qt's queue.
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, app);
  QObject::connect(wakeNotifier_, &QSocketNotifier::activated, app, [this] {
    std::uint64_t count = 0;
    while (read(wakeFd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
    }
    if (Gated()) {
      drainDeferred_ = true;
      return;
    }
    dispatcher_.Drain();
  });
  const int fd = wakeFd_;
  dispatcher_.SetWake([fd] {
    const std::uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  });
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

void QtPlatform::WindowGone(QtWindow* w) {
  if (main_ == w) main_ = nullptr;
}

void QtPlatform::Ungate() {
  if (--gate_ > 0) return;
  auto timers = std::move(deferredTimers_);
  deferredTimers_.clear();
  if (drainDeferred_ || dispatcher_.Pending() > 0) {
    drainDeferred_ = false;
    QMetaObject::invokeMethod(app_.get(), [this] { dispatcher_.Drain(); }, Qt::QueuedConnection);
  }
  for (const auto& [serial, id] : timers) {
    std::uint64_t s = serial;
    std::uint32_t timerId = id;
    QMetaObject::invokeMethod(
        app_.get(),
        [this, s, timerId] {
          if (QtWindow* w = WindowBySerial(s)) w->TimerFired(timerId);
        },
        Qt::QueuedConnection);
  }
}

bool QtPlatform::HandleKey(QObject* receiver, QKeyEvent* event) {
  if (!keyHook_ || modal_ > 0) return false;
  // Alt with a key is a system key on the desktop this program was made for: no shortcut.
  if (event->modifiers() & Qt::AltModifier) return false;
  // The main window, its children, and windows that belong to it such as the full-screen video.
  bool ours = false;
  for (QWidget* p = static_cast<QWidget*>(receiver); p && !ours; p = p->parentWidget()) {
    for (const auto& win : windows_)
      if (!win->dead() && !win->dialog() && win->widget() == p) ours = true;
  }
  if (!ours) return false;
  std::uint32_t vk = VirtualKeyOf(event->key(), event->modifiers());
  if (vk == 0) return false;
  auto hook = keyHook_;  // the hook may replace itself
  return hook(vk);
}

Window* QtPlatform::CreateMainWindow(const MainWindowSpec& desc) {
  return Ui([&]() -> Window* {
    auto owned = std::make_unique<QtWindow>(this, desc.events, false);
    QtWindow* w = owned.get();
    windows_.push_back(std::move(owned));
    auto* widget = new MainWidget(w);
    widget->setObjectName(QString::fromStdString(desc.className));
    widget->setWindowTitle(QString::fromUtf8(desc.title.data(), static_cast<int>(desc.title.size())));
    widget->setWindowIcon(ProgramIcon(kIconProgram));
    widget->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint);
    w->AttachWidget(widget);
    w->SetNormalSize(desc.width, desc.height);
    if (desc.x && desc.y) widget->move(*desc.x, *desc.y);
    main_ = w;
    if (desc.events) desc.events->OnCreate(*w);
    return w;
  });
}

Window* QtPlatform::MainWindow() const {
  return Ui([&]() -> Window* { return main_ && !main_->dead() ? main_ : nullptr; });
}

void QtPlatform::SetKeyHook(std::function<bool(std::uint32_t)> hook) {
  Ui([&] { keyHook_ = std::move(hook); });
}

int QtPlatform::Run() {
  if (!IsUiThread()) return -1;
  if (quitRequested_) return quitCode_;
  int code = QApplication::exec();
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

int QtPlatform::RunDialog(const DialogTemplate& tmpl, WindowEvents& events, Window* owner) {
  return Ui([&] {
    auto owned = std::make_unique<QtWindow>(this, &events, true);
    QtWindow* w = owned.get();
    windows_.push_back(std::move(owned));
    QWidget* parent = nullptr;
    if (auto* o = dynamic_cast<QtWindow*>(owner); o && !o->dead()) parent = o->widget();
    auto* dlg = new DialogWidget(w, parent);
    dlg->setWindowTitle(QString::fromUtf8(tmpl.caption.data(), static_cast<int>(tmpl.caption.size())));
    Qt::WindowFlags flags = Qt::Dialog;
    if (tmpl.noCaption) flags |= Qt::CustomizeWindowHint;
    else flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    dlg->setWindowFlags(flags);
    QFont font = FontOf(tmpl.font);
    dlg->setFont(font);
    w->SetDialogFont(font);
    int cw = 0, lh = 0;
    DialogBaseUnits(font, &cw, &lh);
    Rect size = DialogUnitsToPixels(Rect{0, 0, tmpl.width, tmpl.height}, cw, lh);
    dlg->setFixedSize(std::max(1, size.w), std::max(1, size.h));
    w->AttachWidget(dlg);
    for (const DialogControl& c : tmpl.controls)
      w->CreateControl(ControlSpec{c.id, c.kind, c.text, DialogUnitsToPixels(c.rect, cw, lh), c.style});
    // Centred on the screen (or the owner when there is one).
    QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                  : QRect(0, 0, 800, 600);
    if (parent && parent->isVisible()) area = parent->frameGeometry();
    dlg->move(area.center() - QPoint(size.w / 2, size.h / 2));
    events.OnInitDialog(*w);
    int result = 0;
    if (!w->ended()) {
      EnterModal();
      dlg->exec();
      LeaveModal();
    }
    result = w->result();
    w->MarkDead();
    dlg->hide();
    dlg->deleteLater();
    return result;
  });
}

void QtPlatform::MessageBox(Window* owner, std::string_view text, std::string_view caption) {
  Ui([&] {
    QWidget* parent = nullptr;
    if (auto* o = dynamic_cast<QtWindow*>(owner); o && !o->dead()) parent = o->widget();
    QMessageBox box(QMessageBox::NoIcon,
                    QString::fromUtf8(caption.data(), static_cast<int>(caption.size())),
                    QString::fromUtf8(text.data(), static_cast<int>(text.size())), QMessageBox::Ok,
                    parent);
    EnterModal();
    box.exec();
    LeaveModal();
  });
}

namespace {

// "Playlist (*.m3u)" with pattern "*.m3u;*.M3U" becomes "Playlist (*.m3u *.M3U)".
QString NameFilterOf(const FileFilter& f) {
  QString name = QString::fromUtf8(f.name.data(), static_cast<int>(f.name.size()));
  int paren = name.indexOf(QLatin1Char('('));
  if (paren >= 0) name = name.left(paren);
  name = name.trimmed();
  QString patterns = QString::fromUtf8(f.pattern.data(), static_cast<int>(f.pattern.size()));
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  if (patterns.trimmed().isEmpty()) patterns = QStringLiteral("*");
  return name + QStringLiteral(" (") + patterns.trimmed() + QStringLiteral(")");
}

}  // namespace

std::optional<FileDialogAnswer> QtPlatform::RunFileDialog(Window* owner,
                                                          const FileDialogRequest& request,
                                                          bool save) {
  return Ui([&]() -> std::optional<FileDialogAnswer> {
    QWidget* parent = nullptr;
    if (auto* o = dynamic_cast<QtWindow*>(owner); o && !o->dead()) parent = o->widget();
    QFileDialog dlg(parent, QString::fromUtf8(request.title.data(), static_cast<int>(request.title.size())));
    if (nonNative_) dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    for (const auto& f : request.filters) filters << NameFilterOf(f);
    if (!filters.isEmpty()) {
      dlg.setNameFilters(filters);
      int index = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                      ? request.filterIndex - 1
                      : 0;
      dlg.selectNameFilter(filters[index]);
    }
    if (!request.proposedName.empty()) {
      QString proposed = QString::fromUtf8(request.proposedName.data(),
                                           static_cast<int>(request.proposedName.size()));
      QFileInfo info(proposed);
      if (info.isAbsolute()) dlg.setDirectory(info.absolutePath());
      dlg.selectFile(info.isAbsolute() ? info.fileName() : proposed);
    }
    EnterModal();
    int r = dlg.exec();
    LeaveModal();
    if (r != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    FileDialogAnswer a;
    a.path = dlg.selectedFiles().front().toStdString();
    int chosen = filters.indexOf(dlg.selectedNameFilter());
    a.filterIndex = chosen >= 0 ? chosen + 1 : (request.filterIndex >= 1 ? request.filterIndex : 1);
    return a;
  });
}

std::optional<FileDialogAnswer> QtPlatform::OpenFileDialog(Window* owner,
                                                           const FileDialogRequest& request) {
  return RunFileDialog(owner, request, false);
}

std::optional<FileDialogAnswer> QtPlatform::SaveFileDialog(Window* owner,
                                                           const FileDialogRequest& request) {
  return RunFileDialog(owner, request, true);
}

std::optional<std::string> QtPlatform::ChooseFolder(Window* owner, std::string_view title) {
  return Ui([&]() -> std::optional<std::string> {
    QWidget* parent = nullptr;
    if (auto* o = dynamic_cast<QtWindow*>(owner); o && !o->dead()) parent = o->widget();
    QFileDialog dlg(parent, QString::fromUtf8(title.data(), static_cast<int>(title.size())));
    if (nonNative_) dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    EnterModal();
    int r = dlg.exec();
    LeaveModal();
    if (r != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().front().toStdString();
  });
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

void QtPlatform::StartIdleThread(std::function<void()> job) {
  try {
    std::thread([job = std::move(job)] {
      sched_param param{};
      param.sched_priority = 0;
      pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
      job();
    }).detach();
  } catch (const std::system_error&) {
    // No thread could be made: the job is dropped and a later tick asks again.
  }
}

bool QtPlatform::IsUiThread() const { return dispatcher_.IsUiThread(); }

void QtPlatform::CallOnUiThread(const std::function<void()>& call) { dispatcher_.Call(call); }

std::uint32_t QtPlatform::TickCount() const {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  return static_cast<std::uint32_t>(ms);
}

}  // namespace qt
}  // namespace vantro::platform
