// A Qt window: its top-level widget, state, frame, timers, queued deliveries and painting.
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QUrl>

#include <algorithm>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

namespace {

// Adapts a QPainter to the program's Painter interface for one paint pass. Both pointers are
// borrowed, so the object must not outlive the painter that Paint sets up on its stack.
class QtPainterImpl final : public Painter {
 public:
  QtPainterImpl(QPainter* p, QWidget* w) : p_(p), w_(w) {}
  void FillButtonFace(const Rect& r) override {
    p_->fillRect(R(r), w_->palette().color(QPalette::Button));
  }
  void DrawIcon(std::uint32_t iconId, const Rect& r) override {
    QRect rect = R(r);
    p_->drawPixmap(rect, ProgramIcon(iconId).pixmap(rect.size()));
  }
  void DrawImage(const Image& image, const Rect& r) override {
    // The QImage below reads the pixel buffer in place, so a buffer shorter than width times
    // height would be read past its end. The product is taken in size_t so that it does not
    // overflow int.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<std::size_t>(image.width) * image.height)
      return;
    // This constructor wraps the pixels without copying them, at four bytes a pixel with no
    // padding between rows. The image must stay alive until drawImage returns.
    QImage img(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
               image.width * 4, QImage::Format_ARGB32);
    // Without smoothing, a scaled image keeps hard pixel edges.
    p_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p_->drawImage(R(r), img);
  }

 private:
  QPainter* p_;
  QWidget* w_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Widgets

MainWidget::MainWidget(QtWindow* o) : QWidget(nullptr), owner(o) {
  // Closing must not free the widget: Destroy hides it and queues its deletion.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAutoFillBackground(true);
  setAcceptDrops(true);
}

void MainWidget::paintEvent(QPaintEvent*) {
  if (owner) owner->Paint(this);
}

void MainWidget::closeEvent(QCloseEvent* e) {
  // The program decides: closing saves and quits, the window itself stays until destroyed.
  e->ignore();
  // A close request is only passed on. Once the window is dead or has no events object, it is
  // swallowed.
  if (owner && !owner->dead() && owner->events()) owner->events()->OnClose(*owner);
}

// State changes made by the user or the window manager arrive here as well as those made by Show,
// so StateChanged is the one place that reports them.
void MainWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && owner) owner->StateChanged();
}

void MainWidget::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (owner) {
    // Fits once as soon as the event loop turns and once more 300 ms later, for a frame that
    // becomes known late. With the widget as context, the calls are dropped if it is destroyed
    // first; owner is tested again because it may have changed by then.
    QTimer::singleShot(0, this, [this] {
      if (owner) owner->FitFrame();
    });
    QTimer::singleShot(300, this, [this] {
      if (owner) owner->FitFrame();
    });
  }
}

// The desktop tells the frame's size some time after the window shows: fit again whenever the
// window moves or changes size.
void MainWidget::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (owner) owner->FitFrame();
}

// A fit may itself resize the widget and so come back here. That settles, because ApplyNormalSize
// changes nothing once the size is the wanted one.
void MainWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (owner) owner->FitFrame();
}

void MainWidget::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  if (e->button() == Qt::RightButton && owner && !owner->dead() && owner->events())
    owner->events()->OnRightButtonUp(*owner);
}

// The local paths among the dropped URLs.
std::vector<std::string> DroppedPaths(const QMimeData* data) {
  // URLs that are not local files are skipped, so a mixed drop yields only its local paths and a
  // drop of web links yields an empty list.
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(S(url.toLocalFile()));
  return paths;
}

void MainWidget::dragEnterEvent(QDragEnterEvent* e) {
  // Qt sends no drop to a widget that did not accept the drag, so a drag without local paths is
  // refused from the start.
  if (!DroppedPaths(e->mimeData()).empty()) e->acceptProposedAction();
}

void MainWidget::dragMoveEvent(QDragMoveEvent* e) {
  if (!DroppedPaths(e->mimeData()).empty()) e->acceptProposedAction();
}

void MainWidget::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths = DroppedPaths(e->mimeData());
  // The window may have stopped receiving while the drag was under way, so this is asked again
  // before the drop is accepted.
  if (paths.empty() || !owner || !owner->Receives()) return;
  e->acceptProposedAction();
  owner->events()->OnDrop(*owner, paths);
}

// ---------------------------------------------------------------------------------------------
// QtWindow

QtWindow::QtWindow(QtPlatform* platform, WindowEvents* events, bool dialog)
    : platform_(platform), events_(events), dialog_(dialog), serial_(platform->NextSerial()) {}

// The timers have no Qt parent, so the window owns them. MarkDead has already emptied the map if
// it ran before this.
QtWindow::~QtWindow() {
  for (auto& [id, t] : timers_) delete t;
  timers_.clear();
}

void QtWindow::AttachWidget(QWidget* w) { widget_ = w; }

void QtWindow::SetNormalSize(int w, int h) {
  normal_ = Size{ClampWindowSize(w), ClampWindowSize(h)};
  ApplyNormalSize();
}

void QtWindow::ApplyNormalSize() {
  if (!widget_ || dialog_) return;
  // The size asked for is the outer size; the frame's share is known once the window shows.
  QRect frame = widget_->frameGeometry(), inner = widget_->geometry();
  // Example: for a normal size of 300 by 200 and a frame that adds 2 and 30, the client area
  // becomes 298 by 170. While hidden the frame counts as 0, so the client area gets the full 300
  // by 200 until a fit after showing corrects it.
  int dw = widget_->isVisible() ? frame.width() - inner.width() : 0;
  int dh = widget_->isVisible() ? frame.height() - inner.height() : 0;
  // Sizes are held to kMaxWindowSize and positions to the screen, so this cannot overflow.
  QSize want(std::max(1, normal_.w - dw), std::max(1, normal_.h - dh));
  // Limits that are equal tell the window manager the window cannot grow, and it then offers no
  // Maximize: the normal size is kept by giving it back instead.
  if (widget_->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // The minimum stops the user from shrinking the window. Growing is not blocked, but FitFrame
  // undoes it afterwards.
  if (widget_->minimumSize() != want) widget_->setMinimumSize(want);
  if (widget_->size() != want) widget_->resize(want);
}

// growing_ covers the time between asking for a maximised window and Qt reporting that state, when
// the flags still look normal. The widget must exist.
bool QtWindow::InNormalState() const {
  Qt::WindowStates st = widget_->windowState();
  return !growing_ && !(st & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

void QtWindow::FitFrame() {
  // A burst of move and resize events leads to one delayed fit, as fitPending_ turns away the
  // rest.
  if (!widget_ || dead_ || dialog_ || !InNormalState() || fitPending_) return;
  // A window manager that maximises may send the new size before the new state: the size is
  // given back only once the state is known to have stayed normal.
  fitPending_ = true;
  QPointer<QWidget> guard(widget_);
  QTimer::singleShot(kFitDelayMs, widget_, [this, guard] {
    if (!guard) return;
    // Cleared before the size is applied, so that the resize this causes can schedule a further
    // check.
    fitPending_ = false;
    if (!dead_ && InNormalState()) ApplyNormalSize();
  });
}

// Only records the end and its result. From here on commands and timer ticks are dropped, though
// the window is not yet dead.
void QtWindow::MarkEnded(int result) {
  ended_ = true;
  result_ = result;
}

// Runs its work once, however often it is called. dead_ is set first so that nothing more is
// delivered while the rest is taken down.
void QtWindow::MarkDead() {
  if (dead_) return;
  dead_ = true;
  for (auto& [id, t] : timers_) {
    t->stop();
    // This can run inside a timer's own timeout handler, so the timer is freed later from the
    // event loop and not on the spot.
    t->deleteLater();
  }
  timers_.clear();
  platform_->WindowGone(this);
}

void QtWindow::DeliverCommand(ControlId id, std::uint32_t code) {
  AssertUiThread();
  if (dead_ || ended_ || !events_) return;
  events_->OnCommand(*this, id, code);
}

// Acts for the first button that has the default style and a widget. With no such button, the
// command goes out under id 1.
void QtWindow::DefaultButtonCommand() {
  for (const auto& c : controls_)
    if (c.kind == ControlKind::Button && (c.style & kDefaultButton) && c.widget) {
      // The handler may change the controls, so the loop must not go on after this call.
      DeliverCommand(c.id, kClicked);
      return;
    }
  DeliverCommand(1, kClicked);
}

void QtWindow::SetTitle(std::string_view title) {
  Ui([&] {
    if (widget_ && !dead_) widget_->setWindowTitle(Q(title));
  });
}

void QtWindow::StateChanged() {
  if (dead_ || !widget_ || dialog_) return;
  Qt::WindowStates st = widget_->windowState();
  // Minimized is tested first, because a window minimised from the maximised state carries both
  // flags. Anything else, full screen included, counts as Restored.
  SizeEvent ev = (st & Qt::WindowMinimized)   ? SizeEvent::Minimized
                 : (st & Qt::WindowMaximized) ? SizeEvent::Maximized
                                              : SizeEvent::Restored;
  // Reaching the maximised or minimised state ends the wait that Show began; until then a Restored
  // report must not pull the window back to its normal size.
  if (ev != SizeEvent::Restored) growing_ = false;
  if (ev == SizeEvent::Restored && !growing_) FitFrame();
  // Repeats of the same state are not reported, but the first one always is, since sizeKnown_ is
  // still false.
  if (sizeKnown_ && ev == lastSize_) return;
  sizeKnown_ = true;
  lastSize_ = ev;
  if (events_) events_->OnSize(*this, ev);
}

void QtWindow::Show(ShowCommand command) {
  Ui([&] {
    if (dead_ || !widget_) return;
    QWidget* w = widget_;
    // Must be worked out before the cases below set everShown_. Hiding does not count as a first
    // show.
    bool first = !everShown_ && command != ShowCommand::Hide;
    Qt::WindowStates st = w->windowState();
    growing_ = command == ShowCommand::Maximize;
    switch (command) {
      case ShowCommand::Hide: w->hide(); return;
      case ShowCommand::Normal:
        everShown_ = true;
        if (st & (Qt::WindowMinimized | Qt::WindowMaximized)) {
          w->setWindowState(Qt::WindowNoState);
          FitFrame();
        }
        w->show();
        break;
      case ShowCommand::Minimize:
        everShown_ = true;
        if (!w->isVisible()) w->show();
        // Keeps the maximised flag, so that a later Restore can bring the window back maximised.
        w->setWindowState(st | Qt::WindowMinimized);
        break;
      case ShowCommand::Maximize:
        everShown_ = true;
        if (!w->isVisible()) w->show();
        w->setWindowState((st & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        break;
      case ShowCommand::Restore:
        everShown_ = true;
        // Restore goes back one step at a time: a window minimised while maximised first comes
        // back maximised, and only a second Restore makes it normal.
        if (st & Qt::WindowMinimized) {
          w->setWindowState(st & ~Qt::WindowMinimized);
        } else if (st & Qt::WindowMaximized) {
          w->setWindowState(Qt::WindowNoState);
          FitFrame();
        }
        w->show();
        w->raise();
        w->activateWindow();
        break;
    }
    // A plain first show changes no window state, so Qt may send no event for it. The first OnSize
    // is then given by hand, unless a state has already been reported.
    if (first && !sizeKnown_) StateChanged();
  });
}

bool QtWindow::IsMaximized() const {
  return Ui([&] {
    if (!widget_ || dead_) return false;
    Qt::WindowStates st = widget_->windowState();
    return (st & Qt::WindowMaximized) && !(st & Qt::WindowMinimized);
  });
}

bool QtWindow::IsMinimized() const {
  return Ui([&] { return widget_ && !dead_ && (widget_->windowState() & Qt::WindowMinimized); });
}

bool QtWindow::IsShown() const {
  return Ui([&] { return widget_ && !dead_ && widget_->isVisible(); });
}

Rect QtWindow::FrameRect() const {
  return Ui([&] {
    if (!widget_) return Rect{};
    QRect f = widget_->frameGeometry();
    return Rect{f.x(), f.y(), f.width(), f.height()};
  });
}

Size QtWindow::ClientSize() const {
  return Ui([&] {
    if (!widget_) return Size{};
    return Size{widget_->width(), widget_->height()};
  });
}

void QtWindow::MoveOnScreen(int x, int y) {
  if (!widget_) return;
  // The whole desktop (all screens); a frame not known yet is taken as the size asked for.
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect desk = screen ? screen->virtualGeometry() : QRect(0, 0, kMaxWindowSize, kMaxWindowSize);
  QRect frame = widget_->frameGeometry();
  int w = widget_->isVisible() ? frame.width() : normal_.w;
  int h = widget_->isVisible() ? frame.height() : normal_.h;
  Point at = PlaceOnScreen(x, y, w, h, Rect{desk.x(), desk.y(), desk.width(), desk.height()});
  widget_->move(at.x, at.y);
}

void QtWindow::Move(int x, int y) {
  Ui([&] {
    if (widget_ && !dead_) MoveOnScreen(x, y);
  });
}

void QtWindow::SetTopMost(bool topMost) {
  Ui([&] {
    if (!widget_ || dead_) return;
    // Recorded before any early return, so IsTopMost tells what was last asked for, even for a
    // visible dialog whose flags stay as they were.
    topMost_ = topMost;
    bool visible = widget_->isVisible();
    if (dialog_ && visible) {
      // New window flags would hide the dialog, which ends its loop: only bring it up.
      if (topMost) widget_->raise();
      return;
    }
    Qt::WindowStates st = widget_->windowState();
    // Flags that already match are left alone, which spares the window being hidden and shown
    // again.
    if (((widget_->windowFlags() & Qt::WindowStaysOnTopHint) != 0) == topMost) return;
    // Changing the flags hides the window; it comes back as it was.
    sizeKnown_ = true;
    widget_->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    if (visible) {
      widget_->setWindowState(st);
      widget_->show();
    }
  });
}

bool QtWindow::IsTopMost() const {
  return Ui([&] { return topMost_; });
}

void QtWindow::BringToFront() {
  Ui([&] {
    if (!widget_ || dead_) return;
    widget_->raise();
    widget_->activateWindow();
  });
}

void QtWindow::Invalidate(const Rect& r) {
  Ui([&] {
    // Only schedules a repaint; the drawing comes later through paintEvent and Paint.
    if (widget_ && !dead_) widget_->update(R(r));
  });
}

void QtWindow::Paint(QWidget* target) {
  if (dead_ || !events_) return;
  // Qt allows painting on a widget only during its paint event, so this must be reached from
  // there. The painter ends on return, and OnPaint must not keep it.
  QPainter p(target);
  QtPainterImpl painter(&p, target);
  events_->OnPaint(*this, painter);
}

void QtWindow::Destroy() {
  Ui([&] {
    if (dead_) return;
    // Told before MarkDead, while the window still works. Dialogs get no OnDestroy from here.
    if (events_ && !dialog_) events_->OnDestroy(*this);
    QWidget* w = widget_;
    MarkDead();
    if (w) {
      w->hide();
      // Deletion waits for the event loop, as Destroy may be called from one of this widget's own
      // event handlers.
      w->deleteLater();
    }
  });
}

void QtWindow::TimerFired(std::uint32_t timerId) {
  AssertUiThread();
  // A tick may arrive late, after being deferred or queued, so one whose timer has since been
  // killed is dropped here.
  if (dead_ || ended_ || !events_ || timers_.count(timerId) == 0) return;
  if (platform_->Gated()) {
    // While the gate is closed the tick is put aside. Ungate queues it again by serial, and it
    // then passes all these checks afresh.
    platform_->DeferTimer(serial_, timerId);
    return;
  }
  events_->OnTimer(*this, timerId);
}

void QtWindow::SetTimer(std::uint32_t timerId, std::uint32_t periodMs) {
  Ui([&] {
    if (dead_ || ended_ || !widget_) return;
    // A reference into the map: a new id gets an empty slot to fill, while a known id keeps its
    // timer and is restarted with the new period.
    QTimer*& t = timers_[timerId];
    if (!t) {
      t = new QTimer();
      t->setTimerType(Qt::PreciseTimer);
      // The handler finds the window by serial and holds no pointer to it, so a tick for a window
      // no longer registered does nothing.
      const std::uint64_t serial = serial_;
      QtPlatform* platform = platform_;
      QObject::connect(t, &QTimer::timeout, t, [platform, serial, timerId] {
        if (QtWindow* w = platform->WindowBySerial(serial)) w->TimerFired(timerId);
      });
    }
    // A period of 0 would fire without pause.
    t->start(static_cast<int>(std::clamp<std::uint32_t>(periodMs, 10, 0x7FFFFFFF)));
    // Keeps the period as asked for, not as clamped: a request for 0 runs every 10 ms, yet
    // TimerPeriod gives 0.
    t->setProperty("vantroPeriod", static_cast<uint>(periodMs));
  });
}

void QtWindow::KillTimer(std::uint32_t timerId) {
  Ui([&] {
    auto it = timers_.find(timerId);
    if (it == timers_.end()) return;
    it->second->stop();
    // KillTimer may be called from OnTimer, while this very timer is still emitting its signal.
    it->second->deleteLater();
    timers_.erase(it);
  });
}

bool QtWindow::TimerRunning(std::uint32_t timerId) const {
  return Ui([&] { return timers_.count(timerId) != 0; });
}

std::uint32_t QtWindow::TimerPeriod(std::uint32_t timerId) const {
  return Ui([&] {
    auto it = timers_.find(timerId);
    // 0 also stands for a timer that does not exist; TimerRunning tells the two apart.
    return it == timers_.end() ? 0u : it->second->property("vantroPeriod").toUInt();
  });
}

void QtWindow::PostCommand(ControlId id, std::uint32_t code) {
  // The window may be gone before the queued call runs, so the call carries the serial and looks
  // the window up again.
  const std::uint64_t serial = serial_;
  QtPlatform* platform = platform_;
  platform_->dispatcher().Post([platform, serial, id, code] {
    if (QtWindow* w = platform->WindowBySerial(serial)) w->DeliverCommand(id, code);
  });
}

void QtWindow::PostRightButtonUp() {
  const std::uint64_t serial = serial_;
  QtPlatform* platform = platform_;
  platform_->dispatcher().Post([platform, serial] {
    QtWindow* w = platform->WindowBySerial(serial);
    // This path does not go through DeliverCommand, so it makes its own check that the window has
    // not ended and has an events object.
    if (w && !w->ended() && w->events()) w->events()->OnRightButtonUp(*w);
  });
}

void QtWindow::SetSystemMenuEntries(std::span<const MenuEntry> entries) {
  // The desktop offers no way to extend a window's own menu; the entries are kept for readers.
  Ui([&] { systemMenu_.Assign(entries); });
}

std::vector<MenuEntry> QtWindow::SystemMenuEntries() const {
  return Ui([&] { return systemMenu_.Entries(); });
}

}  // namespace vantro::platform::qt
