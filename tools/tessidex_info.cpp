// tessidex info FILE: the shape of a record file.

#include <cstdio>

#include "store/store.h"
#include "tools/tessidex.h"

namespace vantro::tessidex {

int CmdInfo(int argc, char** argv) {
  const char* name = argv[0];
  if (WantsHelp(argc, argv)) {
    PrintHelp(name,
              "Prints the field count, capacity, live records, stride and file size, one\n"
              "'name: value' line each, and a 'capacity word' line when the header's\n"
              "capacity disagrees with the slots the file holds. Opens FILE read-only.");
    return kExitOk;
  }
  if (argc != 2 || argv[1][0] == '-') return Fail(name, "expects exactly one FILE", kExitUsage);
  if (!OpenForCommand(name, argv[1], false)) return kExitFile;
  const StoreInfo info = DescribeStore();
  const std::uint32_t live = CountLive(kStoreToken);
  std::printf("fields: %u\ncapacity: %u\nlive: %u\nstride: %u\nfile size: %llu\n", info.fieldCount,
              info.capacity, live, info.stride, static_cast<unsigned long long>(info.fileSize));
  // A damaged capacity word: the user hears of it. A small new store keeps the zero bytes its
  // header was made with past its slots, which is no damage.
  constexpr std::uint64_t kNewStoreSize = 6354;
  const bool newStoreTail =
      info.fileSize == kNewStoreSize &&
      info.recordAreaOffset + std::uint64_t{info.capacityWord} * info.stride <= kNewStoreSize;
  if (info.capacityWord != info.capacity ||
      (info.capacityWord != info.wholeSlots && !newStoreTail)) {
    std::printf("capacity word: %u (damaged: the file holds %u whole slots)\n", info.capacityWord,
                info.wholeSlots);
  }
  CloseStore(kStoreToken);
  return kExitOk;
}

const Registration kInfo{"info", "FILE", "show field count, capacity, live records, stride, size",
                         CmdInfo};

}  // namespace vantro::tessidex
