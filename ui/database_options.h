// Database Options: the names of the ten users, the names and patterns of Alt modes 1 to 9 and the
// Prepare count, edited in the settings when the user presses OK. After OK and after Cancel the
// main window's user and Alt mode lists are filled again.
#pragma once

#include "platform/platform.h"

namespace vantro {

// Shows the dialog modally, owned by owner (the main window); user-interface thread. DialogResult
// is 1 after OK, 2 after Cancel.
void ShowDatabaseOptions(platform::Window& owner);

}  // namespace vantro
