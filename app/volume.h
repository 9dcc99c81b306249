// The player's loudness as the listener sets it: the desktop's Volume, the + and - keys, and the
// value kept for the next run in the program's own settings.
#pragma once

namespace vantro {

inline constexpr double kVolumeStep = 0.05;
inline constexpr char kVolumeKey[] = "volume";

// The loudness, 0..1 (held to it; NaN is 0), for the player and for the next run.
void ChangeVolume(double volume);
// One step of the volume keys: +1 up, -1 down.
void StepVolume(int direction);
// The volume the own settings hold, given to the player (start-up); nothing when it holds none
// or one outside 0..1.
void TakeKeptVolume();

}  // namespace vantro
