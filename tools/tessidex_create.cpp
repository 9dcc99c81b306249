// tessidex create FILE: a new, empty tune catalogue.

#include <sys/stat.h>

#include <cstring>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "store/store.h"
#include "tools/tessidex.h"

namespace vantro::tessidex {

// Makes an empty catalogue at the path given on the command line. The arguments are checked before
// anything is written; then the path goes into the shared State().SourcePath, which is set before
// CreateTuneCatalogue runs, and the new store is closed through the token held in State(). Success
// is judged after the close, from both the slot number and the store's write error.
int CmdCreate(int argc, char** argv) {
  const char* name = argv[0];
  if (WantsHelp(argc, argv)) {
    PrintHelp(name,
              "Writes a tune catalogue of 46 fields with ten slots, slot 1 the blank record.\n"
              "An existing FILE is kept unless --force is given.");
    return kExitOk;
  }
  const char* path = nullptr;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--force") == 0) {
      force = true;
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return Fail(name, std::string("unexpected argument '") + argv[i] + "'", kExitUsage);
    }
  }
  if (path == nullptr) return Fail(name, "no FILE given", kExitUsage);
  struct stat st {};
  // A successful stat means that something has this name, a folder included. With --force the test
  // is skipped.
  if (!force && stat(path, &st) == 0) {
    return Fail(name, std::string(path) + ": exists already (--force replaces it)", kExitFile);
  }
  // A length equal to kPathSize is refused too, which leaves a place for the terminating zero.
  if (std::strlen(path) >= kPathSize) return Fail(name, "the path is too long", kExitUsage);
  SetText(State().SourcePath, path);
  const std::uint32_t slot = CreateTuneCatalogue();
  CloseStore(State().CatalogueToken.load());
  // The new file takes its place only at the close, whole.
  const int error = StoreWriteError();
  // Slot 1 is the blank record of a new catalogue, so any other number counts as a failure even
  // when no write error was noted.
  if (slot != 1 || error != 0) {
    return Fail(name,
                std::string(path) + ": cannot create the file" +
                    (error != 0 ? std::string(" (") + WriteErrorText(error) + ")" : std::string()),
                kExitFile);
  }
  return kExitOk;
}

const Registration kCreate{"create", "FILE [--force]", "make an empty tune catalogue", CmdCreate};

}  // namespace vantro::tessidex
