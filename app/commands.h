// The command handler: what each command id of the main window does.
//
// Commands arrive on the user-interface thread from buttons, lists, check boxes, menus, keys and
// other parts of the program (PostCommand). Work on the catalogue or the PlayQueue is never done
// here: a handler asks for a deferred action or starts a job. The one exception is Details of a
// PlayQueue entry, which claims BusyFlag itself for a single lookup by path.
#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace vantro {

using CommandHandler = void (*)(platform::Window& window, std::uint32_t code);

struct CommandRow {
  platform::ControlId id;
  CommandHandler run;
};

// Every command the main window knows, one row each.
std::span<const CommandRow> CommandTable() noexcept;

// Runs the handler of command id with its notification code; false when the id has none.
bool RunCommand(platform::Window& window, platform::ControlId id, std::uint32_t code);

// Rates the tune that plays (0 to 10) for the current user as a choice on the rating pad does,
// without showing the pad. False, and nothing done, while the pad or another deferred action
// is pending, or for a rating above 10.
bool RateNowPlaying(platform::Window& window, std::uint32_t rating);

}  // namespace vantro
