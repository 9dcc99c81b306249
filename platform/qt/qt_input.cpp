// Keys: virtual-key codes of Qt key presses, and the key hook that sees them first.
#include <QKeyEvent>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

// The keypad is tested first because Qt gives its digits the same key codes as the main row and
// tells them apart by the modifier: keypad 5 becomes kNumpad0 + 5, the main 5 becomes '5'. Keypad
// keys without a case of their own, such as Enter, fall through to the common table.
std::uint32_t VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return keys::kNumpad0 + (key - Qt::Key_0);
    if (key == Qt::Key_Plus) return keys::kAdd;
    if (key == Qt::Key_Minus) return keys::kSubtract;
  }
  // Qt's letter codes ignore case, so "a" and "A" both give 'A'.
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    return static_cast<std::uint32_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return static_cast<std::uint32_t>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return keys::kF1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_Play: return keys::kPlay;
    case Qt::Key_Escape: return keys::kEscape;
    case Qt::Key_Return:
    case Qt::Key_Enter: return keys::kReturn;
    case Qt::Key_Backspace: return keys::kBackspace;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab.
    case Qt::Key_Backtab: return keys::kTab;
    case Qt::Key_Space: return keys::kSpace;
    case Qt::Key_Plus:
    // On a US keyboard plus is the shifted equals key, so both give one code whether or not Shift
    // is held.
    case Qt::Key_Equal: return keys::kPlus;
    case Qt::Key_Minus: return keys::kMinus;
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

// Goes the opposite way to VirtualKeyOf, for fewer keys: a code without a case here, such as that
// of Page Up, returns 0 with no modifier and empty text.
int QtKeyOf(std::uint32_t vk, Qt::KeyboardModifiers* modifiers, QString* text) {
  *modifiers = Qt::NoModifier;
  text->clear();
  // No Shift is reported, so the text is lower case: 'M' gives Key_M with "m".
  if (vk >= 'A' && vk <= 'Z') {
    *text = QString(QChar(static_cast<char16_t>(vk - 'A' + 'a')));
    return Qt::Key_A + static_cast<int>(vk - 'A');
  }
  if (vk >= '0' && vk <= '9') {
    *text = QString(QChar(static_cast<char16_t>(vk)));
    return Qt::Key_0 + static_cast<int>(vk - '0');
  }
  // The modifier must go with the key: kNumpad0 + 3 gives Key_3, which VirtualKeyOf would read as
  // the main row's '3' without it.
  if (vk >= keys::kNumpad0 && vk <= keys::kNumpad0 + 9) {
    *modifiers = Qt::KeypadModifier;
    *text = QString(QChar(static_cast<char16_t>('0' + (vk - keys::kNumpad0))));
    return Qt::Key_0 + static_cast<int>(vk - keys::kNumpad0);
  }
  if (vk >= keys::kF1 && vk < keys::kF1 + 24) return Qt::Key_F1 + static_cast<int>(vk - keys::kF1);
  switch (vk) {
    // Three Qt keys map to kPlay; this one stands for them on the way back.
    case keys::kPlay: return Qt::Key_MediaPlay;
    case keys::kEscape: *text = QString(QChar(0x1B)); return Qt::Key_Escape;
    case keys::kReturn: *text = QStringLiteral("\r"); return Qt::Key_Return;
    case keys::kBackspace: *text = QString(QChar(0x08)); return Qt::Key_Backspace;
    case keys::kTab: *text = QStringLiteral("\t"); return Qt::Key_Tab;
    case keys::kSpace: *text = QStringLiteral(" "); return Qt::Key_Space;
    case keys::kPlus: *text = QStringLiteral("+"); return Qt::Key_Plus;
    case keys::kMinus: *text = QStringLiteral("-"); return Qt::Key_Minus;
    // Differs from kPlus only by the keypad modifier, and kSubtract from kMinus likewise.
    case keys::kAdd:
      *modifiers = Qt::KeypadModifier;
      *text = QStringLiteral("+");
      return Qt::Key_Plus;
    case keys::kSubtract:
      *modifiers = Qt::KeypadModifier;
      *text = QStringLiteral("-");
      return Qt::Key_Minus;
    case keys::kLeft: return Qt::Key_Left;
    case keys::kUp: return Qt::Key_Up;
    case keys::kRight: return Qt::Key_Right;
    case keys::kDown: return Qt::Key_Down;
    case keys::kDelete: return Qt::Key_Delete;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Application

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

// A press the hook consumes ends here, and no widget receives it. All other events, and presses
// before the platform pointer is set, are delivered as usual.
bool Application::notify(QObject* receiver, QEvent* event) {
  // Each key press reaches notify once; its propagation to parent widgets happens inside.
  if (platform != nullptr && event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
    if (platform->HandleKey(receiver, static_cast<QKeyEvent*>(event))) return true;
  }
  return QApplication::notify(receiver, event);
}

// Returns true only if the hook took the key; each refusal returns false, so the widget still gets
// it. The receiver must be a widget, which notify checks before the cast made here.
bool QtPlatform::HandleKey(QObject* receiver, QKeyEvent* event) {
  AssertUiThread();
  if (!keyHook_ || modal_ > 0) return false;
  // Alt with a key is a system key on the desktop this program was made for: no shortcut.
  if (event->modifiers() & Qt::AltModifier) return false;
  // The main window, its children, and windows that belong to it such as the full-screen video.
  bool ours = false;
  // The walk crosses window borders, because parentWidget of a top-level window is its owner. A
  // dialog owned by the main window would therefore match too; the modal count tested above is
  // what keeps its keys from the hook.
  for (QWidget* p = static_cast<QWidget*>(receiver); p && !ours; p = p->parentWidget()) {
    for (const auto& win : windows_)
      if (!win->dead() && !win->dialog() && win->widget() == p) ours = true;
  }
  if (!ours) return false;
  std::uint32_t vk = VirtualKeyOf(event->key(), event->modifiers());
  // A key without a code is left to the widgets, and the hook is never called with 0.
  if (vk == 0) return false;
  auto hook = keyHook_;  // the hook may replace itself
  return hook(vk);
}

// The hook is replaced on the UI thread, where HandleKey reads it, so no lock is needed. An empty
// function turns the hook off.
void QtPlatform::SetKeyHook(std::function<bool(std::uint32_t)> hook) {
  Ui([&] { keyHook_ = std::move(hook); });
}

}  // namespace vantro::platform::qt
