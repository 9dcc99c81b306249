// Factory of the Qt implementation; this header names no Qt type, so the program's entry can use it.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace vantro::platform {

// Creates the application object and the platform; argc/argv must outlive it.
std::unique_ptr<Platform> CreateQtPlatform(int& argc, char** argv);

}  // namespace vantro::platform
