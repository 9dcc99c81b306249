// What core and the selection need of the program around them: the hand-over of work to the
// user-interface thread, the clock the draws start from, and a plain message for the user. The
// program fills them with its platform at start-up; a tool fills what it has, or nothing.
//
// Set before any other thread runs, and not changed while one does.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace vantro {

struct ProgramHooks {
  // Runs the call on the user-interface thread and returns once it has run. Not set: the call
  // runs at once on the caller's thread (a program of one thread).
  std::function<void(const std::function<void()>&)> callOnUiThread;
  // Milliseconds of a clock that wraps at 2^32. Not set: the steady clock.
  std::function<std::uint32_t()> tickCount;
  // A message box of text under caption. Not set: nothing is shown.
  std::function<void(std::string_view text, std::string_view caption)> showMessage;
};

void SetProgramHooks(ProgramHooks hooks);

// The hooks, or their fallbacks.
void RunOnUiThread(const std::function<void()>& call);
std::uint32_t ProgramTicks();
void ShowPlainMessage(std::string_view text, std::string_view caption);

}  // namespace vantro
