// Keys and the user's actions on a headless window, as the real controls would send them.
#include <algorithm>
#include <string>

#include "platform/headless/headless_internal.h"

namespace vantro::platform::headless {

// Acts as the user: each action checks that the control could take it, changes the control's
// record, then tells the program through the window's events_. The record changes first, so
// handlers see the new state. Most control actions return false when refused, and they start with
// Usable. Keys enter at PressKey, which picks the active dialog, the key hook or the main window,
// and DeliverKey turns them into commands or text.
void HeadlessWindow::Command(ControlId id, std::uint32_t code) {
  Deliver([&] {
    if (events_) events_->OnCommand(*this, id, code);
  });
}

// A dialog that has ended refuses input even before RunDialog destroys it.
bool HeadlessWindow::Usable(ControlId id) const {
  const Control* c = destroyed_ || ended_ ? nullptr : Find(id);
  return c != nullptr && c->visible && c->enabled;
}

// Only buttons and check boxes take a click. The box is toggled before the command goes out, so
// its handler reads the new state.
bool HeadlessWindow::Click(ControlId id) {
  if (!Usable(id)) return false;
  Control* c = FindMutable(id);
  if (c->kind == ControlKind::Check) {
    c->checked = !c->checked;
  } else if (c->kind != ControlKind::Button) {
    return false;
  }
  focus_ = IndexOf(id);
  Command(id, kClicked);
  return true;
}

bool HeadlessWindow::ChooseItem(ControlId id, int index) {
  if (!Usable(id)) return false;
  Control* c = FindMutable(id);
  if (c->kind != ControlKind::Combo || index < 0 || index >= static_cast<int>(c->items.size()))
    return false;
  c->selection = index;
  focus_ = IndexOf(id);
  Command(id, kSelChange);
  return true;
}

// Replaces the whole text and sends one change command, even if the text is the same.
bool HeadlessWindow::Type(ControlId id, std::string_view text) {
  if (!Usable(id)) return false;
  Control* c = FindMutable(id);
  if (c->kind != ControlKind::Field || (c->style & kEditable) == 0) return false;
  std::string t(text);
  // A number-only field keeps just the digits: 12a3 is stored as 123.
  if (c->style & kNumberOnly)
    t.erase(std::remove_if(t.begin(), t.end(), [](char ch) { return ch < '0' || ch > '9'; }),
            t.end());
  c->text = t;
  focus_ = IndexOf(id);
  Command(id, kEditChange);
  return true;
}

bool HeadlessWindow::MoveSlider(ControlId id, int position) {
  if (!Usable(id)) return false;
  Control* c = FindMutable(id);
  if (c->kind != ControlKind::Trackbar) return false;
  c->position = std::clamp(position, c->rangeMin, c->rangeMax);
  // Copied so the event carries this move's position even if the control changes before it is
  // read.
  int p = c->position;
  Deliver([&] {
    if (events_) events_->OnSlider(*this, id, p);
  });
  return true;
}

bool HeadlessWindow::Spin(ControlId id, int steps) {
  if (!Usable(id)) return false;
  int index = IndexOf(id);
  Control* c = &controls_[static_cast<std::size_t>(index)];
  if (c->kind != ControlKind::UpDown) return false;
  // Starts from what the buddy field shows, not the stored position: after the user types 7, two
  // steps give 9 if the range allows.
  int current = GetPosition(id);
  c->position = std::clamp(current + steps, c->rangeMin, c->rangeMax);
  WriteBuddy(index);
  Command(id, kSpinChange);
  return true;
}

// A row out of range clears the selection and still returns true, so DoubleClickRow sends its
// event in that case too. Selecting alone sends nothing.
bool HeadlessWindow::SelectRow(ControlId id, int row) {
  if (!Usable(id)) return false;
  Control* c = FindMutable(id);
  if (c->kind != ControlKind::ListView) return false;
  c->selectedRow = (row >= 0 && row < static_cast<int>(c->rows.size())) ? row : -1;
  return true;
}

bool HeadlessWindow::DoubleClickRow(ControlId id, int row) {
  if (!SelectRow(id, row)) return false;
  Deliver([&] {
    if (events_) events_->OnListDoubleClick(*this, id);
  });
  return true;
}

bool HeadlessWindow::RightClick(ControlId id) {
  if (!Usable(id)) return false;
  Deliver([&] {
    if (events_) events_->OnContextMenu(*this, id);
  });
  return true;
}

void HeadlessWindow::RightClickWindow() {
  Deliver([&] {
    if (events_) events_->OnRightButtonUp(*this);
  });
}

// Doesn't ask for a usable control, only an existing one; a negative width becomes 0.
bool HeadlessWindow::DragColumn(ControlId id, int column, int width) {
  Control* c = FindMutable(id);
  if (!c || column < 0 || column >= static_cast<int>(c->columns.size())) return false;
  c->columns[static_cast<std::size_t>(column)].width = std::max(0, width);
  return true;
}

void HeadlessWindow::UserClose() {
  // A dialog is closed by a command, and its handler decides whether to call EndDialog; other
  // windows get OnClose.
  if (dialog_) {
    Command(2, kClicked);
    return;
  }
  Deliver([&] {
    if (events_) events_->OnClose(*this);
  });
}

void HeadlessWindow::EndSession() {
  Deliver([&] {
    if (events_) events_->OnEndSession(*this);
  });
}

void HeadlessWindow::ChooseSystemMenu(std::uint32_t entryId) {
  Deliver([&] {
    if (events_) events_->OnSystemCommand(*this, entryId);
  });
}

void HeadlessWindow::DropPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  Deliver([&] {
    if (events_) events_->OnDrop(*this, paths);
  });
}

// The parameter type is qualified because inside the class the plain name means this method.
void HeadlessWindow::TrayEvent(vantro::platform::TrayEvent event) {
  Deliver([&] {
    if (events_) events_->OnTray(*this, event);
  });
}

void HeadlessWindow::DeliverKey(std::uint32_t key) {
  // In a dialog, Escape and Return become commands and return early, so they are neither logged in
  // deliveredKeys_ nor typed.
  if (dialog_) {
    if (key == keys::kEscape) {
      Command(2, kClicked);
      return;
    }
    if (key == keys::kReturn) {
      // Used when no button has the default style; otherwise the first such button's id is sent.
      ControlId id = 1;
      for (const auto& c : controls_)
        if (c.kind == ControlKind::Button && (c.style & kDefaultButton)) {
          id = c.id;
          break;
        }
      Command(id, kClicked);
      return;
    }
  }
  ControlId focused = Focus();
  // Logged before the focus checks, so keys that type nothing are recorded too.
  platform_->deliveredKeys_.push_back(KeyDelivery{this, focused, key});
  if (focus_ < 0) return;
  Control& c = controls_[static_cast<std::size_t>(focus_)];
  if (c.kind != ControlKind::Field || !(c.style & kEditable) || !c.enabled) return;
  char ch = 0;
  // Letters are typed in lower case, as no shift state is passed in: key 'C' types c. Keys without
  // a character leave ch at 0 and send no command.
  if (key >= 'A' && key <= 'Z') ch = static_cast<char>(key - 'A' + 'a');
  if (key >= '0' && key <= '9') ch = static_cast<char>(key);
  if (key >= keys::kNumpad0 && key <= keys::kNumpad0 + 9)
    ch = static_cast<char>('0' + (key - keys::kNumpad0));
  if (key == keys::kSpace) ch = ' ';
  if (key == keys::kBackspace) {
    // Nothing to delete means no change command.
    if (c.text.empty()) return;
    c.text.pop_back();
  } else if (ch != 0) {
    if ((c.style & kNumberOnly) && (ch < '0' || ch > '9')) return;
    c.text.push_back(ch);
  } else {
    return;
  }
  Command(c.id, kEditChange);
}

void HeadlessPlatform::SetKeyHook(std::function<bool(std::uint32_t)> hook) {
  Ui([&] { keyHook_ = std::move(hook); });
}

// True only when the hook took the key. An active dialog gets it first and the hook isn't asked.
bool HeadlessPlatform::PressKey(std::uint32_t key) {
  AssertUiThread();
  if (HeadlessWindow* d = ActiveDialog()) {
    d->DeliverKey(key);
    return false;
  }
  if (keyHook_ && keyHook_(key)) return true;
  if (main_) main_->DeliverKey(key);
  return false;
}

}  // namespace vantro::platform::headless
