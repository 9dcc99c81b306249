/*
 * Fills the hooks with lambdas that capture nothing and look up platform::Current() at each call,
 * so a platform made current later serves them without hooking again.
 */
#include "ui/platform_hooks.h"

#include <string_view>
#include <utility>
#include "core/program_hooks.h"

#include "platform/platform.h"

namespace vantro {

void HookProgramToPlatform() {
  ProgramHooks hooks;
  hooks.callOnUiThread = [](const std::function<void()>& call) {
    platform::Current().CallOnUiThread(call);
  };
  hooks.tickCount = [] { return platform::Current().TickCount(); };
  hooks.showMessage = [](std::string_view text, std::string_view caption) {
    platform::Current().MessageBox(nullptr, text, caption);
  };
  SetProgramHooks(std::move(hooks));
}

}  // namespace vantro
