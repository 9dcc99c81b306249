// The floor under `tessidex import`: what any importer must do for each file of the same
// folders, and nothing more. For each folder (in the order given) its media files are listed and
// sorted as the import lists them; each is opened, its head (the 16 KB the tag reader reads) and
// its last 128 bytes (where an ID3v1 tag lies) are read, and it is closed.
//
//   import_floor [--write FILE] FOLDER...
//
// --write adds one 1780-byte write per file into FILE (a new file), at the place a record of a
// growing catalogue would take, and one sync at the end: the floor plus one record write each.
// Prints the number of files; compare its run time with the import's over the same folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/tags.h"
#include "core/app_state.h"
#include "core/settings.h"

int main(int argc, char** argv) {
  using namespace vantro;
  SetFirstRunDefaults(State());
  const char* out = nullptr;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      folders.emplace_back(argv[i]);
    }
  }
  int outFd = -1;
  if (out != nullptr) {
    outFd = ::open(out, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFd < 0) {
      std::perror(out);
      return 1;
    }
  }
  static unsigned char head[16384];
  unsigned char tail[128];
  std::vector<unsigned char> record(1780, 0);
  std::uint64_t files = 0;
  std::vector<std::string> names;
  for (const std::string& folder : folders) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    names.clear();
    while (const dirent* e = ::readdir(dir)) {
      if (e->d_type == DT_REG && MediaTypeOf(e->d_name) != kMediaNone)
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) continue;
      const ssize_t got = ::pread(fd, head, sizeof head, 0);
      std::uint64_t size = got > 0 ? static_cast<std::uint64_t>(got) : 0;
      if (got == static_cast<ssize_t>(sizeof head)) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) size = static_cast<std::uint64_t>(st.st_size);
      }
      if (size >= sizeof tail &&
          ::pread(fd, tail, sizeof tail, static_cast<off_t>(size - sizeof tail)) < 0) {
        std::perror(path.c_str());
      }
      ::close(fd);
      if (outFd >= 0) {
        record[0] = static_cast<unsigned char>(files);
        std::memcpy(record.data() + 2, path.data(), std::min<std::size_t>(path.size(), 1000));
        if (::pwrite(outFd, record.data(), record.size(), static_cast<off_t>(1540 + files * 1782)) <
            0) {
          std::perror(out);
          return 1;
        }
      }
      ++files;
    }
  }
  if (outFd >= 0) {
    ::fdatasync(outFd);
    ::close(outFd);
  }
  std::printf("%llu files\n", static_cast<unsigned long long>(files));
  return 0;
}
