// The program as the desktop sees it: what its media controls show (the tune now playing, play
// or stop) and what they may ask (the player buttons, showing the window, ending the program),
// and the one instance that may use a settings folder.
#pragma once

#include <string>

#include "platform/media_controls.h"
#include "platform/platform.h"

namespace vantro {

// What plays now, from AppState and the main window's tune fields (user-interface thread).
platform::MediaState DesktopState();

// Does what the matching control of the window does: Play and Stop through command 1000, Pause
// holds the tune and Play-Pause holds or resumes it (starting play when it is off), Next through 1004, Previous through 5201, Raise as a double-click on the tray
// icon or a click on the task bar, Quit as "Exit". Nothing once the main window is gone.
void RunMediaCommand(platform::MediaCommand command);
// The desktop's seek: plays the tune from positionMs; true when it moved.
bool SeekFromDesktop(std::uint64_t positionMs);
// Forgets when a Next last started a tune (tests start each case afresh).
void ResetMediaCommands() noexcept;

// Hands DesktopState and RunMediaCommand to the controls and starts them; false when the
// desktop offers none (no session bus), which changes nothing else.
bool ConnectMediaControls(platform::MediaControls& controls);

// Takes the settings folder for this process for as long as it runs (a lock freed by the system
// when the process ends). False when another running instance holds it; true also when no lock
// can be had at all, as the program then runs as before.
bool ClaimProgramDir(const std::string& programDir);

// The lock beneath it, on a lock file only this user can open (mode 0600, never through a link):
// kLockFileName in dir, or, when that one is not such a file and cannot be made one, a file in
// runtimeDir named for dir. A descriptor holding the lock (close it to free the lock), or one of:
inline constexpr int kLockTaken = -1;        // another descriptor holds it
inline constexpr int kLockUnavailable = -2;  // no lock file can be had
inline constexpr char kLockFileName[] = "vantro.lock";
int LockInstance(const std::string& dir, const std::string& runtimeDir);
// The lock file LockInstance uses in runtimeDir for dir.
std::string RuntimeLockPath(const std::string& dir, const std::string& runtimeDir);

}  // namespace vantro
