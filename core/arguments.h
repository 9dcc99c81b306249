// The command line as start-up examines it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantro {

// Result codes of GetArgument.
enum ArgumentResult : std::uint32_t {
  kArgumentFound = 1,
  kArgumentMissing = 2,
  kArgumentEmpty = 4,
};

inline constexpr std::size_t kArgumentMax = 191;

// Keeps the command line for GetArgument; start-up calls it with main's arguments.
void SetCommandLine(int argc, char** argv);

// Argument `index` (0 the program path) copied into text, at most 191 bytes: 1 found, 2 there is
// no such argument (text emptied), 4 the argument is empty.
std::uint32_t GetArgument(std::uint32_t index, std::string& text);

// True for an argument that starts play: its last character is "s" or "S".
bool ArgumentStartsPlay(const std::string& argument) noexcept;

}  // namespace vantro
