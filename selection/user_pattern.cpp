#include "selection/user_pattern.h"

#include "core/app_state.h"
#include "core/ids.h"
#include "platform/platform.h"
#include "selection/selection_state.h"

namespace vantro {

std::uint32_t UserOfPatternChar(char ch) noexcept {
  const unsigned c = static_cast<unsigned char>(ch) & 0x7Fu;
  std::uint32_t u = c >= '1' ? c - '1' : 9u;
  if (u > 9) u = 0;
  return u;
}

void AdvanceUserPattern(platform::Window* window) noexcept {
  AppState& s = State();
  SelectionState& sel = Selection();
  const std::uint32_t alt = s.AltMode.load();
  // AltMode 0 has no pattern; a value beyond the ten slots reads as the empty pattern.
  const NameText* pattern = (alt >= 1 && alt <= kUserCount) ? &s.UserPatterns[alt - 1] : nullptr;
  std::uint32_t pos = sel.PatternPos.load() + 1;
  const std::size_t len = pattern != nullptr ? TextLen(*pattern) : 0;
  std::uint32_t user = 0;
  if (len != 0) {
    if (pos >= len) pos = 0;
    user = UserOfPatternChar((*pattern)[pos]);
  }
  sel.PatternPos.store(pos);
  s.CurrentUser.store(user);
  if (window != nullptr) window->ComboSelect(ids::kUserCombo, static_cast<int>(user));
}

void AdvanceUserPattern() noexcept { AdvanceUserPattern(platform::Current().MainWindow()); }

std::uint32_t PatternPos() noexcept { return Selection().PatternPos.load(); }

}  // namespace vantro
