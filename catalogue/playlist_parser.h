// The playlist (.m3u) form as the program reads it, fed in pieces of any size: a line ends at a
// CR; LFs are ignored wherever they stand; a line holding "#" anywhere is skipped; a line under
// three bytes is skipped; a last line without CR is not used. Lines that no path text can hold
// (over 599 bytes, or with a zero byte) are skipped too.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "core/app_state.h"

namespace vantro {

// Opens a playlist for reading: a descriptor, or -1 when the path cannot be opened or is not a
// regular file. A device or a FIFO could yield bytes for ever (or none until a writer comes),
// and the readers run while they hold the catalogue.
inline int OpenPlaylistFile(const char* path) noexcept {
  if (path == nullptr) return -1;
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class PlaylistParser {
 public:
  static constexpr std::size_t kMaxEntry = kPathSize - 1;

  // Feeds bytes; onEntry(std::string_view) is called for every entry and returns false to stop.
  // stopBefore() is asked before every byte and ends the reading when true. Returns false once
  // the reading has stopped.
  template <class OnEntry, class StopBefore>
  bool Feed(const char* data, std::size_t size, OnEntry&& onEntry, StopBefore&& stopBefore) {
    for (std::size_t i = 0; i < size; ++i) {
      if (stopBefore()) return false;
      const char c = data[i];
      if (c == '\n') continue;
      if (c == '\r') {
        const bool entry = !comment_ && !unusable_ && length_ >= 3;
        const std::size_t length = length_;
        comment_ = unusable_ = false;
        length_ = 0;
        if (entry && !onEntry(std::string_view(line_, length))) return false;
      } else if (c == '#') {
        comment_ = true;
      } else if (c == '\0' || length_ == kMaxEntry) {
        unusable_ = true;
      } else {
        line_[length_++] = c;
      }
    }
    return true;
  }

 private:
  char line_[kPathSize];
  std::size_t length_ = 0;
  bool comment_ = false;
  bool unusable_ = false;
};

}  // namespace vantro
