// Internals of the headless platform, shared by its source files only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/dispatch.h"
#include "platform/headless/headless_platform.h"

namespace vantro::platform::headless {

inline constexpr std::uint32_t kMinTimerPeriod = 10;  // a period of 0 would fire without end
inline constexpr std::size_t kPumpLimit = 100000;

// Whether a control takes the keyboard focus when a dialog looks for its first one.
bool Focusable(const Control& c);

template <class F>
auto OnUi(Dispatcher& d, F&& f) {
  return RunOnUi(d, std::forward<F>(f));
}

template <class F>
auto HeadlessWindow::Ui(F&& f) const {
  return OnUi(platform_->dispatcher(), std::forward<F>(f));
}

template <class F>
auto HeadlessPlatform::Ui(F&& f) {
  return OnUi(dispatcher_, std::forward<F>(f));
}

}  // namespace vantro::platform::headless
