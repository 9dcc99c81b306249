// Internals: the ten rating values, the target value and the import value, edited in the settings
// when the user presses OK; "Reset" puts the default rating values and target into the settings at
// once.
#pragma once

#include "platform/platform.h"

namespace vantro {

// Shows the dialog modally, owned by owner (the main window); user-interface thread. DialogResult
// is 1 after OK, 2 after Cancel.
void ShowInternals(platform::Window& owner);

}  // namespace vantro
