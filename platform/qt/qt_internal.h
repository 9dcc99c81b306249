// Internals of the Qt platform, shared by its source files only.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dispatch.h"
#include "platform/platform.h"

class QSocketNotifier;
class QSystemTrayIcon;

namespace vantro::platform::qt {

class QtPlatform;
class QtWindow;

inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }
inline QRect R(const Rect& r) { return QRect(r.x, r.y, std::max(0, r.w), std::max(0, r.h)); }

// Virtual-key code of a Qt key press; 0 for a key the program has no code for.
std::uint32_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
// The Qt key and text that produce a virtual-key code (for synthesised presses).
int QtKeyOf(std::uint32_t virtualKey, Qt::KeyboardModifiers* modifiers, QString* text);

// The program's pictures, drawn from the SVG sources under share/ (built in as resources, so the
// installed PNGs, the window icon and the tray show the same drawing): 500 the program icon, 501
// the second picture, and the cover shown when a tune brings none.
inline constexpr std::uint32_t kArtCover = 0;
QImage RenderArt(std::uint32_t artId, int width, int height);
QIcon ProgramIcon(std::uint32_t iconId);

QFont FontOf(const FontSpec& desc);
// The size a control's text needs in its widget's font, never less than the widget's own size
// in a dimension the text does not govern.
QSize TextNeed(const QWidget* w, ControlKind kind, std::uint32_t style);
// The texts of a window's controls that their widgets cannot show whole: one line each, naming
// the control, for tests and for the gallery check.
std::vector<std::string> UnfitTexts(const QtWindow& window);
// Dialog base units of a font: the average width of the 52 letters and the line height.
void DialogBaseUnits(const QFont& font, int* avgCharWidth, int* lineHeight);

// The application: its notify sees each key press once, before any widget does.
class Application final : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  QtPlatform* platform = nullptr;
};

// The top-level widget of the main window.
class MainWidget final : public QWidget {
 public:
  explicit MainWidget(QtWindow* owner);
  QtWindow* owner;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

class DialogWidget final : public QDialog {
 public:
  DialogWidget(QtWindow* owner, QWidget* parent);
  QtWindow* owner;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 public:
  void reject() override;
};

struct ControlEntry {
  ControlId id = 0;
  ControlKind kind = ControlKind::Label;
  QPointer<QWidget> widget;
  Rect rect;
  std::uint32_t style = 0;
  FontSpec font;
  std::string tooltip;
  int buddy = -1;  // up-down: index of its field
  int rangeMin = 0, rangeMax = 100, position = 0;
  std::string iconText;
};

class QtWindow final : public Window {
 public:
  QtWindow(QtPlatform* platform, WindowEvents* events, bool dialog);
  ~QtWindow() override;

  bool CreateControl(const ControlSpec& desc) override;
  bool HasControl(ControlId id) const override;
  void SetText(ControlId id, std::string_view text) override;
  std::string GetText(ControlId id) const override;
  void SetCheck(ControlId id, bool checked) override;
  bool IsChecked(ControlId id) const override;
  void ShowControl(ControlId id, bool visible) override;
  bool IsControlVisible(ControlId id) const override;
  void EnableControl(ControlId id, bool enabled) override;
  bool IsControlEnabled(ControlId id) const override;
  void SetFont(ControlId id, const FontSpec& font) override;
  FontSpec GetFont(ControlId id) const override;
  void SetTooltip(ControlId id, std::string_view text) override;
  std::string GetTooltip(ControlId id) const override;
  void SetFocus(ControlId id) override;
  Rect ControlRect(ControlId id) const override;
  void MoveControl(ControlId id, const Rect& r) override;
  void ComboInsert(ControlId id, int index, std::string_view text) override;
  void ComboReset(ControlId id) override;
  void ComboSelect(ControlId id, int index) override;
  int ComboSelection(ControlId id) const override;
  int ComboCount(ControlId id) const override;
  std::string ComboItem(ControlId id, int index) const override;
  void SetRange(ControlId id, int min, int max) override;
  void SetPosition(ControlId id, int position) override;
  int GetPosition(ControlId id) const override;
  void ListAddColumn(ControlId id, int column, std::string_view title, int width) override;
  int ListColumnWidth(ControlId id, int column) const override;
  std::string ListColumnTitle(ControlId id, int column) const override;
  int ListInsertRow(ControlId id, int row, std::string_view firstCell) override;
  void ListSetCell(ControlId id, int row, int column, std::string_view text) override;
  std::string ListCell(ControlId id, int row, int column) const override;
  void ListDeleteRow(ControlId id, int row) override;
  void ListClear(ControlId id) override;
  int ListRowCount(ControlId id) const override;
  int ListSelectedRow(ControlId id) const override;
  void ListSelectRow(ControlId id, int row) override;
  void ListEnsureVisible(ControlId id, int row) override;
  void SetTitle(std::string_view title) override;
  void Show(ShowCommand command) override;
  bool IsMaximized() const override;
  bool IsMinimized() const override;
  bool IsShown() const override;
  Rect FrameRect() const override;
  Size ClientSize() const override;
  void Move(int x, int y) override;
  void SetTopMost(bool topMost) override;
  bool IsTopMost() const override;
  void BringToFront() override;
  void Invalidate(const Rect& r) override;
  void Destroy() override;
  void SetTimer(std::uint32_t timerId, std::uint32_t periodMs) override;
  void KillTimer(std::uint32_t timerId) override;
  bool TimerRunning(std::uint32_t timerId) const override;
  std::uint32_t TimerPeriod(std::uint32_t timerId) const override;
  void PostCommand(ControlId id, std::uint32_t code = kClicked) override;
  void PostRightButtonUp() override;
  void SetSystemMenuEntries(std::span<const MenuEntry> entries) override;
  std::vector<MenuEntry> SystemMenuEntries() const override;
  std::uint32_t PopupMenu(std::span<const MenuEntry> entries) override;
  void EndDialog(int result) override;

  // UI thread only.
  QWidget* widget() const { return widget_; }
  WindowEvents* events() const { return events_; }
  bool dead() const { return dead_; }
  bool dialog() const { return dialog_; }
  bool ended() const { return ended_; }
  // Whether events still reach the program: not destroyed, not an ended dialog.
  bool Receives() const { return !dead_ && !ended_ && events_ != nullptr; }
  int result() const { return result_; }
  std::uint64_t serial() const { return serial_; }
  void AttachWidget(QWidget* w);
  void SetDialogFont(const QFont& font) {
    dialogFont_ = font;
    hasDialogFont_ = true;
  }
  void SetNormalSize(int w, int h);
  void MarkEnded(int result);
  void MarkDead();
  void StateChanged();              // the top-level's window state changed
  void FitFrame();                  // makes the outer frame the size asked for
  void MoveOnScreen(int x, int y);  // moves the frame there, kept on the desktop
  void Paint(QWidget* target);
  QWidget* ControlWidget(ControlId id) const;
  const std::vector<ControlEntry>& controls() const { return controls_; }
  void FitAll();
  const ControlEntry* Entry(ControlId id) const;
  void DeliverCommand(ControlId id, std::uint32_t code);
  void DefaultButtonCommand();
  void TimerFired(std::uint32_t timerId);

 private:
  int IndexOf(ControlId id) const;
  ControlEntry* EntryMutable(ControlId id);
  void ApplyFont(ControlEntry& e);
  // Grows a control's widget from its rectangle to what its text needs, and a dialog to hold it.
  void FitText(ControlEntry& e);
  void FitDialog();
  void WatchResize();
  void WriteBuddy(ControlEntry& e);
  int BuddyNumber(const ControlEntry& e) const;
  void Spin(int index, int steps);
  void ApplyNormalSize();
  bool InNormalState() const;  // shown at its normal size: not maximised, minimised or growing
  template <class F>
  auto Ui(F&& f) const;

  QtPlatform* platform_;
  WindowEvents* events_;
  bool dialog_;
  std::uint64_t serial_;
  QPointer<QWidget> widget_;
  std::vector<ControlEntry> controls_;
  std::map<std::uint32_t, QTimer*> timers_;
  MenuCopy systemMenu_;
  QFont dialogFont_;
  bool hasDialogFont_ = false;
  Size normal_;  // the outer size asked for
  bool everShown_ = false;
  bool growing_ = false;     // a maximise was asked for and has not taken effect yet
  bool fitPending_ = false;  // the normal size is to be given back shortly
  static constexpr int kFitDelayMs = 250;
  bool topMost_ = false;
  SizeEvent lastSize_ = SizeEvent::Restored;
  bool sizeKnown_ = false;
  bool dead_ = false;
  bool ended_ = false;
  int result_ = 0;
};

class QtPlatform final : public Platform {
 public:
  QtPlatform(int& argc, char** argv);
  ~QtPlatform() override;

  Window* CreateMainWindow(const MainWindowSpec& desc) override;
  Window* MainWindow() const override;
  void SetKeyHook(std::function<bool(std::uint32_t virtualKey)> hook) override;
  int Run() override;
  void Quit(int code) override;
  void SetLastWords(std::function<void()> call) override;
  int RunDialog(const DialogTemplate& tmpl, WindowEvents& events, Window* owner) override;
  void MessageBox(Window* owner, std::string_view text, std::string_view caption) override;
  std::optional<FileDialogAnswer> OpenFileDialog(Window* owner,
                                                 const FileDialogRequest& request) override;
  std::optional<FileDialogAnswer> SaveFileDialog(Window* owner,
                                                 const FileDialogRequest& request) override;
  std::optional<std::string> ChooseFolder(Window* owner, std::string_view title) override;
  bool TrayAvailable() const override;
  void TrayAdd(std::string_view tip) override;
  void TrayModify(std::string_view tip) override;
  void TrayDelete() override;
  bool OpenDocument(const std::string& path) override;
  Size ScreenSize() const override;
  void ShowPicture(std::string_view title, std::string_view svg) override;
  bool PictureShown() const override;
  void StartIdleThread(std::function<void()> job) override;
  bool IsUiThread() const override;
  void CallOnUiThread(const std::function<void()>& call) override;
  void PostToUiThread(std::function<void()> work) override;
  std::uint32_t TickCount() const override;
  std::unique_ptr<MediaPlayer> CreatePlayer(Window& parent) override;
  std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes) const override;

  // UI thread only.
  Dispatcher& dispatcher() { return dispatcher_; }
  std::uint64_t NextSerial() { return ++serial_; }
  bool Alive(std::uint64_t serial) const;
  QtWindow* WindowBySerial(std::uint64_t serial) const;
  // The top-level widget of a live window of this platform; null for null, for a destroyed
  // window and for a pointer the platform does not hold (a dialog that has ended).
  QWidget* WidgetOf(const Window* w) const;
  // The main window (kept after Destroy, so that a Window* stays harmless) and the dialogs
  // running now; an ended dialog's window is freed when RunDialog returns.
  std::size_t WindowCount() const { return windows_.size(); }
  bool HandleKey(QObject* receiver, QKeyEvent* event);  // true: consumed by the hook
  // While a modal loop of the program runs (dialog, box, menu) keys bypass the hook.
  void EnterModal() { ++modal_; }
  void LeaveModal() { --modal_; }
  // While the player waits for its media to load, timers and queued work wait too, so that
  // nothing runs in the middle of a tune start.
  void Gate() { ++gate_; }
  void Ungate();
  bool Gated() const { return gate_ > 0; }
  void DeferTimer(std::uint64_t serial, std::uint32_t timerId) {
    deferredTimers_.insert({serial, timerId});
  }
  void WindowGone(QtWindow* w);
  QSystemTrayIcon* Tray() const { return tray_; }
  std::string TrayTipShown() const { return trayTip_; }
  bool NonNativeDialogs() const { return nonNative_; }

 private:
  template <class F>
  auto Ui(F&& f) const;
  std::optional<FileDialogAnswer> RunFileDialog(Window* owner, const FileDialogRequest& request,
                                                bool save);
  void EnsureTray();
  void StartWake();        // the eventfd through which other threads wake this one
  void WatchSessionEnd();  // the session manager and the signals that end the session

  std::unique_ptr<Application> app_;
  int wakeFd_ = -1;
  QSocketNotifier* wakeNotifier_ = nullptr;
  mutable Dispatcher dispatcher_;
  std::uint64_t serial_ = 0;
  std::vector<std::unique_ptr<QtWindow>> windows_;  // main window; running dialogs
  QtWindow* main_ = nullptr;
  std::function<bool(std::uint32_t)> keyHook_;
  int modal_ = 0;
  int gate_ = 0;
  bool drainDeferred_ = false;
  std::set<std::pair<std::uint64_t, std::uint32_t>> deferredTimers_;
  QSystemTrayIcon* tray_ = nullptr;
  std::string trayTip_;
  bool nonNative_ = false;
  bool quitRequested_ = false;
  int quitCode_ = 0;
};

template <class F>
auto QtPlatform::Ui(F&& f) const {
  return RunOnUi(dispatcher_, std::forward<F>(f));
}

template <class F>
auto QtWindow::Ui(F&& f) const {
  return RunOnUi(platform_->dispatcher(), std::forward<F>(f));
}

}  // namespace vantro::platform::qt
