// Idle threads, calls from other threads and the wake-up that drains them, the gate that holds
// work back while media loads, and the clock.
#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

#include "platform/idle_thread.h"
#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

void QtPlatform::StartWake() {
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
}

void QtPlatform::Ungate() {
  if (--gate_ > 0) return;
  auto timers = std::move(deferredTimers_);
  deferredTimers_.clear();
  if (drainDeferred_ || dispatcher_.Pending() > 0) {
    drainDeferred_ = false;
    QMetaObject::invokeMethod(
        app_.get(), [this] { dispatcher_.Drain(); }, Qt::QueuedConnection);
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

void QtPlatform::StartIdleThread(std::function<void()> job) {
  // When no thread can be made the job is dropped and a later tick asks again.
  StartDetachedIdleThread(std::move(job));
}

bool QtPlatform::IsUiThread() const { return dispatcher_.IsUiThread(); }

void QtPlatform::CallOnUiThread(const std::function<void()>& call) { dispatcher_.Call(call); }

std::uint32_t QtPlatform::TickCount() const {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  return static_cast<std::uint32_t>(ms);
}

}  // namespace vantro::platform::qt
