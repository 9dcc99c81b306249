// Start-up, the message loop's keyboard shortcuts, the command line and shut-down.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vantro {

// Runs the start-up sequence on the given platform, then its message loop; returns the exit code.
int RunProgram(platform::Platform& platform, int argc, char** argv);

}  // namespace vantro
