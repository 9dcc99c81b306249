// The queue that carries work to the user-interface thread: posted deliveries (run later, in
// the order posted) and calls from other threads (the caller waits until the call has run).
// Both platform implementations use it; each supplies the wake-up that makes its UI thread
// drain the queue (a queued Qt event, or a test's Pump).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace vantro::platform {

class Dispatcher {
 public:
  // The thread that constructs the dispatcher is the user-interface thread.
  Dispatcher();
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Called (from any thread, without the lock held) when work arrives and no wake is pending.
  void SetWake(std::function<void()> wake);

  bool IsUiThread() const { return std::this_thread::get_id() == ui_; }

  // Queues work; from any thread. Ignored once closed.
  void Post(std::function<void()> work);

  // Runs the call on the UI thread: directly when already there, otherwise queued behind the
  // work posted before it, and the caller waits until it has run. Returns false when the
  // dispatcher was closed before the call could run (the call did not run).
  bool Call(const std::function<void()>& call);

  // On the UI thread: runs queued work until the queue is empty or max items ran. Work that
  // opens a nested loop may drain re-entrantly; items are taken one at a time. Returns the count.
  std::size_t Drain(std::size_t max = static_cast<std::size_t>(-1));

  // Waits (any thread) until work is queued or the timeout passes; true when work is queued.
  bool WaitForWork(int timeoutMs);

  std::size_t Pending() const;

  // Ends the dispatcher: queued work is dropped, waiting callers are released, later posts and
  // calls from other threads are ignored.
  void Close();

 private:
  struct Item {
    std::function<void()> work;
  };
  std::thread::id ui_;
  mutable std::mutex lock_;  // protects queue_, closed_, wakePending_, wake_
  std::condition_variable arrived_;
  std::deque<Item> queue_;
  bool closed_ = false;
  bool wakePending_ = false;
  std::function<void()> wake_;
};

// Runs f on the UI thread and gives back its result: directly there, else through d.Call (a
// default value when the dispatcher closed before the call could run).
template <class F>
auto RunOnUi(Dispatcher& d, F&& f) {
  using R = decltype(f());
  if (d.IsUiThread()) return f();
  if constexpr (std::is_void_v<R>) {
    d.Call(std::function<void()>(std::forward<F>(f)));
  } else {
    R r{};
    d.Call([&] { r = f(); });
    return r;
  }
}

}  // namespace vantro::platform
