/*
 * Starts from a reset AppState, then fills it from the settings file or with first-run values, so
 * nothing set before the call carries over.
 */
#include "tools/tessidex_settings.h"

#include <string>

#include "core/app_state.h"
#include "core/settings.h"
#include "tools/tessidex.h"

namespace vantro::tessidex {

bool LoadToolSettings(const char* command, const char* path) {
  ResetAppState();
  if (path == nullptr) {
    SetFirstRunDefaults(State());
    return true;
  }
  if (!LoadSettingsFile(path, State())) {
    Fail(command, std::string(path) + ": not a settings file", kExitFile);
    return false;
  }
  return true;
}

}  // namespace vantro::tessidex
