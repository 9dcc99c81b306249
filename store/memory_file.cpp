/*
 * Serves the store's file interface from byte vectors held in a map by path. Opening a path gives
 * a handle that shares the vector, so handles on one file see each other's changes, and a handle
 * keeps its bytes after the path is removed or replaced. Writes and truncations first pass one
 * gate, which refuses read-only handles, numbers the change and can make it fail. Handles refer
 * back to the file system for this, so it must outlive them.
 */
#include "store/memory_file.h"

#include <algorithm>
#include <cstring>

namespace vantro {

namespace {

class MemoryFile final : public StoreFile {
 public:
  MemoryFile(MemoryFileSystem& fs, std::shared_ptr<MemoryFileSystem::Bytes> bytes, bool writable)
      : fs_(fs), bytes_(std::move(bytes)), writable_(writable) {}

  std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t n) noexcept override {
    if (offset >= bytes_->size()) return 0;
    // Reads stop at the end of the file: 4 bytes asked for at offset 8 of 10 give 2.
    std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_->size() - offset));
    std::memcpy(data, bytes_->data() + offset, got);
    return got;
  }

  bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) noexcept override {
    if (!Allowed()) return false;
    if (offset + n > fs_.sizeLimit) {
      errno = ENOSPC;
      return false;
    }
    // A write past the end fills the gap with zeros.
    if (offset + n > bytes_->size()) bytes_->resize(offset + n, 0);
    if (n > 0) std::memcpy(bytes_->data() + offset, data, n);
    return true;
  }

  bool Truncate(std::uint64_t size) noexcept override {
    if (!Allowed()) return false;
    if (size > fs_.sizeLimit) {
      errno = ENOSPC;
      return false;
    }
    bytes_->resize(size, 0);
    return true;
  }

  std::uint64_t Size() noexcept override { return bytes_->size(); }
  bool Sync() noexcept override { return true; }

 private:
  bool Allowed() {
    if (!writable_) {
      errno = EBADF;
      return false;
    }
    // Refused changes are numbered too, but attempts through a read-only handle are not.
    std::uint64_t n = ++fs_.changeCount;
    if (!fs_.allowChange || fs_.allowChange(n)) return true;
    errno = fs_.failError;
    return false;
  }

  MemoryFileSystem& fs_;
  std::shared_ptr<MemoryFileSystem::Bytes> bytes_;
  bool writable_;
};

}  // namespace

std::unique_ptr<StoreFile> MemoryFileSystem::Open(const char* path, FileMode mode) noexcept {
  if (path == nullptr || path[0] == '\0') return nullptr;
  auto it = files_.find(path);
  if (mode == FileMode::CreateNew) {
    if (it != files_.end()) {
      errno = EEXIST;
      return nullptr;
    }
    it = files_.emplace(path, std::make_shared<Bytes>()).first;
    return std::make_unique<MemoryFile>(*this, it->second, true);
  }
  if (mode == FileMode::CreateReplace) {
    if (it == files_.end()) {
      it = files_.emplace(path, std::make_shared<Bytes>()).first;
    } else {
      // Empties the shared vector in place, so handles already open see the file become empty.
      it->second->clear();
    }
    return std::make_unique<MemoryFile>(*this, it->second, true);
  }
  if (it == files_.end()) return nullptr;
  return std::make_unique<MemoryFile>(*this, it->second, mode == FileMode::ReadWrite);
}

bool MemoryFileSystem::Publish(const char* temp, const char* path, bool replace) noexcept {
  auto it = files_.find(temp);
  if (it == files_.end()) {
    errno = ENOENT;
    return false;
  }
  std::shared_ptr<Bytes> bytes = it->second;
  // The temporary name goes even when the existing file then stops the move.
  files_.erase(it);
  if (!replace && files_.count(path) != 0) {
    errno = EEXIST;
    return false;
  }
  files_[path] = std::move(bytes);
  return true;
}

bool MemoryFileSystem::Remove(const char* path) noexcept { return files_.erase(path) != 0; }

void MemoryFileSystem::Put(const std::string& path, Bytes bytes) {
  // A new vector takes the path, so handles opened earlier keep the old bytes.
  files_[path] = std::make_shared<Bytes>(std::move(bytes));
}

const MemoryFileSystem::Bytes* MemoryFileSystem::Get(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second.get();
}

}  // namespace vantro
