// Start-up and the command line.
#pragma once

#include <cstdint>
#include <string>

#include "core/arguments.h"
#include "platform/platform.h"

namespace vantro {

// The start-up sequence up to a shown main window, with the command line applied, reading the
// settings of programDir (with its trailing '/'); returns the main window (null when it could not
// be created). RunProgram adds the message loop.
platform::Window* StartUp(platform::Platform& platform, int argc, char** argv,
                          const std::string& programDir);

// Runs the start-up sequence on the given platform, then its message loop; returns the exit code.
int RunProgram(platform::Platform& platform, int argc, char** argv);

}  // namespace vantro
