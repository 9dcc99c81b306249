// A headless window: its state, timers, queued deliveries and painting.
#include <algorithm>

#include "platform/headless/headless_internal.h"

namespace vantro::platform::headless {

namespace {

// Keeps a window in memory and reports to its WindowEvents what a desktop would. Show updates the
// state flags and then sends OnSize; SetTimer stores due times on the platform's simulated clock,
// and FireTimer delivers them when AdvanceTime reaches them. Posted commands wait in the
// platform's dispatcher, find their window again by serial and pass through Deliver, which turns
// them away once the window is destroyed or ended. Paint goes through Deliver too, and lends the
// handler a painter that records calls instead of drawing.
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

}  // namespace

HeadlessWindow::HeadlessWindow(HeadlessPlatform* platform, WindowEvents* events, bool dialog,
                               std::uint64_t serial)
    : platform_(platform), events_(events), dialog_(dialog), serial_(serial) {}

void HeadlessWindow::SetTitle(std::string_view title) {
  Ui([&] {
    if (!destroyed_) title_ = std::string(title);
  });
}

void HeadlessWindow::ApplySize(SizeEvent event) {
  // Show sets its flags before coming here, so a handler that asks IsMaximized or IsMinimized sees
  // the new state.
  if (events_) events_->OnSize(*this, event);
}

void HeadlessWindow::Show(ShowCommand command) {
  Ui([&] {
    if (destroyed_) return;
    // Taken before everShown_ is set: the first Normal or Restore must send a size event even
    // though neither flag changes.
    bool first = !everShown_ && command != ShowCommand::Hide;
    switch (command) {
      case ShowCommand::Hide: shown_ = false; return;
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
          // maximized_ survives minimizing, so Maximize, Minimize, Restore ends maximized; a
          // second Restore then gives the normal size.
          ApplySize(maximized_ ? SizeEvent::Maximized : SizeEvent::Restored);
        } else if (maximized_ || first) {
          maximized_ = false;
          ApplySize(SizeEvent::Restored);
        }
        return;
    }
  });
}

bool HeadlessWindow::IsMaximized() const {
  return Ui([&] { return maximized_ && !minimized_; });
}
bool HeadlessWindow::IsMinimized() const {
  return Ui([&] { return minimized_; });
}
bool HeadlessWindow::IsShown() const {
  return Ui([&] { return shown_ && !destroyed_; });
}

Rect HeadlessWindow::FrameRect() const {
  return Ui([&] {
    // Maximizing leaves normal_ untouched, which is how the old frame comes back on restore. A
    // minimized window also reports normal_.
    if (maximized_ && !minimized_) {
      Size s = platform_->ScreenSize();
      return Rect{0, 0, s.w, s.h};
    }
    return normal_;
  });
}

Size HeadlessWindow::ClientSize() const {
  return Ui([&] {
    // A dialog has its own stored client size; for the main window the frame counts as all client
    // area.
    if (dialog_) return client_;
    Rect f = FrameRect();
    return Size{f.w, f.h};
  });
}

Point HeadlessWindow::OnScreen(int x, int y, int w, int h) const {
  Size screen = platform_->ScreenSize();
  // On a 1920 × 1080 screen an 800 × 600 frame asked for at (1500, -50) is placed at (1120, 0).
  return PlaceOnScreen(x, y, w, h, Rect{0, 0, screen.w, screen.h});
}

void HeadlessWindow::Move(int x, int y) {
  Ui([&] {
    if (destroyed_) return;
    // Only the normal frame moves, so on a maximized window the new place shows after it is
    // restored.
    Point at = OnScreen(x, y, normal_.w, normal_.h);
    normal_.x = at.x;
    normal_.y = at.y;
  });
}

// Takes the frame as given, without the clamping Move applies, so it may lie partly off the
// screen.
void HeadlessWindow::UserMove(const Rect& frame) { normal_ = frame; }

void HeadlessWindow::SetTopMost(bool topMost) {
  Ui([&] {
    if (!destroyed_) topMost_ = topMost;
  });
}

bool HeadlessWindow::IsTopMost() const {
  return Ui([&] { return topMost_; });
}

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
    // Runs before destroyed_ is set, so the handler can still use the window; after that the
    // setters ignore their calls. Dialogs get no such event.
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
    // Replaces a running timer of the same id, counting afresh from now. The period is kept as
    // asked, and only the due time is held to the minimum.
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
    // A timer set with period 0 also gives 0 here; TimerRunning tells the two apart.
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
  // Set before the handler runs, so a handler that kills or restarts this timer has the last word;
  // the iterator may be invalid afterwards and is not used again.
  it->second.due = platform_->Now() + std::max(it->second.period, kMinTimerPeriod);
  if (events_) events_->OnTimer(*this, timerId);
  return true;
}

void HeadlessWindow::Deliver(std::function<void()> delivery) {
  if (destroyed_ || ended_) return;
  delivery();
}

// Queued work names its window by serial: a dialog may have ended and been freed by then.
void HeadlessWindow::PostCommand(ControlId id, std::uint32_t code) {
  // Copied into locals so that the queued work holds no pointer to this window, only to the
  // platform, which must outlive it.
  HeadlessPlatform* platform = platform_;
  const std::uint64_t serial = serial_;
  platform_->dispatcher().Post([platform, serial, id, code] {
    HeadlessWindow* w = platform->WindowBySerial(serial);
    if (!w) return;
    // The serial lookup covers a window already freed; Deliver covers one that has ended but still
    // exists.
    w->Deliver([&] {
      if (w->events_) w->events_->OnCommand(*w, id, code);
    });
  });
}

void HeadlessWindow::PostRightButtonUp() {
  HeadlessPlatform* platform = platform_;
  const std::uint64_t serial = serial_;
  // Shares the dispatcher with PostCommand, so the two kinds of event keep the order in which they
  // were posted.
  platform_->dispatcher().Post([platform, serial] {
    HeadlessWindow* w = platform->WindowBySerial(serial);
    if (!w) return;
    w->Deliver([&] {
      if (w->events_) w->events_->OnRightButtonUp(*w);
    });
  });
}

void HeadlessWindow::SetSystemMenuEntries(std::span<const MenuEntry> entries) {
  // Assign copies the texts, so the caller's table need not outlive the call.
  Ui([&] { systemMenu_.Assign(entries); });
}

std::vector<MenuEntry> HeadlessWindow::SystemMenuEntries() const {
  return Ui([&] { return systemMenu_.Entries(); });
}

std::vector<PaintCall> HeadlessWindow::Paint() {
  RecordingPainter painter;
  // On a destroyed or ended window the handler is not called and the result is empty. The
  // rectangles in invalidated_ are neither consulted nor cleared.
  Deliver([&] {
    if (events_) events_->OnPaint(*this, painter);
  });
  return painter.calls;
}

}  // namespace vantro::platform::headless
