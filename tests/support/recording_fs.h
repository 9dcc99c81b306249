// A file seam for the store that passes everything to the POSIX files and tells the test about
// every 4-byte write, so that a test can follow a record's score probe by probe. With `view` off
// the store gets no mapped view and every read passes ReadAt, where it is recorded too.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "store/store_file.h"

namespace vantro::testing {

struct NumberWrite {
  std::uint64_t offset;
  std::uint32_t value;
};

class RecordingFileSystem final : public StoreFileSystem {
 public:
  std::unique_ptr<StoreFile> Open(const char* path, FileMode mode) noexcept override {
    std::unique_ptr<StoreFile> inner = PosixFileSystem().Open(path, mode);
    if (!inner) return nullptr;
    return std::make_unique<File>(std::move(inner), this);
  }

  std::vector<NumberWrite> writes;
  std::vector<std::uint64_t> reads;                 // offsets of the reads, when `view` is off
  std::function<void(const NumberWrite&)> onWrite;  // runs after the write reached the file
  bool keep = true;                                 // false: only onWrite hears of the writes
  bool sync = true;  // false: Sync succeeds without pushing to the device (long runs)
  bool view = true;  // false: no mapped view, so that every read is recorded

  // The values written at one offset, in order.
  std::vector<std::uint32_t> ValuesAt(std::uint64_t offset) const {
    std::vector<std::uint32_t> out;
    for (const NumberWrite& w : writes) {
      if (w.offset == offset) out.push_back(w.value);
    }
    return out;
  }

  // How many reads started at one offset (a field is read in one piece from its start).
  std::size_t ReadsAt(std::uint64_t offset) const {
    std::size_t n = 0;
    for (std::uint64_t r : reads) n += r == offset;
    return n;
  }

 private:
  class File final : public StoreFile {
   public:
    File(std::unique_ptr<StoreFile> inner, RecordingFileSystem* fs)
        : inner_(std::move(inner)), fs_(fs) {}
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t n) noexcept override {
      if (!fs_->view) fs_->reads.push_back(offset);
      return inner_->ReadAt(offset, data, n);
    }
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) noexcept override {
      const bool ok = inner_->WriteAt(offset, data, n);
      if (ok && n == 4) {
        std::uint32_t v = 0;
        std::memcpy(&v, data, 4);  // little-endian host
        const NumberWrite w{offset, v};
        if (fs_->keep) fs_->writes.push_back(w);
        if (fs_->onWrite) fs_->onWrite(w);
      }
      return ok;
    }
    bool Truncate(std::uint64_t size) noexcept override { return inner_->Truncate(size); }
    std::uint64_t Size() noexcept override { return inner_->Size(); }
    bool Sync() noexcept override { return fs_->sync ? inner_->Sync() : true; }
    const std::uint8_t* Map(std::uint64_t& length) noexcept override {
      if (fs_->view) return inner_->Map(length);
      length = 0;
      return nullptr;
    }

   private:
    std::unique_ptr<StoreFile> inner_;
    RecordingFileSystem* fs_;
  };
};

}  // namespace vantro::testing
