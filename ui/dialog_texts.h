// Reading what the user typed into the dialogs' edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vantro {

// An edit's number as an unsigned word: digits only (blanks around them allowed); anything else,
// an empty edit or a number too large for a word, reads as 0.
std::uint32_t UnsignedOf(std::string_view text) noexcept;

// Copies text into a fixed text of N bytes, cut at a character boundary to at most N - 1 bytes,
// zero-filled after it.
void CopyCut(std::string_view text, char* destination, std::size_t size) noexcept;

// The decimal text of a number for an edit.
std::string DecimalOf(std::uint32_t value);

// Opens the help page at path with the desktop's default program; when there is no page there,
// or no program takes it, a message says so and names the path.
void OpenHelpPage(const std::string& path);

// Opens "ReadMe.htm" in ProgramDir so.
void OpenHelpFile();

}  // namespace vantro
