// The command line as start-up examines it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The options the program understands. Anything that begins with "--" (or is a row's short name)
// is looked up here; every other argument keeps its old meaning, so "/s" or "-s" still starts
// play. An option joins by adding its id and its row.
enum class OptionId : std::uint8_t {
  kHelp,
  kVersion,
  kRate,
  kSkip,
  kPlayStop,
  kBack,
};

struct OptionRow {
  OptionId id;
  std::string_view name;       // "--help"
  std::string_view shortName;  // "-h", or empty
  std::string_view valueName;  // empty: takes no value; else how the help names it ("N")
  std::string_view help;
};

inline constexpr OptionRow kOptions[] = {
    {OptionId::kHelp, "--help", "-h", "", "print this help and exit"},
    {OptionId::kVersion, "--version", "", "", "print the version and exit"},
    {OptionId::kRate, "--rate", "", "N",
     "rate the tune the running program plays, 0 to 10 (0: never play it)"},
    {OptionId::kSkip, "--skip", "", "", "make the running program play the next tune"},
    {OptionId::kPlayStop, "--play-stop", "", "", "start or stop play in the running program"},
    {OptionId::kBack, "--back", "", "", "make the running program play the tune before"},
};

struct OptionUse {
  OptionId id;
  std::string value;  // the option's value, empty for one that takes none
};

struct ParsedOptions {
  std::vector<OptionUse> options;  // in the order given
  std::string error;               // not empty: the command line is wrong, and this says why
};

// Reads the options out of a command line (argv[0] the program). "--name VALUE" and
// "--name=VALUE" both give a value; a lone "--" ends the options.
ParsedOptions ParseOptions(int argc, char** argv, std::span<const OptionRow> table = kOptions);

// True when argument `index` of the line kept by SetCommandLine is an option, an option's value
// or the "--" that ends them: such words never start play.
bool ArgumentIsOption(std::uint32_t index);

// The text "--help" prints: usage, the arguments' old rule, and one line per row of kOptions.
std::string OptionsHelpText(std::string_view program);

}  // namespace vantro
