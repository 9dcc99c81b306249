// The Alt modes: a UserPattern is a text of user digits whose ratings rule in turn.
#pragma once

#include <cstdint>

namespace vantro {

// Steps the pattern of the current Alt mode (UserPatterns slot AltMode - 1) and sets
// CurrentUser; the user, 0..9.
std::uint32_t StepUserPattern() noexcept;

// The same, and the selection port shows the user (ShowUser). May be called from a stage thread.
void AdvanceUserPattern() noexcept;

// Position counter of the pattern walk: 0 at start, never reset, advanced before it is used.
std::uint32_t PatternPos() noexcept;

// The user index 0..9 that a pattern character selects: '1'..'9' users 1..9, anything below
// '1' user 10, anything above '9' user 1 (after taking the low seven bits).
std::uint32_t UserOfPatternChar(char ch) noexcept;

}  // namespace vantro
