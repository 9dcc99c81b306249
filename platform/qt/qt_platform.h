// Factory of the Qt implementation; this header names no Qt type, so the program's entry can use
// it.
#pragma once

#include <memory>

#include "platform/media_controls.h"
#include "platform/platform.h"

namespace vantro::platform {

// Creates the application object and the platform; argc/argv must outlive it.
std::unique_ptr<Platform> CreateQtPlatform(int& argc, char** argv);

// The program's media-player interface on the session bus (the MPRIS interfaces under the name
// org.mpris.MediaPlayer2.vantro) for a platform made by CreateQtPlatform; destroy it before the
// platform.
std::unique_ptr<MediaControls> CreateMprisControls(Platform& platform);

}  // namespace vantro::platform
