// Hands the message dialog, the rating pad, the import and the source chooser to the parts of the
// program that call them: the driver's hooks, the dialog entries and the first-run welcome.
#pragma once

#include "app/play_cycle.h"

namespace vantro {

void WireDialogsAndJobs(PlayCycleHooks& hooks);

}  // namespace vantro
