/*
 * Gives random-access reads through one ReadAt, over a file on disk or over bytes already in
 * memory. Opening a file fetches its first kHeadSize bytes, so reads wholly inside them need no
 * system call; the rest go to pread. Either way of opening first closes what was open. The size
 * comes from a short head, the byte count or, on demand, fstat.
 */
#include "catalogue/media_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantro {

MediaFile::~MediaFile() { Close(); }

bool MediaFile::Open(const char* path) noexcept {
  Close();
  // Non-blocking so that a FIFO named in a playlist reads as empty instead of hanging the import.
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  fd_ = fd;
  head_ = headBuffer_;
  ssize_t got;
  do {
    got = ::pread(fd_, headBuffer_, kHeadSize, 0);
  } while (got < 0 && errno == EINTR);
  // A failed read, as on a folder, still counts as opened, with an empty head and size 0.
  headLen_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  // A short head is the whole file (or something that is no regular file: read as empty).
  if (headLen_ < kHeadSize) size_ = headLen_;
  return true;
}

void MediaFile::OpenBytes(const std::uint8_t* data, std::size_t size) noexcept {
  Close();
  // A non-null bytes_ is what makes ReadAt use memory, so null data borrows the head buffer with a
  // count of 0. Only the pointer is kept: the caller's bytes must outlive their use here.
  bytes_ = data != nullptr ? data : headBuffer_;
  byteCount_ = data != nullptr ? size : 0;
  head_ = bytes_;
  headLen_ = std::min(byteCount_, kHeadSize);
  size_ = byteCount_;
}

void MediaFile::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  bytes_ = nullptr;
  byteCount_ = 0;
  size_.reset();
  head_ = headBuffer_;
  headLen_ = 0;
}

std::size_t MediaFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n) noexcept {
  if (n == 0 || !IsOpen()) return 0;
  auto* out = static_cast<std::uint8_t*>(dst);
  if (bytes_ != nullptr) {
    if (offset >= byteCount_) return 0;
    // Clipped at the end: 20 bytes asked at offset 90 of 100 give 10.
    const std::size_t count = std::min<std::uint64_t>(n, byteCount_ - offset);
    std::memcpy(out, bytes_ + offset, count);
    return count;
  }
  if (offset + n <= headLen_) {
    std::memcpy(out, head_ + offset, n);
    return n;
  }
  if (size_ && offset >= *size_) return 0;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // End of file or an error returns the bytes read so far, so callers must check the count.
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::optional<std::uint64_t> MediaFile::Size() noexcept {
  if (size_ || fd_ < 0) return size_;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return size_;
}

}  // namespace vantro
