// The tessidex command-line tool: one subcommand per file tools/tessidex_<name>.cpp.
//
// A subcommand is a function int Cmd<Name>(int argc, char** argv) (argv[0] is the subcommand's
// name, the exit status is its result) registered by one namespace-scope object in its own file:
//
//   int CmdCreate(int argc, char** argv) { ... }
//   const Registration kCreate{"create", "FILE", "make an empty tune catalogue", CmdCreate};
//
// The registrations build the command table before main runs, so adding a subcommand touches no
// shared file. Exit status: 0 success, 1 a file that cannot be opened or is damaged, 2 bad usage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantro::tessidex {

using CommandFn = int (*)(int argc, char** argv);

struct Command {
  const char* name;
  const char* usage;    // the arguments, e.g. "FILE [--user N]"
  const char* summary;  // one line for the overview
  CommandFn run;
};

// Adds its command to the table; define one at namespace scope per subcommand.
struct Registration {
  Registration(const char* name, const char* usage, const char* summary, CommandFn run);
};

// The registered commands, sorted by name.
const std::vector<Command>& Commands();
const Command* FindCommand(const char* name);

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFile = 1;
inline constexpr int kExitUsage = 2;

// True when argv holds "--help" or "-h"; the command then prints its help and returns 0.
bool WantsHelp(int argc, char** argv);
// Prints "usage: tessidex NAME USAGE" and the summary (plus details) to stdout.
void PrintHelp(const char* name, const char* details = nullptr);
// Prints one line "tessidex NAME: message" to stderr; returns status.
int Fail(const char* name, const std::string& message, int status);

// Opens a record file for a command. Read-only unless writable; returns true with the store
// open, or prints one line naming the file and the problem on stderr and returns false.
bool OpenForCommand(const char* name, const char* path, bool writable);

// Parses a decimal number argument in [low, high]; false when it is not one.
bool ParseNumber(const char* text, std::uint32_t low, std::uint32_t high, std::uint32_t& out);

}  // namespace vantro::tessidex
