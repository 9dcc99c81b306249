// The dialogs that commands and deferred actions open. Each is filled in at start-up by the part of
// the program that builds it (app/main.cpp wires them); an empty entry opens nothing, and the
// command that would open it then has no visible effect.
//
// Every entry runs on the user-interface thread and shows its dialog modally with the main window
// as owner; the timers and the play cycle go on meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/platform.h"

namespace vantro {

struct DialogEntries {
  // The rating pad: returns how it was closed (1200..1210 ratings 0..10, 1213 "D", 2 Cancel),
  // which is also left in DialogResult.
  // The caption names the tune being rated (empty: a pad with no caption).
  std::function<std::uint32_t(platform::Window& owner, std::string_view caption)> RatingPad;
  // The About box: the MessageDialog in its about form.
  std::function<void(platform::Window& owner)> About;
  // Tune Info for TuneInfoRecord.
  std::function<void(platform::Window& owner)> TuneInfo;
  // Database Options and Internals; the main window's lists are refilled after either closes.
  std::function<void(platform::Window& owner)> DatabaseOptions;
  std::function<void(platform::Window& owner)> Internals;
};

DialogEntries& Dialogs() noexcept;

}  // namespace vantro
