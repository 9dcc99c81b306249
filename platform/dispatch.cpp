#include "platform/dispatch.h"

#include <chrono>
#include <memory>

namespace vantro::platform {

Dispatcher::Dispatcher() : ui_(std::this_thread::get_id()) {}

Dispatcher::~Dispatcher() { Close(); }

void Dispatcher::SetWake(std::function<void()> wake) {
  std::lock_guard<std::mutex> g(lock_);
  wake_ = std::move(wake);
}

void Dispatcher::Post(std::function<void()> work) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (closed_) return;
    queue_.push_back(Item{std::move(work)});
    if (!wakePending_) {
      wakePending_ = true;
      wake = wake_;
    }
  }
  arrived_.notify_all();
  if (wake) wake();
}

namespace {
// What a waiting caller and the UI thread share for one call.
struct CallState {
  std::mutex lock;  // protects done and ran
  std::condition_variable cv;
  bool done = false;
  bool ran = false;
};
}  // namespace

bool Dispatcher::Call(const std::function<void()>& call) {
  if (IsUiThread()) {
    call();
    return true;
  }
  auto state = std::make_shared<CallState>();
  // The work item refers to the caller's function object, which lives until the caller returns;
  // the caller returns only after the item ran or was dropped (both set done).
  struct Finisher {
    explicit Finisher(std::shared_ptr<CallState> st) : s(std::move(st)) {}
    Finisher(const Finisher&) = delete;
    Finisher& operator=(const Finisher&) = delete;
    std::shared_ptr<CallState> s;
    bool ran = false;
    ~Finisher() {
      std::lock_guard<std::mutex> g(s->lock);
      s->done = true;
      s->ran = ran;
      s->cv.notify_all();
    }
  };
  auto finisher = std::make_shared<Finisher>(state);
  const std::function<void()>* fn = &call;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (closed_) return false;
  }
  Post([finisher, fn]() {
    (*fn)();
    finisher->ran = true;
  });
  finisher.reset();  // the queue (or its drop) holds the last reference now
  std::unique_lock<std::mutex> g(state->lock);
  state->cv.wait(g, [&] { return state->done; });
  return state->ran;
}

std::size_t Dispatcher::Drain(std::size_t max) {
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    wakePending_ = false;
  }
  while (count < max) {
    Item item;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (queue_.empty()) break;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    item.work();
    ++count;
  }
  return count;
}

bool Dispatcher::WaitForWork(int timeoutMs) {
  std::unique_lock<std::mutex> g(lock_);
  return arrived_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
    return !queue_.empty() || closed_;
  }) && !queue_.empty();
}

std::size_t Dispatcher::Pending() const {
  std::lock_guard<std::mutex> g(lock_);
  return queue_.size();
}

void Dispatcher::Close() {
  std::deque<Item> dropped;
  {
    std::lock_guard<std::mutex> g(lock_);
    closed_ = true;
    dropped.swap(queue_);
    wake_ = nullptr;
  }
  arrived_.notify_all();
  // Destroying the items outside the lock releases any caller waiting on them.
  dropped.clear();
}

}  // namespace vantro::platform
