/*
 * Walks the current Alt mode's pattern one character per call, storing the new position and the
 * chosen user; the advancing variant then tells the installed port, if there is one.
 */
#include "selection/user_pattern.h"

#include <atomic>

#include "core/app_state.h"
#include "selection/selection_port.h"
#include "selection/selection_state.h"

namespace vantro {

std::uint32_t UserOfPatternChar(char ch) noexcept {
  const unsigned c = static_cast<unsigned char>(ch) & 0x7Fu;
  // '0' gives 9, '1' gives 0 and '9' gives 8; 'A' gives 16, which the next line turns into 0.
  std::uint32_t u = c >= '1' ? c - '1' : 9u;
  if (u > 9) u = 0;
  return u;
}

std::uint32_t StepUserPattern() noexcept {
  AppState& s = State();
  SelectionState& sel = Selection();
  const std::uint32_t alt = s.AltMode.load();
  // AltMode 0 has no pattern; a value beyond the ten slots reads as the empty pattern.
  const NameText* pattern = (alt >= 1 && alt <= kUserCount) ? &s.UserPatterns[alt - 1] : nullptr;
  // Stepping comes before reading, so from position 0 the pattern "123" yields users 1, 2, 0.
  std::uint32_t pos = sel.PatternPos.load() + 1;
  const std::size_t len = pattern != nullptr ? TextLen(*pattern) : 0;
  std::uint32_t user = 0;
  if (len != 0) {
    if (pos >= len) pos = 0;
    user = UserOfPatternChar((*pattern)[pos]);
  }
  // Without a pattern the position still grows and user 0 is stored; a later pattern wraps it once
  // it is past the end.
  sel.PatternPos.store(pos);
  s.CurrentUser.store(user);
  return user;
}

void AdvanceUserPattern() noexcept {
  const std::uint32_t user = StepUserPattern();
  if (SelectionPort* port = CurrentSelectionPort()) port->ShowUser(user);
}

namespace {
std::atomic<SelectionPort*> g_port{nullptr};
}  // namespace

void SetSelectionPort(SelectionPort* port) noexcept {
  g_port.store(port, std::memory_order_release);
}
SelectionPort* CurrentSelectionPort() noexcept { return g_port.load(std::memory_order_acquire); }

std::uint32_t PatternPos() noexcept { return Selection().PatternPos.load(); }

}  // namespace vantro
