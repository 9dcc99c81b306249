// The file seam under the record store: every byte the store reads or writes passes through a
// StoreFile opened by the current StoreFileSystem. The program uses the POSIX one; tests put a
// wrapper in its place to fail chosen writes or to count calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantro {

// What tells one state of a file from another without reading it: the file itself (device and
// inode), its length and its modification time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

enum class FileMode : std::uint8_t {
  ReadOnly,       // an existing file, reading only
  ReadWrite,      // an existing file, reading and writing
  CreateReplace,  // a new empty file for reading and writing; an existing one is cut to 0
  CreateNew,      // a file made now for reading and writing; fails when the name exists (a link
                  // included), so nothing placed there beforehand is ever written
};

// A name for a temporary beside path that nobody can guess beforehand: path + ".part-" and
// random hex digits.
std::string TemporaryBeside(const char* path);

class StoreFile {
 public:
  virtual ~StoreFile() = default;

  // Reads up to n bytes at offset into data; returns the number read (fewer at the end of the
  // file, 0 on an error).
  virtual std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t n) noexcept = 0;
  // Writes the n bytes at offset, extending the file when needed; false unless all n arrived,
  // with errno telling why (ENOSPC, EDQUOT, EIO, ...; 0 when the write stopped short).
  virtual bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) noexcept = 0;
  // Cuts or extends (with zeros) the file to size bytes; false with errno on failure.
  virtual bool Truncate(std::uint64_t size) noexcept = 0;
  // The file's length in bytes.
  virtual std::uint64_t Size() noexcept = 0;
  // Pushes written data to the device; false with errno when some of it did not get there.
  virtual bool Sync() noexcept = 0;

  // A read-only view of the file from offset 0, coherent with WriteAt and following the file as
  // it grows or shrinks, or nullptr when this file offers none (it is then read through ReadAt,
  // only slower). length receives the span the view covers; only bytes below Size() may be
  // read. The view stays valid until the file is destroyed.
  virtual const std::uint8_t* Map(std::uint64_t& length) noexcept {
    length = 0;
    return nullptr;
  }

  // The file's stamp now, into stamp. With mark, the modification time is first set to the
  // present instant at full precision, so that any later change by anyone, whose time the
  // system takes from a coarser clock, shows as another time. True only when the stamp can be
  // trusted to change with every later change of the file; the store keeps nothing of a file
  // between its sessions otherwise (and files that offer no stamp are read afresh every time).
  virtual bool Stamp(FileStamp& stamp, bool mark) noexcept {
    (void)stamp;
    (void)mark;
    return false;
  }

  // The advisory lock an open file holds (see StoreFileSystem::Open), given up while the store
  // keeps the file between sessions and taken again, without waiting, for the next: false when
  // another program holds a lock that excludes it.
  virtual void Unlock() noexcept {}
  virtual bool Lock(bool exclusive) noexcept {
    (void)exclusive;
    return true;
  }
};

class StoreFileSystem {
 public:
  virtual ~StoreFileSystem() = default;
  // nullptr when the file cannot be opened (or created) in that mode, errno telling why. An
  // existing file is locked as it is opened, so that one program writes it at a time: shared
  // for reading, exclusive for writing, never waiting; errno EWOULDBLOCK says another program
  // holds a lock that excludes this one.
  virtual std::unique_ptr<StoreFile> Open(const char* path, FileMode mode) noexcept = 0;

  // Puts the finished file at temp in the place of path: over what is there when replace is
  // true (after the writer of that file, if any, has finished: EWOULDBLOCK otherwise), or only
  // when nothing is (EEXIST otherwise). temp is gone either way. The POSIX files' way by
  // default: rename or link, then a sync of the folder.
  virtual bool Publish(const char* temp, const char* path, bool replace) noexcept;
  // Removes the file at path; the POSIX files' way by default.
  virtual bool Remove(const char* path) noexcept;

  // The stamp of the file that path names now (links followed); false when there is none or
  // this file system cannot tell. The store compares it with the stamp of a file it kept open.
  virtual bool StampOf(const char* path, FileStamp& stamp) noexcept {
    (void)path;
    (void)stamp;
    return false;
  }
};

// The POSIX files (pread/pwrite/ftruncate/fdatasync, mmap for the view).
StoreFileSystem& PosixFileSystem() noexcept;

// The file system the store opens its files with. Tests install a wrapper and put back the
// POSIX one with nullptr; only while no store file is open.
StoreFileSystem& CurrentFileSystem() noexcept;
void SetStoreFileSystem(StoreFileSystem* fs) noexcept;

}  // namespace vantro
