// Files kept in memory behind the store's file seam: for the fuzz target and for tests that
// want to look at, damage or fail a store's bytes without touching the disk.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/store_file.h"

namespace vantro {

class MemoryFileSystem final : public StoreFileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  std::unique_ptr<StoreFile> Open(const char* path, FileMode mode) noexcept override;
  bool Publish(const char* temp, const char* path, bool replace) noexcept override;
  bool Remove(const char* path) noexcept override;

  // The files by path; tests fill and inspect them directly.
  std::map<std::string, std::shared_ptr<Bytes>>& Files() { return files_; }
  void Put(const std::string& path, Bytes bytes);
  // nullptr when there is no such file.
  const Bytes* Get(const std::string& path) const;

  // Called before every write or truncation with its running number (1, 2, ...); returning
  // false makes that operation fail without changing the file, with errno failError.
  std::function<bool(std::uint64_t n)> allowChange;
  std::uint64_t changeCount = 0;
  int failError = EIO;
  // Largest file a write or truncation may make; beyond it the operation fails (a full disk).
  std::uint64_t sizeLimit = std::uint64_t{1} << 31;

 private:
  std::map<std::string, std::shared_ptr<Bytes>> files_;
};

}  // namespace vantro
