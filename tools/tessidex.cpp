// tessidex: the command table, the shared helpers of the subcommands, and main.

#include "tools/tessidex.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "store/store.h"

namespace vantro::tessidex {

namespace {

// Runs one subcommand of the tool and turns its outcome into an exit status. Registration objects
// fill a sorted table before main starts; main then strips --no-wait into this flag, looks the
// command up, runs it and checks that standard output really arrived. Commands call back into the
// helpers here for help, error lines, number arguments and opening a catalogue, where the flag
// decides between waiting and failing at once.
bool g_noWait = false;

// How often a command looks again at a catalogue another program holds, and after how long it
// says that it waits.
constexpr auto kRetryEvery = std::chrono::milliseconds(20);
constexpr auto kSayAfter = std::chrono::seconds(1);

// A static inside the function is built on first use, so a registration in another source file can
// add to the table whatever order the global objects are constructed in.
std::vector<Command>& Table() {
  static std::vector<Command> table;
  return table;
}

void PrintOverview(std::FILE* out) {
  std::fprintf(out, "usage: tessidex COMMAND [ARGS]\n\nCommands:\n");
  for (const Command& c : Commands()) std::fprintf(out, "  %-14s %s\n", c.name, c.summary);
  std::fprintf(out,
               "\n'tessidex COMMAND --help' describes a command. A command waits for a\n"
               "catalogue another program is writing; --no-wait makes it fail at once.\n"
               "\nExit status:\n"
               "  0  done\n"
               "  1  a file could not be opened, read or written, or is damaged: a catalogue\n"
               "     in use (--no-wait), a full disk, a file size limit, a failing device,\n"
               "     standard output that cannot be written; or pick picked nothing\n"
               "  2  bad usage\n"
               "  3  done in part: import found the catalogue full (65,530 records) or\n"
               "     entries that no record can hold; the tunes it could add are there\n"
               "Every failure is also a line 'tessidex COMMAND: ...' on standard error.\n");
}

}  // namespace

Registration::Registration(const char* name, const char* usage, const char* summary,
                           CommandFn run) {
  // Sorting after each addition keeps the table ordered however the registrations run. Adding or
  // sorting moves entries, so a pointer from FindCommand holds only once registration is over. The
  // strings are kept as pointers and must outlive the table.
  auto& table = Table();
  table.push_back(Command{name, usage, summary, run});
  std::sort(table.begin(), table.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
}

const std::vector<Command>& Commands() { return Table(); }

const Command* FindCommand(const char* name) {
  for (const Command& c : Table()) {
    if (std::strcmp(c.name, name) == 0) return &c;
  }
  return nullptr;
}

bool WantsHelp(int argc, char** argv) {
  // Starts at 1 because argv[0] is the subcommand's name. A match counts anywhere, even where an
  // option's value would stand.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

void PrintHelp(const char* name, const char* details) {
  const Command* c = FindCommand(name);
  std::printf("usage: tessidex %s %s\n", name, c != nullptr ? c->usage : "");
  // The full stop is added here, so summaries are registered without one.
  if (c != nullptr) std::printf("\n%s.\n", c->summary);
  if (details != nullptr) std::printf("\n%s\n", details);
}

int Fail(const char* name, const std::string& message, int status) {
  std::fprintf(stderr, "tessidex %s: %s\n", name, message.c_str());
  return status;
}

bool NoWait() { return g_noWait; }

bool OpenForCommand(const char* name, const char* path, bool writable) {
  const auto start = std::chrono::steady_clock::now();
  bool said = false;
  // Only a busy file is tried again, with no limit on the wait; any other problem ends the loop at
  // once. The notice comes once, at the first failed try a second or more after the start.
  while (OpenStore(path, writable ? 1 : 0) != kStoreToken &&
         LastOpenProblem() == OpenProblem::Busy && !g_noWait) {
    if (!said && std::chrono::steady_clock::now() - start >= kSayAfter) {
      std::fprintf(stderr, "tessidex %s: %s is in use by another program; waiting...\n", name,
                   path);
      said = true;
    }
    std::this_thread::sleep_for(kRetryEvery);
  }
  // The loop ends on success and on failure alike, so the store itself is asked which it was.
  if (DescribeStore().open) return true;
  OpenProblem problem = LastOpenProblem();
  std::string why = OpenProblemText(problem);
  if (problem == OpenProblem::CannotOpen && errno != 0)
    why += std::string(" (") + std::strerror(errno) + ")";
  Fail(name, std::string(path) + ": " + why, kExitFile);
  return false;
}

bool WaitForCatalogue(const char* name, const char* path, bool writable) {
  if (!OpenForCommand(name, path, writable)) return false;
  // Nothing is held after this: true means only that the file could be opened at that moment.
  CloseStore(kStoreToken);
  return true;
}

bool ParseNumber(const char* text, std::uint32_t low, std::uint32_t high, std::uint32_t& out) {
  // Requiring a leading digit shuts out the blanks and signs strtoull accepts; "-1" would
  // otherwise wrap to a huge value.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  // Catches overflow through errno, trailing characters ("12abc" stops at the a) and values out of
  // range. As high has 32 bits, the cast below loses nothing, and out is untouched on failure.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace vantro::tessidex

int main(int argc, char** argv) {
  using namespace vantro::tessidex;
  std::setlocale(LC_ALL, "");
  // Under a file-size limit a write past it fails with EFBIG, which the command reports, rather
  // than ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // --no-wait belongs to every command: taken out here, wherever it stands.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-wait") == 0) {
      g_noWait = true;
    } else {
      // kept never passes i, so no argument is overwritten before it is read: "tessidex --no-wait
      // import x" becomes "tessidex import x", with argc 3.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Restores the null that ends argv, now after the last argument kept.
  argv[argc] = nullptr;
  if (argc < 2) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    PrintOverview(stdout);
    return kExitOk;
  }
  const Command* c = FindCommand(argv[1]);
  if (c == nullptr) {
    std::fprintf(stderr, "tessidex: unknown command '%s'\n", argv[1]);
    PrintOverview(stderr);
    return kExitUsage;
  }
  // Shifted by one, so the command sees its own name as argv[0].
  int status = c->run(argc - 1, argv + 1);
  // Output that did not arrive (a full disk, a closed pipe) is a failure like any other write.
  errno = 0;
  // Buffered output may fail only when flushed, while ferror remembers a write that failed
  // earlier; both are checked.
  const bool flushed = std::fflush(stdout) == 0;
  if (!flushed || std::ferror(stdout) != 0) {
    // Saved before fprintf can change errno. It is 0 when only an earlier write failed, and the
    // general wording is used then.
    const int cause = errno;
    std::fprintf(stderr, "tessidex %s: standard output: %s\n", c->name,
                 cause != 0 ? std::strerror(cause) : "write error");
    // Lost output turns status 0 or 3 into 1; a command that already failed keeps its own status.
    if (status == kExitOk || status == kExitPartial) status = kExitFile;
  }
  return status;
}
