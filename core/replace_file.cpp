#include "core/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vantro {

namespace {

constexpr std::size_t kRandomDigits = 16;
constexpr char kSuffix[] = ".tmp";
constexpr int kNameAttempts = 16;

// The user's umask without changing it for other threads: the kernel tells it since 4.7, and the
// set-and-restore fallback is kept to one thread at a time.
mode_t UserUmask() noexcept {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[128];
    unsigned value = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(f);
    if (found) return static_cast<mode_t>(value & 0777);
  }
  static std::mutex guard;
  std::lock_guard<std::mutex> lock(guard);
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

bool RandomDigits(char* out) noexcept {
  std::uint8_t raw[kRandomDigits / 2];
  std::size_t got = 0;
  while (got < sizeof raw) {
    const ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < sizeof raw; ++i) {
    out[2 * i] = kHex[raw[i] >> 4];
    out[2 * i + 1] = kHex[raw[i] & 15];
  }
  return true;
}

// Removes what killed writes of target left in the folder. A write still going holds a lock on
// its temporary, so a concurrent writer of the same file keeps its own.
void RemoveLeftovers(int dirFd, const std::string& target) noexcept {
  const int scanFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scanFd < 0) return;
  DIR* dir = ::fdopendir(scanFd);
  if (dir == nullptr) {
    ::close(scanFd);
    return;
  }
  const uid_t me = ::geteuid();
  while (const dirent* e = ::readdir(dir)) {
    if (!TemporaryNameMatches(target, e->d_name)) continue;
    const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;  // a link among them is left alone
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The name must still be the file just checked.
      struct stat now {};
      if (::fstatat(dirFd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
          now.st_ino == st.st_ino) {
        ::unlinkat(dirFd, e->d_name, 0);
      }
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

bool TemporaryNameMatches(const std::string& target, const std::string& name) noexcept {
  const std::size_t want = 1 + target.size() + 1 + kRandomDigits + sizeof kSuffix - 1;
  if (target.empty() || name.size() != want || name[0] != '.') return false;
  if (name.compare(1, target.size(), target) != 0 || name[1 + target.size()] != '.') return false;
  const std::size_t digits = target.size() + 2;
  for (std::size_t i = digits; i < digits + kRandomDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return name.compare(digits + kRandomDigits, std::string::npos, kSuffix) == 0;
}

bool WriteAll(int fd, const void* bytes, std::size_t size) noexcept {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplaceFile(const std::string& path, const void* bytes, std::size_t size) noexcept {
  try {
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
      errno = EISDIR;
      return false;
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    RemoveLeftovers(dirFd, base);

    struct stat old {};
    mode_t mode = 0666 & ~UserUmask();
    const bool replacing =
        ::fstatat(dirFd, base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    if (replacing) mode = old.st_mode & 0777;

    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
      char digits[kRandomDigits];
      if (!RandomDigits(digits)) break;
      tmp = "." + base + "." + std::string(digits, kRandomDigits) + kSuffix;
      fd = ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      const int err = errno;
      ::close(dirFd);
      errno = err;
      return false;
    }
    // A lock held until the rename, so that a concurrent writer's clean-up leaves this one
    // alone; on a descriptor of its own that only reads, so that the written one is closed
    // before the rename and nobody watching the target sees a write of it closed twice.
    const int holder = ::openat(dirFd, tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (holder >= 0) ::flock(holder, LOCK_EX | LOCK_NB);
    // Another owner's group is kept where the system allows it; a failure changes nothing.
    if (replacing && old.st_gid != ::getegid()) {
      if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      }
    }
    int err = 0;
    bool ok = WriteAll(fd, bytes, size) || ((err = errno), false);
    ok = ok && (::fsync(fd) == 0 || ((err = errno), false));
    ok = ok && (::fchmod(fd, mode) == 0 || ((err = errno), false));
    if (::close(fd) != 0 && ok) {
      err = errno;
      ok = false;
    }
    ok = ok && (::renameat(dirFd, tmp.c_str(), dirFd, base.c_str()) == 0 || ((err = errno), false));
    if (!ok) ::unlinkat(dirFd, tmp.c_str(), 0);
    if (holder >= 0) ::close(holder);
    if (!ok) {
      ::close(dirFd);
      errno = err != 0 ? err : EIO;
      return false;
    }
    ::fsync(dirFd);
    ::close(dirFd);
    return true;
  } catch (...) {  // only an allocation of a name can throw
    errno = ENOMEM;
    return false;
  }
}

}  // namespace vantro
