// The record store on a full-size tune catalogue (65,530 slots, about 117 MB): the store's scans
// and field access beside a plain version that reads the file with one pread per slot.
//
// Run: build with -DVANTRO_BENCH=ON, then build/<dir>/bench/store_bench [--benchmark_filter=...]
// The catalogue is written to $TMPDIR (or /tmp) once per run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "store/store.h"

namespace {

using namespace vantro;

constexpr std::uint32_t kLiveRecords = 52000;  // fill 79 %: an allocation neither grows nor shrinks
std::string g_path;

// The number stands between a slash and a space, so a search for the path of slot 17 matches that
// record alone: 1017 holds "17 - " too, but without the slash directly before it.
std::string PathOf(std::uint32_t i) {
  return "/home/listener/Music/Artist " + std::to_string(i % 977) + "/Album/" + std::to_string(i) +
         " - A tune title.mp3";
}

// A catalogue grown to the largest capacity with kLiveRecords records in slots 1..kLiveRecords.
void BuildCatalogue() {
  const char* tmp = std::getenv("TMPDIR");
  // The process id in the name keeps two runs at the same time from writing one file.
  g_path = std::string(tmp != nullptr ? tmp : "/tmp") + "/vantro_bench_" +
           std::to_string(getpid()) + ".tdx";
  // CreateTuneCatalogue takes no path, so the shared state has to name the file first. It leaves
  // the store open for the growing and filling below.
  SetText(State().SourcePath, g_path.c_str());
  if (CreateTuneCatalogue() != 1) {
    std::fprintf(stderr, "cannot create %s\n", g_path.c_str());
    std::exit(1);
  }
  while (DescribeStore().capacity < kMaxCapacity) GrowStore(kStoreToken);
  // The slots are set live directly, without AllocateRecord, so record k sits in slot k and every
  // free slot lies above 52,000.
  for (std::uint32_t slot = 1; slot <= kLiveRecords; ++slot) {
    SetStatus(kStoreToken, slot, StatusLive);
    WriteText(kStoreToken, slot, FieldPath, PathOf(slot).c_str());
    WriteNumber(kStoreToken, slot, FieldPlayCount, slot);
  }
  CloseStore(kStoreToken);
}

// ---- The store ----

class Open {
 public:
  // Held outside the timed loop, so the benchmarks that use it measure the operation without the
  // open and the close.
  Open() { OpenStore(g_path.c_str(), 1); }
  ~Open() { CloseStore(kStoreToken); }
};

void BM_CountLive(benchmark::State& st) {
  Open open;
  for (auto _ : st) benchmark::DoNotOptimize(CountLive(kStoreToken));
}
void BM_NthLiveLast(benchmark::State& st) {
  Open open;
  for (auto _ : st) benchmark::DoNotOptimize(NthLive(kStoreToken, kLiveRecords));
}
// The 13,530 slots above the last live one are free.
void BM_LastLive(benchmark::State& st) {
  Open open;
  for (auto _ : st) benchmark::DoNotOptimize(LastLive(kStoreToken));
}
// No record matches, so no live record ends the search early. The text shares
// "/home/listener/Music/" with every stored path, so a comparison fails only after that prefix.
void BM_FindInFieldMissing(benchmark::State& st) {
  Open open;
  for (auto _ : st) {
    benchmark::DoNotOptimize(
        FindInField(kStoreToken, FieldPath, "/home/listener/Music/not in the catalogue.mp3"));
  }
}
void BM_FindInFieldLowSlot(benchmark::State& st) {
  Open open;
  const std::string path = PathOf(17);
  for (auto _ : st) {
    benchmark::DoNotOptimize(FindInField(kStoreToken, FieldPath, path.c_str()));
  }
}
// Each round gives back the slot it took, so every allocation meets 52,000 live records and the
// fill stays at 79 %.
void BM_AllocateAndDelete(benchmark::State& st) {
  Open open;
  for (auto _ : st) {
    const std::uint32_t slot = AllocateRecord(kStoreToken);
    DeleteRecord(kStoreToken, slot);
  }
}
void BM_ReadNumberField(benchmark::State& st) {
  Open open;
  std::uint32_t slot = 1;
  for (auto _ : st) {
    benchmark::DoNotOptimize(ReadNumber(kStoreToken, slot, FieldPlayCount));
    // Steps of 7,919 slots (1, 7920, 15839, ...) put successive reads about 14 MB apart in the
    // file. The highest slot reached is 51,999 + 7,919 = 59,918, within the capacity.
    slot = slot % kLiveRecords + 7919;
  }
}
void BM_ReadPathField(benchmark::State& st) {
  Open open;
  std::uint32_t slot = 1;
  for (auto _ : st) {
    benchmark::DoNotOptimize(ReadText(kStoreToken, slot, FieldPath));
    slot = slot % kLiveRecords + 7919;
  }
}
void BM_WriteNumberField(benchmark::State& st) {
  Open open;
  std::uint32_t slot = 1;
  for (auto _ : st) {
    WriteNumber(kStoreToken, slot, FieldPlayCount, slot);
    slot = slot % kLiveRecords + 7919;
  }
}
// What one piece of work pays around its operations: open, the first scan, close.
void BM_OpenCountClose(benchmark::State& st) {
  for (auto _ : st) {
    OpenStore(g_path.c_str(), 0);
    benchmark::DoNotOptimize(CountLive(kStoreToken));
    CloseStore(kStoreToken);
  }
}
void BM_OpenWriteClose(benchmark::State& st) {
  for (auto _ : st) {
    OpenStore(g_path.c_str(), 1);
    WriteNumber(kStoreToken, 5, FieldPlayCount, 5);
    CloseStore(kStoreToken);
  }
}

// ---- One pread per slot, every time ----

class Plain {
 public:
  // Reads the file by its layout, without the store, so BuildCatalogue must have closed it before.
  // The field table starts at byte 1354 with 46 entries of 4 bytes, which puts slot 1 at 1538;
  // slots are 1,782 bytes apart. The capacity is read once, so later growth would go unseen.
  Plain() : fd_(open(g_path.c_str(), O_RDWR)) {
    capacity_ = Word(1280);
    stride_ = 1782;
    area_ = 1354 + 4 * 46;
  }
  ~Plain() { close(fd_); }
  // Two bytes, low byte first. A failed or short read gives 0, which as a status does not count as
  // live.
  std::uint32_t Word(off_t at) const {
    std::uint8_t w[2] = {0, 0};
    if (pread(fd_, w, 2, at) != 2) return 0;
    return w[0] | (w[1] << 8);
  }
  // Slots count from 1: slot 2 has its status at 1538 + 1782 = 3320.
  std::uint32_t Status(std::uint32_t slot) const { return Word(area_ + off_t{slot - 1} * stride_); }
  std::uint32_t CountLive() const {
    std::uint32_t n = 0;
    for (std::uint32_t s = 1; s <= capacity_; ++s) n += Status(s) == 10;
    return n;
  }
  // Returns 0, which is no slot, when k is 0 or above the number of live records.
  std::uint32_t NthLive(std::uint32_t k) const {
    std::uint32_t n = 0;
    for (std::uint32_t s = 1; s <= capacity_; ++s) {
      if (Status(s) == 10 && ++n == k) return s;
    }
    return 0;
  }
  std::uint32_t LastLive() const {
    for (std::uint32_t s = capacity_; s >= 1; --s) {
      if (Status(s) == 10) return s;
    }
    return 0;
  }
  // The field table entry, then the field: as a read through the table does.
  std::uint32_t ReadText(std::uint32_t slot, std::uint32_t field, char* out) const {
    std::uint8_t entry[4];
    if (pread(fd_, entry, 4, 1354 + 4 * (field - 1)) != 4) return 0;
    // The entry's last two bytes give the field's place in slot 1, counted from the start of the
    // file; other slots add whole strides to it.
    const std::uint32_t position = entry[2] | (entry[3] << 8);
    out[0] = '\0';
    // Reads up to 1,000 bytes whatever the field's length, so out needs room for 1,001 with the
    // terminator. A failed read leaves an empty text.
    ssize_t got = pread(fd_, out, 1000, position + off_t{slot - 1} * stride_);
    out[got > 0 ? got : 0] = '\0';
    return 1;
  }
  // Goes from the top slot down and matches text anywhere in the field. A live slot costs three
  // preads (status, table entry, field) and a free one costs one: 52,000 * 3 + 13,530 = 169,530
  // for a missing path.
  std::uint32_t FindInField(std::uint32_t field, const char* text) const {
    char buf[1001];
    for (std::uint32_t s = capacity_; s >= 1; --s) {
      if (Status(s) != 10) continue;
      ReadText(s, field, buf);
      if (std::strstr(buf, text) != nullptr) return s;
    }
    return 0;
  }
  std::uint32_t ReadNumber(std::uint32_t slot, std::uint32_t field) const {
    std::uint8_t entry[4], v[4] = {0, 0, 0, 0};
    if (pread(fd_, entry, 4, 1354 + 4 * (field - 1)) != 4) return 0;
    const std::uint32_t position = entry[2] | (entry[3] << 8);
    if (pread(fd_, v, 4, position + off_t{slot - 1} * stride_) != 4) return 0;
    // The top byte is widened to unsigned before the shift, since 128 or more shifted by 24 would
    // overflow an int.
    return v[0] | (v[1] << 8) | (v[2] << 16) | (static_cast<std::uint32_t>(v[3]) << 24);
  }
  std::uint32_t Allocate() const {
    // The fill decides nothing here, but its full scan is part of the measured cost: 5,200,000 /
    // 65,530 gives 79.
    const std::uint32_t fill = CountLive() * 100 / capacity_;
    benchmark::DoNotOptimize(fill);
    for (std::uint32_t s = 1; s <= capacity_; ++s) {
      const std::uint32_t status = Status(s);
      if (status == 0 || status == 5) {
        const std::uint8_t live[2] = {10, 0};
        // With the two status bytes these 1,780 make up one whole slot; without them a reused slot
        // would still show the deleted record's fields.
        static const char zeros[1780] = {};
        if (pwrite(fd_, live, 2, area_ + off_t{s - 1} * stride_) != 2) return 0;
        if (pwrite(fd_, zeros, sizeof zeros, area_ + off_t{s - 1} * stride_ + 2) != sizeof zeros)
          return 0;
        return s;
      }
    }
    return 0;
  }
  void Delete(std::uint32_t slot) const {
    // Only the status changes; the fields stay until Allocate clears them.
    const std::uint8_t deleted[2] = {5, 0};
    if (pwrite(fd_, deleted, 2, area_ + off_t{slot - 1} * stride_) != 2) std::abort();
  }

 private:
  int fd_;
  std::uint32_t capacity_, stride_, area_;
};

void BM_Plain_CountLive(benchmark::State& st) {
  Plain p;
  for (auto _ : st) benchmark::DoNotOptimize(p.CountLive());
}
void BM_Plain_NthLiveLast(benchmark::State& st) {
  Plain p;
  for (auto _ : st) benchmark::DoNotOptimize(p.NthLive(kLiveRecords));
}
void BM_Plain_LastLive(benchmark::State& st) {
  Plain p;
  for (auto _ : st) benchmark::DoNotOptimize(p.LastLive());
}
void BM_Plain_FindInFieldMissing(benchmark::State& st) {
  Plain p;
  for (auto _ : st)
    benchmark::DoNotOptimize(
        p.FindInField(FieldPath, "/home/listener/Music/not in the catalogue.mp3"));
}
void BM_Plain_AllocateAndDelete(benchmark::State& st) {
  Plain p;
  for (auto _ : st) p.Delete(p.Allocate());
}
// Visits the same slots in the same order as BM_ReadNumberField, so the two times compare
// directly.
void BM_Plain_ReadNumberField(benchmark::State& st) {
  Plain p;
  std::uint32_t slot = 1;
  for (auto _ : st) {
    benchmark::DoNotOptimize(p.ReadNumber(slot, FieldPlayCount));
    slot = slot % kLiveRecords + 7919;
  }
}

// The units differ within several pairs, microseconds for the store and milliseconds for the plain
// version, so convert before comparing.
BENCHMARK(BM_CountLive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_CountLive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NthLiveLast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_NthLiveLast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastLive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_LastLive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInFieldMissing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInFieldLowSlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_FindInFieldMissing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocateAndDelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_AllocateAndDelete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNumberField);
BENCHMARK(BM_ReadPathField);
BENCHMARK(BM_WriteNumberField);
BENCHMARK(BM_Plain_ReadNumberField);
BENCHMARK(BM_OpenCountClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWriteClose)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Must come before the run, because the benchmarks open g_path without creating it; its cost
  // falls outside the timings.
  BuildCatalogue();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_path.c_str());
  return 0;
}
