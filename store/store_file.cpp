#include "store/store_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace vantro {

namespace {

// A stamp whose modification time is at least this old changes with every later change of the
// file, whatever the granularity with which the file system keeps times (two seconds at worst).
constexpr std::int64_t kSettledNs = std::int64_t{3} * 1000000000;

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void FillStamp(const struct stat& st, FileStamp& stamp) {
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modifiedNs = Nanoseconds(st.st_mtim);
}

// Takes the advisory lock without waiting; false only when another open file holds one that
// excludes it. A file system without such locks is used unlocked.
bool LockFile(int fd, bool exclusive) {
  while (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

std::string FolderOf(const char* path) {
  const std::string p(path);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// A new name in a folder lasts a power cut only once the folder itself is synced.
void SyncFolderOf(const char* path) {
  const int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

// The view reserves this much address space once, so that growing the file never moves it and
// the pages already mapped stay mapped (a catalogue is opened and scanned many times a minute).
constexpr std::uint64_t kViewReserve = std::uint64_t{1} << 32;

class PosixFile final : public StoreFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (view_ != nullptr) munmap(view_, viewLength_);
    close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t n) noexcept override {
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < n) {
      ssize_t got = pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) noexcept override {
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
      ssize_t put = pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put == 0) errno = 0;
      if (put <= 0) return false;
      done += static_cast<std::size_t>(put);
    }
    // A long run of writes (an import) starts their way to the device while it goes on, so
    // that the sync at its end has little left to wait for.
    unstarted_ += n;
    if (unstarted_ >= kWritebackStep) {
      unstarted_ = 0;
      sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    return true;
  }

  bool Truncate(std::uint64_t size) noexcept override {
    while (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  std::uint64_t Size() noexcept override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
  }

  bool Sync() noexcept override { return fdatasync(fd_) == 0; }

  void Unlock() noexcept override { flock(fd_, LOCK_UN); }
  bool Lock(bool exclusive) noexcept override { return LockFile(fd_, exclusive); }

  bool Stamp(FileStamp& stamp, bool mark) noexcept override {
    struct timespec now {};
    if (mark) {
      // The system stamps writes with a clock that moves once a tick, so two writes in one
      // tick would leave the same time; a time of our own at full precision is one that no
      // later write can leave again.
      if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
      const struct timespec times[2] = {{0, UTIME_OMIT}, now};
      if (futimens(fd_, times) != 0) return false;  // not the file's owner, for one
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) return false;
    FillStamp(st, stamp);
    if (mark) {
      // A file system that keeps coarser times than it was given cannot tell later writes.
      return st.st_mtim.tv_sec == now.tv_sec && st.st_mtim.tv_nsec == now.tv_nsec;
    }
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
    return Nanoseconds(now) - stamp.modifiedNs > kSettledNs;
  }

  const std::uint8_t* Map(std::uint64_t& length) noexcept override {
    if (view_ == nullptr && !viewFailed_) {
      std::uint64_t want = std::max(kViewReserve, Size());
      void* p = mmap(nullptr, want, PROT_READ, MAP_SHARED, fd_, 0);
      if (p == MAP_FAILED && Size() > 0) {
        // Address space is limited: a view of today's length still serves what lies in it.
        want = Size();
        p = mmap(nullptr, want, PROT_READ, MAP_SHARED, fd_, 0);
      }
      if (p == MAP_FAILED) {
        viewFailed_ = true;
      } else {
        view_ = p;
        viewLength_ = want;
      }
    }
    length = viewLength_;
    return static_cast<const std::uint8_t*>(view_);
  }

 private:
  static constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
  int fd_;
  std::uint64_t unstarted_ = 0;  // bytes written since writeback was last started
  void* view_ = nullptr;
  std::uint64_t viewLength_ = 0;
  bool viewFailed_ = false;
};

// How many times an open tries again when the file it locked was replaced meanwhile.
constexpr int kReplacedRetries = 8;

class PosixFileSystemImpl final : public StoreFileSystem {
 public:
  std::unique_ptr<StoreFile> Open(const char* path, FileMode mode) noexcept override {
    if (path == nullptr || path[0] == '\0') {
      errno = ENOENT;
      return nullptr;
    }
    int flags = O_CLOEXEC | O_NONBLOCK;  // non-blocking so that a FIFO cannot hang the open
    switch (mode) {
      case FileMode::ReadOnly: flags |= O_RDONLY; break;
      case FileMode::ReadWrite: flags |= O_RDWR; break;
      case FileMode::CreateReplace: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      case FileMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    }
    for (int attempt = 0; attempt <= kReplacedRetries; ++attempt) {
      int fd = open(path, flags, 0644);
      if (fd < 0) return nullptr;
      struct stat st {};
      if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
      }
      int fl = fcntl(fd, F_GETFL);
      if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
      if (mode != FileMode::CreateReplace && mode != FileMode::CreateNew) {
        if (!LockFile(fd, mode == FileMode::ReadWrite)) {
          close(fd);
          errno = EWOULDBLOCK;
          return nullptr;
        }
        // A file replaced while this open waited for nothing but got its lock is no longer the
        // one path names: the lock has to be on the file that is.
        struct stat now {};
        if (::stat(path, &now) == 0 && (now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
          close(fd);
          continue;
        }
      }
      return std::make_unique<PosixFile>(fd);
    }
    errno = EWOULDBLOCK;
    return nullptr;
  }

  bool StampOf(const char* path, FileStamp& stamp) noexcept override {
    struct stat st {};
    if (path == nullptr || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FillStamp(st, stamp);
    return true;
  }
};

}  // namespace

std::string TemporaryBeside(const char* path) {
  std::uint8_t raw[8] = {};
  std::size_t got = 0;
  while (got < sizeof raw) {
    const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof raw) {  // no random source: the clock and the process still differ per call
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                              (static_cast<std::uint64_t>(getpid()) << 32) ^
                              static_cast<std::uint64_t>(now.tv_sec);
    for (std::size_t i = 0; i < sizeof raw; ++i)
      raw[i] ^= static_cast<std::uint8_t>(mix >> (8 * i));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = std::string(path) + ".part-";
  for (std::uint8_t b : raw) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name;
}

bool StoreFileSystem::Publish(const char* temp, const char* path, bool replace) noexcept {
  bool ok = false;
  int err = 0;
  if (replace) {
    // Whoever writes the old file finishes first; a waiting opener then finds the new one.
    const int old = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (old >= 0 && !LockFile(old, true)) {
      err = EWOULDBLOCK;
    } else {
      ok = rename(temp, path) == 0;
      err = errno;
    }
    if (old >= 0) close(old);
  } else {
    // A link fails when the name exists, so a catalogue another program made meanwhile stays.
    ok = link(temp, path) == 0;
    err = errno;
    if (!ok && err != EEXIST && access(path, F_OK) != 0) {
      ok = rename(temp, path) == 0;  // a file system without links
      err = errno;
    }
  }
  unlink(temp);
  if (ok) SyncFolderOf(path);
  errno = ok ? 0 : err;
  return ok;
}

bool StoreFileSystem::Remove(const char* path) noexcept { return unlink(path) == 0; }

StoreFileSystem& PosixFileSystem() noexcept {
  static PosixFileSystemImpl fs;
  return fs;
}

}  // namespace vantro
