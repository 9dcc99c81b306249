#include "app/keyboard.h"

#include "app/play_cycle.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "platform/platform.h"
#include "ui/main_window_layout.h"

namespace vantro {

namespace {

void Post(std::uint32_t command) {
  if (platform::Window* w = platform::Current().MainWindow()) w->PostCommand(command);
}

// A digit while U or A is armed picks a user or an Alt mode; key 0 counts as ten.
void PickWithDigit(std::uint32_t digit) {
  AppState& s = State();
  std::uint32_t d = digit == 0 ? 10 : digit;
  if (s.UserArm > 0) {
    s.CurrentUser = d - 1;
    s.AltMode = 0;
  } else {
    s.AltMode = d;
    s.CurrentUser = 0;
  }
  platform::Window* w = platform::Current().MainWindow();
  if (w == nullptr) return;
  // The Alt mode list holds modes 0..9 only, so mode 10 shows no selection.
  w->ComboSelect(ids::kAltModeCombo, static_cast<int>(s.AltMode.load()));
  w->ComboSelect(ids::kUserCombo, static_cast<int>(s.CurrentUser.load()));
  ApplyViewAndMode(*w);
  // Empty the prepared tunes so the next picks follow the new user or pattern.
  RequestDeferredAction(*w, kActionNewUser, 100);
}

}  // namespace

bool HandleShortcutKey(std::uint32_t vk) {
  AppState& s = State();
  switch (vk) {
    case platform::keys::kF1: Post(ids::kHelp); return true;
    case 'U':
      s.AltArm = 0;
      s.UserArm = kArmTicks;
      return true;
    case 'A':
      s.UserArm = 0;
      s.AltArm = kArmTicks;
      return true;
    default: break;
  }
  if (vk >= '0' && vk <= '9') {
    if (s.UserArm == 0 && s.AltArm == 0) return false;
    PickWithDigit(vk - '0');
    return true;
  }
  switch (vk) {
    case 'P':
    case platform::keys::kPlay: Post(ids::kPlayStop); return true;
    case 'S': Post(ids::kSkip); return true;
    case platform::keys::kSpace: Post(ids::kPauseResume); return true;
    case platform::keys::kPlus:
    case platform::keys::kAdd: Post(ids::kVolumeUp); return true;
    case platform::keys::kMinus:
    case platform::keys::kSubtract: Post(ids::kVolumeDown); return true;
    case 'R': Post(ids::kRestart); return true;
    case 'B': Post(ids::kBack); return true;
    case 'F': Post(ids::kFullScreenToggle); return true;
    case 'W': Post(ids::kFullWindow); return true;
    case 'O':
      if (s.SourceMode != kModeDataBase) return false;
      Post(ids::kDatabaseOptions);
      return true;
    case 'C':
      // Only the setting changes: no repaint, and the "Cover Art" box keeps its tick.
      s.CoverArt = s.CoverArt ? 0 : 1;
      return true;
    case 'M':
      if (platform::Window* w = platform::Current().MainWindow()) w->PostRightButtonUp();
      return true;
    default: return false;
  }
}

}  // namespace vantro
