// Shared ground of the import safety tests: a scratch folder, folders of small media files, the
// catalogue's records read back by path, and the tessidex tool run as a program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "catalogue/import.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "store/store.h"
#include "store/store_file.h"

namespace vantro::testing {

// Every field of a record, numbers in decimal: two records are the same when these are.
using Record = std::vector<std::string>;

struct ToolRun {
  int status = -1;
  std::string out, err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    SetFirstRunDefaults(State());
    char tmpl[] = "/tmp/vantro-safety-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    cat_ = dir_ + "/Vantro.tdx";
  }
  void TearDown() override {
    CloseStore(kStoreToken);
    SetStoreFileSystem(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A folder of n small media files (no tags: their texts come from their names).
  std::string MakeFolder(const std::string& name, int n) {
    const std::string folder = dir_ + "/" + name;
    std::filesystem::create_directories(folder);
    for (int i = 0; i < n; ++i) {
      char file[64];
      std::snprintf(file, sizeof file, "/%05d Tune %d.mp3", i, i);
      std::ofstream(folder + file, std::ios::binary)
          << std::string(64 + i % 7, static_cast<char>('a' + i % 26));
    }
    return folder;
  }

  // Imports a folder into the open catalogue.
  static ImportCounts ImportFolder(const std::string& folder) {
    ImportRun run(kStoreToken);
    EXPECT_TRUE(ScanDirectory(folder.c_str(), run));
    return run.counts();
  }

  // Creates the catalogue at path and imports folders into it, uninterrupted.
  static void MakeCatalogue(const std::string& path, const std::vector<std::string>& folders) {
    SetText(State().SourcePath, path.c_str());
    ASSERT_EQ(CreateTuneCatalogue(), 1u);
    CloseStore(kStoreToken);
    ASSERT_EQ(OpenStore(path.c_str(), 1), kStoreToken);
    for (const std::string& f : folders) ImportFolder(f);
    CloseStore(kStoreToken);
  }

  static Record RecordAt(std::uint32_t slot) {
    Record r;
    for (std::uint32_t f = 1; f <= kTuneFieldCount; ++f) {
      if (FieldTypeOf(kStoreToken, f) >= kTypeText4) {
        r.emplace_back(ReadText(kStoreToken, slot, f));
      } else {
        r.push_back(std::to_string(ReadNumber(kStoreToken, slot, f)));
      }
    }
    return r;
  }

  // The live records of the open catalogue after slot 1 by path; a path met twice counts in
  // duplicates, and its records must be the same. Slot 1 must be the blank record (its score may
  // have been probed).
  static std::map<std::string, Record> RecordsByPath(int* duplicates = nullptr) {
    std::map<std::string, Record> out;
    int twice = 0;
    const std::uint32_t capacity = DescribeStore().capacity;
    for (std::uint32_t slot = 1; slot <= capacity; ++slot) {
      if (GetStatus(kStoreToken, slot) != StatusLive) continue;
      Record r = RecordAt(slot);
      if (slot == 1) {
        EXPECT_EQ(r[0], "") << "slot 1 is not the blank record";
        continue;
      }
      auto it = out.find(r[0]);
      if (it != out.end()) {
        ++twice;
        EXPECT_EQ(it->second, r) << "two different records of " << r[0];
      }
      out[r[0]] = std::move(r);
    }
    if (duplicates != nullptr) *duplicates = twice;
    return out;
  }

  // The records of the catalogue at path (opened read-only and closed again).
  static std::map<std::string, Record> RecordsOf(const std::string& path,
                                                 int* duplicates = nullptr) {
    if (OpenStore(path.c_str(), 0) != kStoreToken) {
      ADD_FAILURE() << path << ": does not open";
      return {};
    }
    auto out = RecordsByPath(duplicates);
    CloseStore(kStoreToken);
    return out;
  }

  ToolRun Tool(const std::string& args) const {
    const std::string cmd =
        "'" TESSIDEX_PATH "' " + args + " >'" + dir_ + "/out' 2>'" + dir_ + "/err'";
    ToolRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(dir_ + "/out");
    r.err = Slurp(dir_ + "/err");
    return r;
  }

  std::string dir_;
  std::string cat_;
};

}  // namespace vantro::testing
