// Threads that take turns with the store, each holding BusyFlag from OpenStore to CloseStore.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "store/store.h"

namespace vantro {
namespace {

// Checks that BusyFlag alone is enough to let several threads share one store file and the global
// buffers its calls work through. A fresh catalogue is made and closed, then each worker repeats
// claim, open, change, close and release. After the joins the main thread reopens the file and
// compares the play count and live records with the totals that no lost update would leave.
TEST(StoreThreads, BusyFlagHandsTheStoreAndItsBuffersOver) {
  ResetAppState();
  char tmpl[] = "/tmp/vantro-threads-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string path = dir + "/Vantro.tdx";
  SetText(State().SourcePath, path.c_str());
  ASSERT_EQ(CreateTuneCatalogue(), 1u);
  CloseStore(State().CatalogueToken.load());

  constexpr int kThreads = 3;
  constexpr int kRounds = 150;
  auto worker = [&](int id) {
    for (int round = 0; round < kRounds; ++round) {
      while (!ClaimFlag(State().BusyFlag)) std::this_thread::yield();
      const StoreToken token = OpenStore(path.c_str(), 1);
      // Every thread adds one to slot 1's play count and, every tenth round, a record of its own.
      ReadField(token, 1, FieldPlayCount);
      // NumberBuffer is shared by the threads, so the read, the increment and the write must stay
      // under one claim, or two threads could store the same count.
      NumberBuffer += 1;
      WriteField(token, 1, FieldPlayCount);
      if (round % 10 == 0) {
        SetText(TextBuffer, ("/t" + std::to_string(id) + "/" + std::to_string(round)).c_str());
        const std::uint32_t slot = AllocateRecord(token);
        WriteField(token, slot, FieldPath);
      }
      // Close before release, so that the next claimant never opens the store while this thread
      // still has it open.
      CloseStore(token);
      ReleaseFlag(State().BusyFlag);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, i);
  for (auto& t : threads) t.join();

  ASSERT_EQ(OpenStore(path.c_str(), 0), kStoreToken);
  ReadField(kStoreToken, 1, FieldPlayCount);
  EXPECT_EQ(NumberBuffer, static_cast<std::uint32_t>(kThreads * kRounds));
  // Rounds 0, 10 to 140 add 15 records per thread: 45, plus the one live from the start, makes 46.
  EXPECT_EQ(CountLive(kStoreToken), 1u + kThreads * (kRounds / 10));
  for (int id = 0; id < kThreads; ++id) {
    SetText(SearchText, ("/t" + std::to_string(id) + "/140").c_str());
    EXPECT_NE(FindInField(kStoreToken, FieldPath), 0u);
  }
  CloseStore(kStoreToken);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantro
