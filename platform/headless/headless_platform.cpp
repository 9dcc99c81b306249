#include "platform/headless/headless_platform.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace vantro::platform::headless {

namespace {

constexpr std::uint32_t kMinTimerPeriod = 10;  // a period of 0 would fire without end
constexpr std::size_t kPumpLimit = 100000;

bool Focusable(const Control& c) {
  switch (c.kind) {
    case ControlKind::Button:
    case ControlKind::Check:
    case ControlKind::Combo:
    case ControlKind::Trackbar:
    case ControlKind::ListView:
      return true;
    case ControlKind::Field:
      return (c.style & kEditable) != 0;
    default:
      return false;
  }
}

class RecordingPainter final : public Painter {
 public:
  std::vector<PaintCall> calls;
  void FillButtonFace(const Rect& r) override {
    calls.push_back(PaintCall{PaintCall::Kind::FillButtonFace, r, 0, {}});
  }
  void DrawIcon(std::uint32_t iconId, const Rect& r) override {
    calls.push_back(PaintCall{PaintCall::Kind::DrawIcon, r, iconId, {}});
  }
  void DrawImage(const Image& image, const Rect& r) override {
    calls.push_back(PaintCall{PaintCall::Kind::DrawImage, r, 0, image});
  }
};

template <class F>
auto OnUi(Dispatcher& d, F&& f) {
  return RunOnUi(d, std::forward<F>(f));
}

void SetIdlePriority() {
  sched_param param{};
  param.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

}  // namespace

FontMetrics MetricsOf(const FontSpec& font) {
  int h = font.pixelHeight;
  if (h <= 0 && font.pointSize > 0) h = (font.pointSize * 4 + 1) / 3;
  if (h <= 0) return FontMetrics{};
  return FontMetrics{std::max(1, (h * 6 + 6) / 13), h};
}

// ---------------------------------------------------------------------------------------------
// HeadlessWindow

HeadlessWindow::HeadlessWindow(HeadlessPlatform* platform, WindowEvents* events, bool dialog)
    : platform_(platform), events_(events), dialog_(dialog) {}

template <class F>
auto HeadlessWindow::Ui(F&& f) const {
  return OnUi(platform_->dispatcher(), std::forward<F>(f));
}

int HeadlessWindow::IndexOf(ControlId id) const {
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i].id == id) return static_cast<int>(i);
  return -1;
}

const Control* HeadlessWindow::Find(ControlId id) const {
  int i = IndexOf(id);
  return i < 0 ? nullptr : &controls_[static_cast<std::size_t>(i)];
}

Control* HeadlessWindow::FindMutable(ControlId id) {
  if (destroyed_) return nullptr;
  int i = IndexOf(id);
  return i < 0 ? nullptr : &controls_[static_cast<std::size_t>(i)];
}

bool HeadlessWindow::CreateControl(const ControlSpec& desc) {
  return Ui([&] {
    if (destroyed_) return false;
    Control c;
    c.id = desc.id;
    c.kind = desc.kind;
    c.text = std::string(desc.text);
    c.rect = desc.rect;
    c.style = desc.style;
    c.visible = (desc.style & kHidden) == 0;
    c.enabled = (desc.style & kDisabled) == 0;
    if (c.kind == ControlKind::UpDown) {
      c.rangeMin = 0;
      c.rangeMax = 100;
      if (!controls_.empty() && controls_.back().kind == ControlKind::Field) {
        Control& field = controls_.back();
        int w = c.rect.w > 0 ? c.rect.w : 16;
        c.buddy = static_cast<int>(controls_.size()) - 1;
        field.rect.w = std::max(0, field.rect.w - w);
        c.rect = Rect{field.rect.x + field.rect.w, field.rect.y, w, field.rect.h};
        c.position = std::clamp(ParseControlNumber(field.text), c.rangeMin, c.rangeMax);
      }
    }
    controls_.push_back(std::move(c));
    return true;
  });
}

bool HeadlessWindow::HasControl(ControlId id) const {
  return Ui([&] { return !destroyed_ && IndexOf(id) >= 0; });
}

void HeadlessWindow::SetText(ControlId id, std::string_view text) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->text = std::string(text);
  });
}

std::string HeadlessWindow::GetText(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->text : std::string();
  });
}

void HeadlessWindow::SetCheck(ControlId id, bool checked) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->checked = checked;
  });
}

bool HeadlessWindow::IsChecked(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c != nullptr && c->checked;
  });
}

void HeadlessWindow::ShowControl(ControlId id, bool visible) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->visible = visible;
  });
}

bool HeadlessWindow::IsControlVisible(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c != nullptr && c->visible;
  });
}

void HeadlessWindow::EnableControl(ControlId id, bool enabled) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->enabled = enabled;
  });
}

bool HeadlessWindow::IsControlEnabled(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c != nullptr && c->enabled;
  });
}

void HeadlessWindow::SetFont(ControlId id, const FontSpec& font) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->font = font;
  });
}

FontSpec HeadlessWindow::GetFont(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->font : FontSpec{};
  });
}

void HeadlessWindow::SetTooltip(ControlId id, std::string_view text) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->tooltip = std::string(text);
  });
}

std::string HeadlessWindow::GetTooltip(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->tooltip : std::string();
  });
}

void HeadlessWindow::SetFocus(ControlId id) {
  Ui([&] {
    if (destroyed_) return;
    int i = IndexOf(id);
    if (i >= 0) focus_ = i;
  });
}

ControlId HeadlessWindow::Focus() const {
  return focus_ < 0 ? 0 : controls_[static_cast<std::size_t>(focus_)].id;
}

Rect HeadlessWindow::ControlRect(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->rect : Rect{};
  });
}

void HeadlessWindow::MoveControl(ControlId id, const Rect& r) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->rect = r;
  });
}

void HeadlessWindow::ComboInsert(ControlId id, int index, std::string_view text) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    auto& items = c->items;
    std::size_t at = (index < 0 || static_cast<std::size_t>(index) > items.size())
                         ? items.size()
                         : static_cast<std::size_t>(index);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::string(text));
    if (c->selection >= static_cast<int>(at)) ++c->selection;
  });
}

void HeadlessWindow::ComboReset(ControlId id) {
  Ui([&] {
    if (Control* c = FindMutable(id)) {
      c->items.clear();
      c->selection = -1;
    }
  });
}

void HeadlessWindow::ComboSelect(ControlId id, int index) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    c->selection = (index >= 0 && index < static_cast<int>(c->items.size())) ? index : -1;
  });
}

int HeadlessWindow::ComboSelection(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->selection : -1;
  });
}

int HeadlessWindow::ComboCount(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? static_cast<int>(c->items.size()) : 0;
  });
}

std::string HeadlessWindow::ComboItem(ControlId id, int index) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return std::string();
    return c->items[static_cast<std::size_t>(index)];
  });
}

void HeadlessWindow::WriteBuddy(int upDownIndex) {
  Control& ud = controls_[static_cast<std::size_t>(upDownIndex)];
  if (ud.buddy >= 0) controls_[static_cast<std::size_t>(ud.buddy)].text = std::to_string(ud.position);
}

void HeadlessWindow::SetRange(ControlId id, int min, int max) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    c->rangeMin = std::min(min, max);
    c->rangeMax = std::max(min, max);
    c->position = std::clamp(c->position, c->rangeMin, c->rangeMax);
  });
}

void HeadlessWindow::SetPosition(ControlId id, int position) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    c->position = std::clamp(position, c->rangeMin, c->rangeMax);
    if (c->kind == ControlKind::UpDown) WriteBuddy(IndexOf(id));
  });
}

int HeadlessWindow::GetPosition(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    if (!c) return 0;
    if (c->kind == ControlKind::UpDown && c->buddy >= 0)
      return std::clamp(ParseControlNumber(controls_[static_cast<std::size_t>(c->buddy)].text),
                        c->rangeMin, c->rangeMax);
    return c->position;
  });
}

void HeadlessWindow::ListAddColumn(ControlId id, int column, std::string_view title, int width) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    auto& cols = c->columns;
    std::size_t at = (column < 0 || static_cast<std::size_t>(column) > cols.size())
                         ? cols.size()
                         : static_cast<std::size_t>(column);
    cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(at), Column{std::string(title), width});
    for (auto& row : c->rows)
      if (row.size() >= at) row.insert(row.begin() + static_cast<std::ptrdiff_t>(at), std::string());
  });
}

int HeadlessWindow::ListColumnWidth(ControlId id, int column) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    if (!c || column < 0 || column >= static_cast<int>(c->columns.size())) return 0;
    return c->columns[static_cast<std::size_t>(column)].width;
  });
}

std::string HeadlessWindow::ListColumnTitle(ControlId id, int column) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    if (!c || column < 0 || column >= static_cast<int>(c->columns.size())) return std::string();
    return c->columns[static_cast<std::size_t>(column)].title;
  });
}

int HeadlessWindow::ListInsertRow(ControlId id, int row, std::string_view firstCell) {
  return Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return -1;
    auto& rows = c->rows;
    std::size_t at = (row < 0 || static_cast<std::size_t>(row) > rows.size())
                         ? rows.size()
                         : static_cast<std::size_t>(row);
    std::vector<std::string> cells(std::max<std::size_t>(1, c->columns.size()));
    cells[0] = std::string(firstCell);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(cells));
    if (c->selectedRow >= static_cast<int>(at)) ++c->selectedRow;
    return static_cast<int>(at);
  });
}

void HeadlessWindow::ListSetCell(ControlId id, int row, int column, std::string_view text) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c || row < 0 || row >= static_cast<int>(c->rows.size()) || column < 0) return;
    auto& cells = c->rows[static_cast<std::size_t>(row)];
    std::size_t limit = std::max<std::size_t>(1, c->columns.size());
    if (static_cast<std::size_t>(column) >= limit) return;
    if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(limit);
    cells[static_cast<std::size_t>(column)] = std::string(text);
  });
}

std::string HeadlessWindow::ListCell(ControlId id, int row, int column) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    if (!c || row < 0 || row >= static_cast<int>(c->rows.size()) || column < 0) return std::string();
    const auto& cells = c->rows[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(column) >= cells.size()) return std::string();
    return cells[static_cast<std::size_t>(column)];
  });
}

void HeadlessWindow::ListDeleteRow(ControlId id, int row) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c || row < 0 || row >= static_cast<int>(c->rows.size())) return;
    c->rows.erase(c->rows.begin() + row);
    if (c->selectedRow == row)
      c->selectedRow = -1;
    else if (c->selectedRow > row)
      --c->selectedRow;
  });
}

void HeadlessWindow::ListClear(ControlId id) {
  Ui([&] {
    if (Control* c = FindMutable(id)) {
      c->rows.clear();
      c->selectedRow = -1;
    }
  });
}

int HeadlessWindow::ListRowCount(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? static_cast<int>(c->rows.size()) : 0;
  });
}

int HeadlessWindow::ListSelectedRow(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->selectedRow : -1;
  });
}

void HeadlessWindow::ListSelectRow(ControlId id, int row) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    c->selectedRow = (row >= 0 && row < static_cast<int>(c->rows.size())) ? row : -1;
  });
}

void HeadlessWindow::ListEnsureVisible(ControlId id, int row) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (c && row >= 0 && row < static_cast<int>(c->rows.size())) c->ensuredVisibleRow = row;
  });
}

void HeadlessWindow::SetTitle(std::string_view title) {
  Ui([&] {
    if (!destroyed_) title_ = std::string(title);
  });
}

void HeadlessWindow::ApplySize(SizeEvent event) {
  if (events_) events_->OnSize(*this, event);
}

void HeadlessWindow::Show(ShowCommand command) {
  Ui([&] {
    if (destroyed_) return;
    bool first = !everShown_ && command != ShowCommand::Hide;
    switch (command) {
      case ShowCommand::Hide:
        shown_ = false;
        return;
      case ShowCommand::Normal:
        shown_ = everShown_ = true;
        if (minimized_ || maximized_ || first) {
          minimized_ = maximized_ = false;
          ApplySize(SizeEvent::Restored);
        }
        return;
      case ShowCommand::Minimize:
        shown_ = everShown_ = true;
        if (!minimized_) {
          minimized_ = true;
          ApplySize(SizeEvent::Minimized);
        }
        return;
      case ShowCommand::Maximize:
        shown_ = everShown_ = true;
        if (!maximized_ || minimized_) {
          minimized_ = false;
          maximized_ = true;
          ApplySize(SizeEvent::Maximized);
        }
        return;
      case ShowCommand::Restore:
        shown_ = everShown_ = true;
        if (minimized_) {
          minimized_ = false;
          ApplySize(maximized_ ? SizeEvent::Maximized : SizeEvent::Restored);
        } else if (maximized_ || first) {
          maximized_ = false;
          ApplySize(SizeEvent::Restored);
        }
        return;
    }
  });
}

bool HeadlessWindow::IsMaximized() const { return Ui([&] { return maximized_ && !minimized_; }); }
bool HeadlessWindow::IsMinimized() const { return Ui([&] { return minimized_; }); }
bool HeadlessWindow::IsShown() const { return Ui([&] { return shown_ && !destroyed_; }); }

Rect HeadlessWindow::FrameRect() const {
  return Ui([&] {
    if (maximized_ && !minimized_) {
      Size s = platform_->ScreenSize();
      return Rect{0, 0, s.w, s.h};
    }
    return normal_;
  });
}

Size HeadlessWindow::ClientSize() const {
  return Ui([&] {
    if (dialog_) return client_;
    Rect f = FrameRect();
    return Size{f.w, f.h};
  });
}

void HeadlessWindow::Move(int x, int y) {
  Ui([&] {
    if (destroyed_) return;
    normal_.x = x;
    normal_.y = y;
  });
}

void HeadlessWindow::UserMove(const Rect& frame) { normal_ = frame; }

void HeadlessWindow::SetTopMost(bool topMost) {
  Ui([&] {
    if (!destroyed_) topMost_ = topMost;
  });
}

bool HeadlessWindow::IsTopMost() const { return Ui([&] { return topMost_; }); }

void HeadlessWindow::BringToFront() {
  Ui([&] {
    if (!destroyed_) ++frontCount_;
  });
}

void HeadlessWindow::Invalidate(const Rect& r) {
  Ui([&] {
    if (!destroyed_) invalidated_.push_back(r);
  });
}

void HeadlessWindow::Destroy() {
  Ui([&] {
    if (destroyed_) return;
    if (events_ && !dialog_) events_->OnDestroy(*this);
    destroyed_ = true;
    shown_ = false;
    timers_.clear();
    if (platform_->main_ == this) platform_->main_ = nullptr;
  });
}

void HeadlessWindow::SetTimer(std::uint32_t timerId, std::uint32_t periodMs) {
  Ui([&] {
    if (destroyed_ || ended_) return;
    timers_[timerId] = Timer{periodMs, platform_->Now() + std::max(periodMs, kMinTimerPeriod)};
  });
}

void HeadlessWindow::KillTimer(std::uint32_t timerId) {
  Ui([&] { timers_.erase(timerId); });
}

bool HeadlessWindow::TimerRunning(std::uint32_t timerId) const {
  return Ui([&] { return timers_.count(timerId) != 0; });
}

std::uint32_t HeadlessWindow::TimerPeriod(std::uint32_t timerId) const {
  return Ui([&] {
    auto it = timers_.find(timerId);
    return it == timers_.end() ? 0u : it->second.period;
  });
}

std::vector<std::uint32_t> HeadlessWindow::RunningTimers() const {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, t] : timers_) ids.push_back(id);
  return ids;
}

bool HeadlessWindow::FireTimer(std::uint32_t timerId) {
  auto it = timers_.find(timerId);
  if (it == timers_.end() || destroyed_ || ended_) return false;
  it->second.due = platform_->Now() + std::max(it->second.period, kMinTimerPeriod);
  if (events_) events_->OnTimer(*this, timerId);
  return true;
}

void HeadlessWindow::Deliver(std::function<void()> delivery) {
  if (destroyed_ || ended_) return;
  delivery();
}

void HeadlessWindow::PostCommand(ControlId id, std::uint32_t code) {
  platform_->dispatcher().Post([this, id, code] {
    Deliver([&] {
      if (events_) events_->OnCommand(*this, id, code);
    });
  });
}

void HeadlessWindow::PostRightButtonUp() {
  platform_->dispatcher().Post([this] {
    Deliver([&] {
      if (events_) events_->OnRightButtonUp(*this);
    });
  });
}

void HeadlessWindow::SetSystemMenuEntries(const std::vector<MenuEntry>& entries) {
  Ui([&] { systemMenu_ = entries; });
}

std::vector<MenuEntry> HeadlessWindow::SystemMenuEntries() const {
  return Ui([&] { return systemMenu_; });
}

std::uint32_t HeadlessWindow::PopupMenu(const std::vector<MenuEntry>& entries) {
  return Ui([&] {
    platform_->popupMenus_.push_back(entries);
    if (platform_->popupAnswers_.empty()) return 0u;
    std::uint32_t id = platform_->popupAnswers_.front();
    platform_->popupAnswers_.pop_front();
    // Only an entry that was offered can be chosen.
    for (const auto& e : entries)
      if (!e.separator && e.id == id) return id;
    return 0u;
  });
}

void HeadlessWindow::EndDialog(int result) {
  Ui([&] {
    if (!dialog_ || ended_) return;
    ended_ = true;
    result_ = result;
    timers_.clear();
  });
}

void HeadlessWindow::Command(ControlId id, std::uint32_t code) {
  Deliver([&] {
    if (events_) events_->OnCommand(*this, id, code);
  });
}

bool HeadlessWindow::Usable(ControlId id) const {
  const Control* c = destroyed_ || ended_ ? nullptr : Find(id);
  return c != nullptr && c->visible && c->enabled;
}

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

bool HeadlessWindow::Type(ControlId id, std::string_view text) {
  if (!Usable(id)) return false;
  Control* c = FindMutable(id);
  if (c->kind != ControlKind::Field || (c->style & kEditable) == 0) return false;
  std::string t(text);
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
  int current = GetPosition(id);
  c->position = std::clamp(current + steps, c->rangeMin, c->rangeMax);
  WriteBuddy(index);
  Command(id, kSpinChange);
  return true;
}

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

bool HeadlessWindow::DragColumn(ControlId id, int column, int width) {
  Control* c = FindMutable(id);
  if (!c || column < 0 || column >= static_cast<int>(c->columns.size())) return false;
  c->columns[static_cast<std::size_t>(column)].width = std::max(0, width);
  return true;
}

void HeadlessWindow::UserClose() {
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

void HeadlessWindow::TrayEvent(vantro::platform::TrayEvent event) {
  Deliver([&] {
    if (events_) events_->OnTray(*this, event);
  });
}

std::vector<PaintCall> HeadlessWindow::Paint() {
  RecordingPainter painter;
  Deliver([&] {
    if (events_) events_->OnPaint(*this, painter);
  });
  return painter.calls;
}

void HeadlessWindow::DeliverKey(std::uint32_t key) {
  if (dialog_) {
    if (key == keys::kEscape) {
      Command(2, kClicked);
      return;
    }
    if (key == keys::kReturn) {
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
  platform_->deliveredKeys_.push_back(KeyDelivery{this, focused, key});
  if (focus_ < 0) return;
  Control& c = controls_[static_cast<std::size_t>(focus_)];
  if (c.kind != ControlKind::Field || !(c.style & kEditable) || !c.enabled) return;
  char ch = 0;
  if (key >= 'A' && key <= 'Z') ch = static_cast<char>(key - 'A' + 'a');
  if (key >= '0' && key <= '9') ch = static_cast<char>(key);
  if (key >= keys::kNumpad0 && key <= keys::kNumpad0 + 9)
    ch = static_cast<char>('0' + (key - keys::kNumpad0));
  if (key == keys::kSpace) ch = ' ';
  if (key == keys::kBackspace) {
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

// ---------------------------------------------------------------------------------------------
// The fake media player

namespace {

class FakePlayer final : public MediaPlayer {
 public:
  FakePlayer(HeadlessPlatform* platform, std::shared_ptr<PlayerState> state)
      : platform_(platform), s_(std::move(state)) {}

  bool Open(const std::string& path) override {
    return OnUi(platform_->dispatcher(), [&] {
      s_->log.push_back("Open " + path);
      std::string resolved;
      auto media = platform_->LookUpMedia(path, &resolved);
      s_->path = resolved;
      s_->playing = false;
      s_->position = 0;
      s_->opened = media.has_value() && !s_->closed;
      s_->end = s_->opened ? media->durationMs : 0;
      s_->seekable = media ? media->seekable : true;
      s_->video = media ? media->video : false;
      return s_->opened;
    });
  }
  void Play() override {
    OnUi(platform_->dispatcher(), [&] {
      s_->log.push_back("Play");
      if (s_->opened && s_->position < s_->end) s_->playing = true;
    });
  }
  void PlayFrom(std::uint32_t positionMs) override {
    OnUi(platform_->dispatcher(), [&] {
      s_->log.push_back("PlayFrom " + std::to_string(positionMs));
      if (!s_->opened) return;
      s_->position = s_->seekable ? std::min(positionMs, s_->end) : 0;
      s_->playing = s_->position < s_->end;
    });
  }
  std::uint32_t Position() const override {
    return OnUi(platform_->dispatcher(), [&] { return s_->opened ? std::min(s_->position, s_->end) : 0u; });
  }
  std::uint32_t End() const override {
    return OnUi(platform_->dispatcher(), [&] { return s_->opened ? s_->end : 0u; });
  }
  void SetFullScreen(bool fullScreen) override {
    OnUi(platform_->dispatcher(), [&] {
      s_->log.push_back(std::string("FullScreen ") + (fullScreen ? "1" : "0"));
      if (!s_->closed) s_->fullScreen = fullScreen;
    });
  }
  bool IsFullScreen() const override { return OnUi(platform_->dispatcher(), [&] { return s_->fullScreen; }); }
  void SetGeometry(const Rect& r) override {
    OnUi(platform_->dispatcher(), [&] {
      if (!s_->closed) s_->geometry = r;
    });
  }
  void SetTopMost(bool topMost) override {
    OnUi(platform_->dispatcher(), [&] {
      s_->log.push_back(std::string("TopMost ") + (topMost ? "1" : "0"));
      if (!s_->closed) s_->topMost = topMost;
    });
  }
  void Close() override {
    OnUi(platform_->dispatcher(), [&] {
      if (s_->closed) return;
      s_->log.push_back("Close");
      s_->closed = true;
      s_->opened = false;
      s_->playing = false;
      s_->fullScreen = false;
    });
  }
  ~FakePlayer() override { Close(); }

 private:
  HeadlessPlatform* platform_;
  std::shared_ptr<PlayerState> s_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// HeadlessPlatform

HeadlessPlatform::HeadlessPlatform() = default;

HeadlessPlatform::~HeadlessPlatform() {
  // Release workers that wait for the UI thread, then give running threads a moment to end:
  // their calls now return at once.
  dispatcher_.Close();
  std::unique_lock<std::mutex> g(threadLock_);
  threadsDone_.wait_for(g, std::chrono::seconds(5), [&] { return running_ == 0; });
}

template <class F>
auto HeadlessPlatform::Ui(F&& f) {
  return OnUi(dispatcher_, std::forward<F>(f));
}

HeadlessWindow* HeadlessPlatform::NewWindow(WindowEvents* events, bool dialog) {
  windows_.push_back(std::make_unique<HeadlessWindow>(this, events, dialog));
  return windows_.back().get();
}

Window* HeadlessPlatform::CreateMainWindow(const MainWindowSpec& desc) {
  return Ui([&]() -> Window* {
    HeadlessWindow* w = NewWindow(desc.events, false);
    w->title_ = desc.title;
    w->defaultPosition_ = !desc.x || !desc.y;
    // Where a desktop puts a window that asked for no position.
    w->normal_ = Rect{desc.x.value_or(50), desc.y.value_or(50), desc.width, desc.height};
    main_ = w;
    if (desc.events) desc.events->OnCreate(*w);
    return w;
  });
}

Window* HeadlessPlatform::MainWindow() const {
  return const_cast<HeadlessPlatform*>(this)->Ui([&]() -> Window* { return main_; });
}

HeadlessWindow* HeadlessPlatform::ActiveDialog() const {
  return dialogStack_.empty() ? nullptr : dialogStack_.back();
}

void HeadlessPlatform::SetKeyHook(std::function<bool(std::uint32_t)> hook) {
  Ui([&] { keyHook_ = std::move(hook); });
}

int HeadlessPlatform::Run() {
  Pump();
  if (!quit_ && runScript_) {
    runScript_();
    Pump();
  }
  return quit_ ? quitCode_ : -1;
}

void HeadlessPlatform::Quit(int code) {
  Ui([&] {
    if (quit_) return;
    quit_ = true;
    quitCode_ = code;
  });
}

int HeadlessPlatform::RunDialog(const DialogTemplate& tmpl, WindowEvents& events, Window* owner) {
  return Ui([&] {
    HeadlessWindow* d = NewWindow(&events, true);
    d->templateId_ = tmpl.templateId;
    d->title_ = tmpl.caption;
    d->owner_ = owner;
    FontMetrics m = MetricsOf(tmpl.font);
    Rect size = DialogUnitsToPixels(Rect{0, 0, tmpl.width, tmpl.height}, m.avgCharWidth,
                                    m.lineHeight);
    d->client_ = Size{size.w, size.h};
    Size screen = ScreenSize();
    d->normal_ = Rect{(screen.w - size.w) / 2, (screen.h - size.h) / 2, size.w, size.h};
    for (const DialogControl& c : tmpl.controls)
      d->CreateControl(ControlSpec{c.id, c.kind, c.text,
                                   DialogUnitsToPixels(c.rect, m.avgCharWidth, m.lineHeight),
                                   c.style});
    d->shown_ = d->everShown_ = true;
    dialogStack_.push_back(d);
    events.OnInitDialog(*d);
    if (d->focus_ < 0) {
      for (std::size_t i = 0; i < d->controls_.size(); ++i)
        if ((d->controls_[i].style & kTabStop) && d->controls_[i].visible) {
          d->focus_ = static_cast<int>(i);
          break;
        }
    }
    if (d->focus_ < 0) {
      for (std::size_t i = 0; i < d->controls_.size(); ++i)
        if (Focusable(d->controls_[i]) && d->controls_[i].visible) {
          d->focus_ = static_cast<int>(i);
          break;
        }
    }
    // Recorded in the order the dialogs open; the entry is completed when this one ends.
    const std::size_t record = dialogs_.size();
    {
      DialogShown shown;
      shown.templateId = tmpl.templateId;
      shown.caption = tmpl.caption;
      shown.owner = owner;
      shown.window = d;
      dialogs_.push_back(shown);
    }
    bool scripted = false, leftOpen = false;
    if (!d->ended_) {
      if (!dialogScripts_.empty()) {
        DialogScript script = std::move(dialogScripts_.front());
        dialogScripts_.pop_front();
        scripted = true;
        script(*d);
      } else {
        d->Command(2, kClicked);
      }
    }
    if (!d->ended_) Pump();
    if (!d->ended_) {
      leftOpen = true;
      d->ended_ = true;
      d->result_ = -1;
    }
    d->timers_.clear();
    d->shown_ = false;
    d->destroyed_ = true;
    dialogStack_.pop_back();
    dialogs_[record].result = d->result_;
    dialogs_[record].scripted = scripted;
    dialogs_[record].leftOpen = leftOpen;
    return d->result_;
  });
}

void HeadlessPlatform::MessageBox(Window* owner, std::string_view text, std::string_view caption) {
  Ui([&] {
    messageBoxes_.push_back(MessageBoxShown{owner, std::string(text), std::string(caption)});
    if (messageBoxHook_) {
      MessageBoxShown copy = messageBoxes_.back();
      auto hook = messageBoxHook_;  // the hook may replace itself
      hook(copy);
    }
  });
}

std::optional<FileDialogAnswer> HeadlessPlatform::FileDialog(
    FileDialogShown::Kind kind, Window* owner, const FileDialogRequest& request,
    std::deque<std::optional<FileDialogAnswer>>& answers) {
  return Ui([&]() -> std::optional<FileDialogAnswer> {
    fileDialogs_.push_back(FileDialogShown{kind, owner, request});
    if (answers.empty()) return std::nullopt;
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  });
}

std::optional<FileDialogAnswer> HeadlessPlatform::OpenFileDialog(Window* owner,
                                                                 const FileDialogRequest& r) {
  return FileDialog(FileDialogShown::Kind::Open, owner, r, openAnswers_);
}

std::optional<FileDialogAnswer> HeadlessPlatform::SaveFileDialog(Window* owner,
                                                                 const FileDialogRequest& r) {
  return FileDialog(FileDialogShown::Kind::Save, owner, r, saveAnswers_);
}

std::optional<std::string> HeadlessPlatform::ChooseFolder(Window* owner, std::string_view title) {
  return Ui([&]() -> std::optional<std::string> {
    FileDialogRequest r;
    r.title = std::string(title);
    fileDialogs_.push_back(FileDialogShown{FileDialogShown::Kind::Folder, owner, r});
    if (folderAnswers_.empty()) return std::nullopt;
    auto a = std::move(folderAnswers_.front());
    folderAnswers_.pop_front();
    return a;
  });
}

bool HeadlessPlatform::TrayAvailable() const {
  return const_cast<HeadlessPlatform*>(this)->Ui([&] { return trayAvailable_; });
}

void HeadlessPlatform::RecordTray(TrayOp::Kind kind, std::string_view tip) {
  Ui([&] {
    std::string cut = CutTip(tip);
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

bool HeadlessPlatform::OpenDocument(const std::string& path) {
  return Ui([&] {
    openedDocuments_.push_back(path);
    return openDocumentResult_;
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

void HeadlessPlatform::StartIdleThread(std::function<void()> job) {
  std::unique_lock<std::mutex> g(threadLock_);
  ++started_;
  if (threadMode_ == ThreadMode::Deferred) {
    deferred_.push_back(std::move(job));
    return;
  }
  ++running_;
  g.unlock();
  try {
    std::thread([this, job = std::move(job)] {
      SetIdlePriority();
      job();
      std::lock_guard<std::mutex> lg(threadLock_);
      --running_;
      threadsDone_.notify_all();
      // Wake a test that pumps while it waits for the threads.
      dispatcher_.Post([] {});
    }).detach();
  } catch (const std::system_error&) {
    // No thread could be made: the job is dropped, as on the real platform.
    std::lock_guard<std::mutex> lg(threadLock_);
    --running_;
    threadsDone_.notify_all();
  }
}

std::size_t HeadlessPlatform::IdleThreadsStarted() const {
  std::lock_guard<std::mutex> g(threadLock_);
  return started_;
}

std::size_t HeadlessPlatform::IdleThreadsQueued() const {
  std::lock_guard<std::mutex> g(threadLock_);
  return deferred_.size();
}

std::size_t HeadlessPlatform::RunIdleThreads() {
  std::size_t count = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> g(threadLock_);
      if (deferred_.empty()) break;
      job = std::move(deferred_.front());
      deferred_.pop_front();
    }
    job();
    ++count;
  }
  return count;
}

bool HeadlessPlatform::WaitIdleThreads(int timeoutMs) {
  return PumpUntil(
      [&] {
        std::lock_guard<std::mutex> g(threadLock_);
        return running_ == 0;
      },
      timeoutMs);
}

bool HeadlessPlatform::IsUiThread() const { return dispatcher_.IsUiThread(); }

void HeadlessPlatform::CallOnUiThread(const std::function<void()>& call) { dispatcher_.Call(call); }

std::uint32_t HeadlessPlatform::TickCount() const {
  return static_cast<std::uint32_t>(tickBase_.load() + nowShared_.load());
}

void HeadlessPlatform::SetTickCount(std::uint32_t tick) {
  tickBase_.store(tick - static_cast<std::uint32_t>(now_));
}

std::unique_ptr<MediaPlayer> HeadlessPlatform::CreatePlayer(Window& parent) {
  (void)parent;
  return Ui([&]() -> std::unique_ptr<MediaPlayer> {
    auto state = std::make_shared<PlayerState>();
    players_.push_back(state);
    return std::make_unique<FakePlayer>(this, state);
  });
}

std::optional<FakeMedia> HeadlessPlatform::LookUpMedia(const std::string& path,
                                                       std::string* resolved) const {
  *resolved = path;
  auto it = media_.find(path);
  if (it != media_.end()) return it->second;
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.is_relative()) {
    auto abs = (std::filesystem::current_path(ec) / p).lexically_normal().string();
    if (!ec) {
      *resolved = abs;
      it = media_.find(abs);
      if (it != media_.end()) return it->second;
    }
  }
  return std::nullopt;
}

void HeadlessPlatform::AdvancePlayback(std::uint32_t ms) {
  for (auto& p : players_) {
    if (!p->opened || !p->playing) continue;
    std::uint64_t pos = static_cast<std::uint64_t>(p->position) + ms;
    if (pos >= p->end) {
      p->position = p->end;
      p->playing = false;
    } else {
      p->position = static_cast<std::uint32_t>(pos);
    }
  }
}

bool HeadlessPlatform::PressKey(std::uint32_t key) {
  if (HeadlessWindow* d = ActiveDialog()) {
    d->DeliverKey(key);
    return false;
  }
  if (keyHook_ && keyHook_(key)) return true;
  if (main_) main_->DeliverKey(key);
  return false;
}

std::size_t HeadlessPlatform::Pump() { return dispatcher_.Drain(kPumpLimit); }

bool HeadlessPlatform::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump();
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    dispatcher_.WaitForWork(static_cast<int>(std::min<long long>(left, 20)));
  }
}

void HeadlessPlatform::AdvanceTime(std::uint32_t ms) {
  const std::uint64_t target = now_ + ms;
  for (;;) {
    HeadlessWindow* next = nullptr;
    std::uint32_t nextId = 0;
    std::uint64_t due = target + 1;
    for (auto& w : windows_) {
      if (w->destroyed_ || w->ended_) continue;
      for (const auto& [id, t] : w->timers_)
        if (t.due < due) {
          due = t.due;
          next = w.get();
          nextId = id;
        }
    }
    if (!next) break;
    if (playbackFollowsTime_ && due > now_) AdvancePlayback(static_cast<std::uint32_t>(due - now_));
    now_ = std::max(now_, due);
    nowShared_.store(now_);
    Pump();
    // The posted work may have killed or restarted the timer.
    auto it = next->timers_.find(nextId);
    if (next->destroyed_ || next->ended_ || it == next->timers_.end() || it->second.due != due)
      continue;
    next->FireTimer(nextId);
  }
  if (playbackFollowsTime_ && target > now_) AdvancePlayback(static_cast<std::uint32_t>(target - now_));
  now_ = target;
  nowShared_.store(now_);
  Pump();
}

}  // namespace vantro::platform::headless
