// The headless platform: its windows and its message loop.
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/headless/headless_internal.h"

namespace vantro::platform::headless {

// ---------------------------------------------------------------------------------------------
// HeadlessPlatform

// Tests are what this platform is for: they check which thread runs what.
HeadlessPlatform::HeadlessPlatform() { SetUiThreadChecks(true); }

HeadlessPlatform::~HeadlessPlatform() {
  // Release workers that wait for the UI thread, then give running threads a moment to end:
  // their calls now return at once.
  dispatcher_.Close();
  std::unique_lock<std::mutex> g(threadLock_);
  threadsDone_.wait_for(g, std::chrono::seconds(5), [&] { return running_ == 0; });
}

HeadlessWindow* HeadlessPlatform::NewWindow(WindowEvents* events, bool dialog) {
  windows_.push_back(std::make_unique<HeadlessWindow>(this, events, dialog, ++serial_));
  return windows_.back().get();
}

HeadlessWindow* HeadlessPlatform::WindowBySerial(std::uint64_t serial) const {
  for (const auto& w : windows_)
    if (w->serial_ == serial) return w.get();
  return nullptr;
}

void HeadlessPlatform::FreeWindow(HeadlessWindow* w) {
  if (main_ == w) main_ = nullptr;
  std::erase_if(windows_, [w](const std::unique_ptr<HeadlessWindow>& p) { return p.get() == w; });
}

Window* HeadlessPlatform::CreateMainWindow(const MainWindowSpec& desc) {
  return Ui([&]() -> Window* {
    HeadlessWindow* w = NewWindow(desc.events, false);
    w->title_ = desc.title;
    w->defaultPosition_ = !desc.x || !desc.y;
    // Where a desktop puts a window that asked for no position; one that asked is kept on the
    // screen, whatever its saved corner says.
    const int width = ClampWindowSize(desc.width), height = ClampWindowSize(desc.height);
    Point at{50, 50};
    if (desc.x && desc.y) at = w->OnScreen(*desc.x, *desc.y, width, height);
    w->normal_ = Rect{at.x, at.y, width, height};
    main_ = w;
    if (desc.events) desc.events->OnCreate(*w);
    return w;
  });
}

Window* HeadlessPlatform::MainWindow() const {
  return const_cast<HeadlessPlatform*>(this)->Ui([&]() -> Window* { return main_; });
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

}  // namespace vantro::platform::headless
