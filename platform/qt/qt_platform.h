// Factory of the Qt implementation; this header names no Qt type, so the program's entry can use
// it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/media_controls.h"
#include "platform/platform.h"

namespace vantro::platform {

// Creates the application object and the platform; argc/argv must outlive it.
std::unique_ptr<Platform> CreateQtPlatform(int& argc, char** argv);

// The program's media-player interface on the session bus (the MPRIS interfaces under the name
// org.mpris.MediaPlayer2.vantro) for a platform made by CreateQtPlatform; destroy it before the
// platform.
// The controls also offer the program's own interface beside them, for RemoteCommand.
std::unique_ptr<MediaControls> CreateMprisControls(Platform& platform);

enum class RemoteAnswer : std::uint8_t {
  kDone,       // the running instance took the command
  kNoProgram,  // no instance answers on the session bus (or there is no session bus)
  kNotRated,   // Rate: nothing that can be rated plays (no tune, or not from a catalogue)
};
// Sends the command to the instance running on the session bus; rating only for Rate. Needs no
// platform and no display: the command-line options call it before any window exists.
RemoteAnswer SendRemoteCommand(RemoteCommand command, std::uint32_t rating = 0);

}  // namespace vantro::platform
