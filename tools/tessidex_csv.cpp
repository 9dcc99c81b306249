// tessidex csv FILE [--output PATH]: the store's CSV export.

#include <cerrno>
#include <cstring>
#include <string>

#include "store/store.h"
#include "tools/tessidex.h"

namespace vantro::tessidex {

// Opens a catalogue read-only, has the store write its CSV export and turns the result into an
// exit status. The input is opened first, so a bad FILE ends the command before ExportCsvTo is
// reached. The store is closed before the result is looked at, on success and failure alike.
int CmdCsv(int argc, char** argv) {
  const char* name = argv[0];
  if (WantsHelp(argc, argv)) {
    PrintHelp(name,
              "Writes one line per slot (CR line ends, empty for slots without a live record),\n"
              "each field but the last as \"text\", to PATH, by default Brontile.CSV in the\n"
              "current directory. Opens FILE read-only.");
    return kExitOk;
  }
  const char* path = nullptr;
  const char* output = "Brontile.CSV";
  for (int i = 1; i < argc; ++i) {
    // An --output with nothing after it fails this test and, as it starts with '-', is reported as
    // an unexpected argument.
    if (std::strcmp(argv[i], "--output") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return Fail(name, std::string("unexpected argument '") + argv[i] + "'", kExitUsage);
    }
  }
  if (path == nullptr) return Fail(name, "no FILE given", kExitUsage);
  if (!OpenForCommand(name, path, false)) return kExitFile;
  // Cleared so that an older error is not reported as the export's. The value is saved before
  // CloseStore, which may change it.
  errno = 0;
  const std::uint32_t ok = ExportCsvTo(kStoreToken, output);
  const int cause = errno;
  CloseStore(kStoreToken);
  if (ok == 0) {
    return Fail(name,
                std::string(output) + ": cannot write the CSV file" +
                    (cause != 0 ? std::string(" (") + std::strerror(cause) + ")" : std::string()),
                kExitFile);
  }
  return kExitOk;
}

const Registration kCsv{"csv", "FILE [--output PATH]", "export the records as CSV", CmdCsv};

}  // namespace vantro::tessidex
