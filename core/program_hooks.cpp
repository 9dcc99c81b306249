/*
 * Holds one set of hooks in g_hooks and gives each call a fallback where its hook is empty, so
 * callers need no test of their own.
 */
#include "core/program_hooks.h"

#include <chrono>
#include <utility>

namespace vantro {

namespace {
ProgramHooks g_hooks;
}

void SetProgramHooks(ProgramHooks hooks) { g_hooks = std::move(hooks); }

void RunOnUiThread(const std::function<void()>& call) {
  if (g_hooks.callOnUiThread) {
    g_hooks.callOnUiThread(call);
  } else {
    call();
  }
}

std::uint32_t ProgramTicks() {
  if (g_hooks.tickCount) return g_hooks.tickCount();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits: 4294967297 ms gives 1.
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void ShowPlainMessage(std::string_view text, std::string_view caption) {
  if (g_hooks.showMessage) g_hooks.showMessage(text, caption);
}

}  // namespace vantro
