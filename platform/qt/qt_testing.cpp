/*
 * Drives the program's Qt windows from inside the process, as a user's hand would, and reads back
 * what the widgets really show. A control is reached from its Window and ControlId, while dialogs,
 * message boxes and menus are found through QApplication as whatever is active or visible at that
 * moment. The calls touch widgets directly, so they belong on the UI thread. None of the finders
 * waits: a target that is not there yet gives false, null or an empty answer, so let ProcessEvents
 * or ProcessUntil run the event loop first.
 */
#include "platform/qt/qt_testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt_testing {

using qt::QtWindow;

namespace {

// Null both for a window that is not a QtWindow and for an id without a widget, so callers need a
// single check.
QWidget* WidgetOf(Window& w, ControlId id) {
  auto* q = dynamic_cast<QtWindow*>(&w);
  return q ? q->ControlWidget(id) : nullptr;
}

// Asks isHidden rather than isVisible: a control counts as usable while its window is not shown,
// as long as it was not hidden itself. Null is accepted, so the result of a failed cast can be
// passed straight in.
bool Usable(QWidget* w) { return w && !w->isHidden() && w->isEnabled(); }

qt::QtPlatform* Platform() {
  auto* app = dynamic_cast<qt::Application*>(QCoreApplication::instance());
  return app ? app->platform : nullptr;
}

// The active modal widget goes first because it is the one taking input; the search of visible
// top-level windows then finds boxes opened without being modal.
template <class T>
T* Showing() {
  if (auto* m = qobject_cast<T*>(QApplication::activeModalWidget())) return m;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
  return nullptr;
}

}  // namespace

// The loop tests the time at its end, so even 0 ms gives one pass over the waiting events.
void ProcessEvents(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  } while (t.elapsed() < ms);
}

// The condition is tested after each pass and before the clock, so a timeout of 0 still gets one
// pass and one test, and a condition met in the last pass counts as met.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done()) return true;
    if (t.elapsed() >= timeoutMs) return false;
    QThread::msleep(1);
  }
}

// Schedule the answer with this before a call that opens a modal dialog: that call does not return
// until the dialog closes, but the dialog's own event loop still runs the timer. With the
// application object as context, the call is dropped if the application goes first.
void After(int ms, std::function<void()> f) {
  QTimer::singleShot(ms, QCoreApplication::instance(), [f = std::move(f)] { f(); });
}

// A dialog's widget can still be up when its owner is gone or marked dead, so both are checked
// before the owner is handed out.
Window* ActiveDialog() {
  auto* d = dynamic_cast<qt::DialogWidget*>(QApplication::activeModalWidget());
  if (!d || !d->owner || d->owner->dead()) return nullptr;
  return d->owner;
}

// 0 stands for no live dialog, under the same conditions as ActiveDialog.
std::uint64_t ActiveDialogSerial() {
  auto* d = dynamic_cast<qt::DialogWidget*>(QApplication::activeModalWidget());
  if (!d || !d->owner || d->owner->dead()) return 0;
  return d->owner->serial();
}

std::size_t WindowCount() {
  qt::QtPlatform* p = Platform();
  return p ? p->WindowCount() : 0;
}

// Counts hidden widgets too, and those waiting for deleteLater, so run the event loop before
// expecting a closed dialog to drop out of the number.
std::size_t DialogWidgetCount() {
  std::size_t n = 0;
  for (QWidget* w : QApplication::allWidgets())
    if (dynamic_cast<qt::DialogWidget*>(w)) ++n;
  return n;
}

void PressKey(std::uint32_t virtualKey) {
  Qt::KeyboardModifiers mods;
  QString text;
  int key = qt::QtKeyOf(virtualKey, &mods, &text);
  if (key == 0) return;
  QWidget* target = QApplication::focusWidget();
  // Without an active window Qt reports no focus widget. The key then goes to the focus remembered
  // by the modal widget, or else by the main window, and to that window itself if it remembers
  // none.
  if (!target) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      target = modal->focusWidget() ? modal->focusWidget() : modal;
    } else if (qt::QtPlatform* p = Platform()) {
      if (auto* main = dynamic_cast<QtWindow*>(p->MainWindow()); main && main->widget())
        target = main->widget()->focusWidget() ? main->widget()->focusWidget() : main->widget();
    }
  }
  if (!target) return;
  // sendEvent delivers at once, so the press is fully handled before the release is sent.
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(target, &release);
}

bool Click(Window& w, ControlId id) {
  auto* b = qobject_cast<QAbstractButton*>(WidgetOf(w, id));
  if (!Usable(b)) return false;
  b->click();
  return true;
}

bool ChooseItem(Window& w, ControlId id, int index) {
  auto* c = qobject_cast<QComboBox*>(WidgetOf(w, id));
  if (!Usable(c) || index < 0 || index >= c->count()) return false;
  c->setCurrentIndex(index);
  // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is emitted
  // by hand. As with a real choice, it also comes when the index was already current.
  emit c->activated(index);
  return true;
}

bool MoveSlider(Window& w, ControlId id, int position) {
  auto* s = qobject_cast<QSlider*>(WidgetOf(w, id));
  if (!Usable(s)) return false;
  // With tracking on, this is the move a drag makes: it triggers the slider's action.
  s->setSliderPosition(position);
  return true;
}

namespace {

// The fraction runs along the width at middle height: 0.25 on a slider 200 pixels wide is x = 50.
// The held buttons are those after the event, hence none on release.
bool MouseOnSlider(Window& w, ControlId id, double fraction, QEvent::Type type) {
  auto* s = qobject_cast<QSlider*>(WidgetOf(w, id));
  if (!Usable(s)) return false;
  const QPointF at(fraction * s->width(), s->height() / 2.0);
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, at, s->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(s, &e);
  return true;
}

}  // namespace

// A drag is made of three calls in mouse order: this one, DragSliderTo as often as needed, then
// ReleaseSliderAt.
bool PressSliderAt(Window& w, ControlId id, double fraction) {
  return MouseOnSlider(w, id, fraction, QEvent::MouseButtonPress);
}
bool DragSliderTo(Window& w, ControlId id, double fraction) {
  return MouseOnSlider(w, id, fraction, QEvent::MouseMove);
}
bool ReleaseSliderAt(Window& w, ControlId id, double fraction) {
  return MouseOnSlider(w, id, fraction, QEvent::MouseButtonRelease);
}

bool DropOnWindow(Window& w, const std::vector<std::string>& paths) {
  auto* q = dynamic_cast<QtWindow*>(&w);
  if (!q || !q->widget()) return false;
  QList<QUrl> urls;
  for (const std::string& p : paths) {
    const QString text = QString::fromStdString(p);
    // Text holding "://" is taken as a URL as it stands; anything else, such as /music/a.mp3,
    // becomes a file URL.
    urls.push_back(text.contains(QStringLiteral("://")) ? QUrl(text) : QUrl::fromLocalFile(text));
  }
  QMimeData data;
  data.setUrls(urls);
  QWidget* target = q->widget();
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A window that refuses the drag on entry would never be sent the drop, so it is not sent here
  // either.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// The first tool button found steps up and the second down: 3 clicks the first three times, -3 the
// second three times. 0 clicks nothing and still returns true.
bool Spin(Window& w, ControlId id, int steps) {
  QWidget* u = WidgetOf(w, id);
  if (!Usable(u)) return false;
  auto buttons = u->findChildren<QToolButton*>();
  if (buttons.size() < 2) return false;
  QToolButton* b = steps > 0 ? buttons[0] : buttons[1];
  for (int i = 0; i < (steps > 0 ? steps : -steps); ++i) b->click();
  return true;
}

bool DoubleClickRow(Window& w, ControlId id, int row) {
  auto* t = qobject_cast<QTableWidget*>(WidgetOf(w, id));
  if (!Usable(t) || row < 0 || row >= t->rowCount()) return false;
  // A real double click selects the row before its signal arrives, so handlers that read the
  // selection find the right row.
  t->selectRow(row);
  emit t->cellDoubleClicked(row, 0);
  return true;
}

bool RightClick(Window& w, ControlId id) {
  QWidget* c = WidgetOf(w, id);
  if (!Usable(c)) return false;
  // Emitting the signal reaches its handlers directly, without a mouse event; the point is in the
  // control's own coordinates.
  emit c->customContextMenuRequested(QPoint(1, 1));
  return true;
}

void UserClose(Window& w) {
  auto* q = dynamic_cast<QtWindow*>(&w);
  // close() passes through the window's closeEvent, so the window may refuse or merely hide, as
  // when the user closes it.
  if (q && q->widget()) q->widget()->close();
}

bool HasFocus(Window& w, ControlId id) {
  QWidget* c = WidgetOf(w, id);
  // In a window that is not active no widget has the focus, but the window remembers which one
  // gets it on activation; that one counts as well.
  return c && (c->hasFocus() || (c->window() && c->window()->focusWidget() == c));
}

bool ControlFont(Window& w, ControlId id, int* pixelHeight, bool* serif) {
  QWidget* c = WidgetOf(w, id);
  if (!c) return false;
  // The height comes from the font Qt actually found, while serif tells the style hint that was
  // asked for.
  QFontInfo info(c->font());
  *pixelHeight = info.pixelSize();
  *serif = c->font().styleHint() == QFont::Serif;
  return true;
}

// True only when the windows and parents around the control are shown too; RealWidget instead
// tells visibility relative to the window, even while that is hidden.
bool ControlShownOnScreen(Window& w, ControlId id) {
  QWidget* c = WidgetOf(w, id);
  return c && c->isVisible();
}

std::optional<WidgetState> RealWidget(Window& w, ControlId id) {
  auto* q = dynamic_cast<QtWindow*>(&w);
  QWidget* c = WidgetOf(w, id);
  QWidget* top = q ? q->widget() : nullptr;
  // mapTo needs a real ancestor, so a control that does not lie inside the window's widget gives
  // no state.
  if (!c || !top || !top->isAncestorOf(c)) return std::nullopt;
  const QPoint origin = c->mapTo(top, QPoint(0, 0));
  WidgetState state;
  state.geometry = Rect{origin.x(), origin.y(), c->width(), c->height()};
  state.visible = c->isVisibleTo(top);
  return state;
}

bool DialogBaseUnitsOf(Window& w, int* avgCharWidth, int* lineHeight) {
  auto* q = dynamic_cast<QtWindow*>(&w);
  auto* d = q ? qobject_cast<QDialog*>(q->widget()) : nullptr;
  if (!d) return false;
  qt::DialogBaseUnits(d->font(), avgCharWidth, lineHeight);
  return true;
}

std::vector<std::string> UnfitTexts(Window& w) {
  auto* q = dynamic_cast<QtWindow*>(&w);
  // An empty list would read as nothing found, so a foreign window returns an entry of its own.
  if (!q) return {"not a window of this platform"};
  return qt::UnfitTexts(*q);
}

void SetDesktopFontSize(int pointSize) {
  QFont f = QApplication::font();
  f.setPointSize(pointSize);
  QApplication::setFont(f);
}

bool SaveWindowPicture(Window& w, const std::string& path) {
  auto* q = dynamic_cast<QtWindow*>(&w);
  if (!q || !q->widget()) return false;
  return q->widget()->grab().save(QString::fromStdString(path));
}

long PixelAt(Window& w, int x, int y) {
  auto* q = dynamic_cast<QtWindow*>(&w);
  if (!q || !q->widget()) return -1;
  // grab() renders the widget itself, so nothing lying over it on the screen gets in. x and y
  // count image pixels: at a device pixel ratio of 2, a widget 100 wide gives an image 200 wide.
  QImage image = q->widget()->grab().toImage();
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return -1;
  // The mask drops alpha and leaves 0xRRGGBB, which is never negative, so -1 stays free for
  // failure.
  return static_cast<long>(image.pixel(x, y) & 0xFFFFFF);
}

// Gives a place only when exactly one video widget shows; none or several give nullopt. filled is
// left untouched when none shows.
std::optional<Rect> ShownVideo(bool* filled) {
  std::optional<Rect> shown;
  int count = 0;
  for (QWidget* w : QApplication::allWidgets()) {
    // The test by class name also matches classes derived from QVideoWidget and needs no
    // multimedia header here.
    QWidget* video = w->inherits("QVideoWidget") ? w : nullptr;
    if (video == nullptr || !video->isVisible() || !video->window()->isVisible()) continue;
    count += 1;
    // A window's geometry is already in screen coordinates; a child's is relative to its parent
    // and has to be mapped.
    const QRect r = video->isWindow() ? video->geometry()
                                      : QRect(video->mapToGlobal(QPoint(0, 0)), video->size());
    shown = Rect{r.x(), r.y(), r.width(), r.height()};
    if (filled) {
      *filled = true;
      // The picture is drawn by an inner widget, so a direct child with another size or place
      // means the picture does not fill its area. Without children filled stays true.
      for (QWidget* inner : video->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (inner->geometry() != video->rect()) *filled = false;
    }
  }
  return count == 1 ? shown : std::nullopt;
}

// Each output pointer may be null, and an empty png skips saving. colour is compared as 0xRRGGBB
// without alpha.
bool GrabPictureWindow(int* width, int* height, long colour, int* pixels, const std::string& png) {
  QWidget* picture = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QStringLiteral("VantroPicture") && top->isVisible()) picture = top;
  }
  if (!picture) return false;
  const QImage image = picture->grab().toImage();
  if (width) *width = image.width();
  if (height) *height = image.height();
  if (pixels) {
    *pixels = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        *pixels += static_cast<long>(image.pixel(x, y) & 0xFFFFFF) == colour ? 1 : 0;
  }
  return png.empty() || image.save(QString::fromStdString(png), "PNG");
}

bool AnswerMessageBox(std::string* text) {
  QMessageBox* box = Showing<QMessageBox>();
  if (!box) return false;
  // Read before accept(), since closing may let the box's owner destroy it.
  if (text) *text = box->text().toStdString();
  box->accept();
  return true;
}

// No path means the user cancels.
bool AnswerFileDialog(const std::optional<std::string>& path) {
  QFileDialog* dlg = Showing<QFileDialog>();
  if (!dlg) return false;
  if (!path) {
    dlg->reject();
    return true;
  }
  // fileNameEdit is the name field in Qt's own file dialog; typing there also allows a file that
  // does not exist yet.
  if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    edit->setText(QString::fromStdString(*path));
  else
    dlg->selectFile(QString::fromStdString(*path));
  // accept is protected in QFileDialog, so it is called by name; the direct connection finishes it
  // before this returns.
  QMetaObject::invokeMethod(dlg, "accept", Qt::DirectConnection);
  return true;
}

// An id of 0, or one no entry carries, closes the menu without a choice and still returns true;
// false means no menu was open.
bool AnswerPopupMenu(std::uint32_t id) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return false;
  if (id != 0) {
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->data().toUInt() == id) {
        a->trigger();
        break;
      }
  }
  menu->close();
  return true;
}

// nullopt means no menu is open, unlike an empty list for a menu without entries. Separators are
// kept, so positions match the menu.
std::optional<std::vector<MenuItemShown>> PopupMenuShowing() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return std::nullopt;
  std::vector<MenuItemShown> entries;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      entries.push_back({0, "", false, true});
      continue;
    }
    entries.push_back({a->data().toUInt(), a->text().toStdString(), a->isChecked(), false});
  }
  return entries;
}

bool SavePopupPicture(const std::string& path) {
  QWidget* popup = QApplication::activePopupWidget();
  return popup && popup->grab().save(QString::fromStdString(path));
}

// Empty also when no platform exists, so an empty tip alone does not prove there is a tray icon.
std::string TrayTip() {
  qt::QtPlatform* p = Platform();
  return p ? p->TrayTipShown() : std::string();
}

bool TrayVisible() {
  qt::QtPlatform* p = Platform();
  return p && p->Tray() && p->Tray()->isVisible();
}

}  // namespace vantro::platform::qt_testing
