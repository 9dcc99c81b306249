// The file seam under the record store: every byte the store reads or writes passes through a
// StoreFile opened by the current StoreFileSystem. The program uses the POSIX one; tests put a
// wrapper in its place to fail chosen writes or to count calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantro {

enum class FileMode : std::uint8_t {
  ReadOnly,        // an existing file, reading only
  ReadWrite,       // an existing file, reading and writing
  CreateReplace,   // a new empty file for reading and writing; an existing one is cut to 0
};

class StoreFile {
 public:
  virtual ~StoreFile() = default;

  // Reads up to n bytes at offset into data; returns the number read (fewer at the end of the
  // file, 0 on an error).
  virtual std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t n) noexcept = 0;
  // Writes the n bytes at offset, extending the file when needed; false unless all n arrived.
  virtual bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) noexcept = 0;
  // Cuts or extends (with zeros) the file to size bytes.
  virtual bool Truncate(std::uint64_t size) noexcept = 0;
  // The file's length in bytes.
  virtual std::uint64_t Size() noexcept = 0;
  // Pushes written data to the device.
  virtual bool Sync() noexcept = 0;

  // A read-only view of the file from offset 0, coherent with WriteAt and following the file as
  // it grows or shrinks, or nullptr when this file offers none (it is then read through ReadAt,
  // only slower). length receives the span the view covers; only bytes below Size() may be
  // read. The view stays valid until the file is destroyed.
  virtual const std::uint8_t* Map(std::uint64_t& length) noexcept {
    length = 0;
    return nullptr;
  }

  // A hint that the view's bytes in [offset, offset + length) are about to be read, so that
  // they can be brought in at once rather than one page fault at a time.
  virtual void WillRead(std::uint64_t offset, std::uint64_t length) noexcept {
    (void)offset;
    (void)length;
  }
};

class StoreFileSystem {
 public:
  virtual ~StoreFileSystem() = default;
  // nullptr when the file cannot be opened (or created) in that mode.
  virtual std::unique_ptr<StoreFile> Open(const char* path, FileMode mode) noexcept = 0;
};

// The POSIX files (pread/pwrite/ftruncate/fdatasync, mmap for the view).
StoreFileSystem& PosixFileSystem() noexcept;

// The file system the store opens its files with. Tests install a wrapper and put back the
// POSIX one with nullptr; only while no store file is open.
StoreFileSystem& CurrentFileSystem() noexcept;
void SetStoreFileSystem(StoreFileSystem* fs) noexcept;

}  // namespace vantro
