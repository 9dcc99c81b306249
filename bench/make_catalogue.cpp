// Writes a tune catalogue of N records for the benchmarks of the tools:
//
//   make_catalogue FILE N
//
// Slot 1 is the blank record; the tunes have ratings 1 to 10 spread evenly, every score at a
// random point of its cycle, twelve tunes per artist, as a catalogue long in use holds them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/store.h"
#include "tests/support/catalogue_maker.h"

int main(int argc, char** argv) {
  using namespace vantro;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_catalogue FILE N\n");
    return 2;
  }
  const long n = std::strtol(argv[2], nullptr, 10);
  if (n < 1 || n > static_cast<long>(kMaxCapacity)) {
    std::fprintf(stderr, "N must be 1 to %u\n", kMaxCapacity);
    return 2;
  }
  std::vector<testing::TuneSpec> tunes;
  std::uint32_t rng = 1;
  for (long i = 0; i + 1 < n; ++i) {
    rng = rng * 1664525u + 1013904223u;
    const std::uint32_t value = 1u << (i % 10);
    const std::uint32_t cycle = (1000 - 1) / value + 2;
    const std::uint32_t c = (rng >> 8) % cycle;
    tunes.push_back(testing::Tune(
        "/music/artist" + std::to_string(i / 12) + "/tune" + std::to_string(i) + ".mp3", value,
        c == 0 ? 0 : 1 + c * value, "Artist " + std::to_string(i / 12)));
  }
  if (!testing::WriteCatalogue(argv[1], tunes)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
