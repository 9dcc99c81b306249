// A media file opened once for everything the program reads from it: the head (the ID3v2 tag and
// the encoder marker live there), the last 128 bytes (ID3v1) and positioned reads for a tag that
// runs past the head. Reading a typical file costs one open, one read and one close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantro {

class MediaFile {
 public:
  static constexpr std::size_t kHeadSize = 16384;

  MediaFile() = default;
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;
  ~MediaFile();

  // Opens the file for reading and reads its head. False when it cannot be opened; a file that
  // opens but cannot be read (a folder) is open and reads as empty.
  bool Open(const char* path) noexcept;
  // Serves every read from the given bytes, the whole "file" (fuzzing and tests).
  void OpenBytes(const std::uint8_t* data, std::size_t size) noexcept;
  void Close() noexcept;
  bool IsOpen() const noexcept { return fd_ >= 0 || bytes_ != nullptr; }

  const std::uint8_t* Head() const noexcept { return head_; }
  std::size_t HeadSize() const noexcept { return headLen_; }

  // Copies up to n bytes from offset; returns the count copied (fewer at the end of the file).
  std::size_t ReadAt(std::uint64_t offset, void* dst, std::size_t n) noexcept;

  // The file's size; asks the system only when the head did not already reach the end.
  std::optional<std::uint64_t> Size() noexcept;

 private:
  int fd_ = -1;
  const std::uint8_t* bytes_ = nullptr;  // OpenBytes: the whole content
  std::size_t byteCount_ = 0;
  std::optional<std::uint64_t> size_;
  const std::uint8_t* head_ = headBuffer_;
  std::size_t headLen_ = 0;
  std::uint8_t headBuffer_[kHeadSize];
};

}  // namespace vantro
