// The tessidex command-line tool: one subcommand per file tools/tessidex_<name>.cpp.
//
// A subcommand is a function int Cmd<Name>(int argc, char** argv) (argv[0] is the subcommand's
// name, the exit status is its result) registered by one namespace-scope object in its own file:
//
//   int CmdCreate(int argc, char** argv) { ... }
//   const Registration kCreate{"create", "FILE", "make an empty tune catalogue", CmdCreate};
//
// The registrations build the command table before main runs, so adding a subcommand touches no
// shared file. Exit status: 0 success, 1 a file that cannot be opened, read or written or is
// damaged, 2 bad usage, 3 done in part (some of the work could not be done; each cause said).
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
inline constexpr int kExitPartial = 3;

// True when argv holds "--help" or "-h"; the command then prints its help and returns 0.
bool WantsHelp(int argc, char** argv);
// Prints "usage: tessidex NAME USAGE" and the summary (plus details) to stdout.
void PrintHelp(const char* name, const char* details = nullptr);
// Prints one line "tessidex NAME: message" to stderr; returns status.
int Fail(const char* name, const std::string& message, int status);

// Opens a record file for a command. Read-only unless writable; returns true with the store
// open, or prints one line naming the file and the problem on stderr and returns false. A file
// another program is writing (or, for writable, reading) is waited for, with a message after a
// second, unless the command line said --no-wait.
bool OpenForCommand(const char* name, const char* path, bool writable);
// Waits, as OpenForCommand does, until the file may be opened so (and leaves it closed); false,
// with the message printed, when it cannot be or --no-wait was given.
bool WaitForCatalogue(const char* name, const char* path, bool writable);
// Whether the command line said --no-wait (main takes it out of the arguments).
bool NoWait();

// Parses a decimal number argument in [low, high]; false when it is not one.
bool ParseNumber(const char* text, std::uint32_t low, std::uint32_t high, std::uint32_t& out);

}  // namespace vantro::tessidex
