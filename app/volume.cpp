#include "app/volume.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/own_settings.h"
#include "playback/player_control.h"

namespace vantro {

void ChangeVolume(double volume) {
  if (!(volume >= 0)) volume = 0;  // NaN too
  volume = std::min(volume, 1.0);
  SetPlayerVolume(volume);
  Own().SetNumber(kVolumeKey, volume);
}

void StepVolume(int direction) {
  // Whole steps, so that steps up and down meet the same values again.
  const double steps = std::round(PlayerVolume() / kVolumeStep) + (direction > 0 ? 1 : -1);
  ChangeVolume(steps * kVolumeStep);
}

void TakeKeptVolume() {
  const std::optional<double> kept = Own().Number(kVolumeKey);
  if (kept && *kept >= 0 && *kept <= 1) SetPlayerVolume(*kept);
}

}  // namespace vantro
