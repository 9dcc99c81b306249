#include "catalogue/maintenance.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/replace_file.h"

namespace vantro {

namespace {

// Visits cur and every live record after it in slot order; f returns false to stop. A start that
// is 0 or not live visits nothing.
template <class F>
void Walk(StoreToken token, std::uint32_t cur, F&& f) {
  if (cur == 0 || GetStatus(token, cur) != StatusLive) return;
  for (;;) {
    if (!f(cur)) return;
    const std::uint32_t next = NextLive(token, cur);
    if (next == cur) return;
    cur = next;
  }
}

// Progress through a walk of total records, below 100 until the caller says it is done.
std::uint32_t PercentOf(std::uint32_t done, std::uint32_t total) noexcept {
  if (total == 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(99, std::uint64_t{done} * 100 / total));
}

bool Tell(const MaintenanceProgress& progress, std::uint32_t percent, const std::string& line) {
  return !progress || progress(percent, line);
}

std::string PathOf(StoreToken token, std::uint32_t slot) {
  return ReadText(token, slot, FieldPath);
}

// Whether a file is known to be gone, known to be there, or cannot be told.
enum class FileCheck { kPresent, kAbsent, kUnknown };

// The names of each folder asked about, read once: a catalogue holds whole albums per folder.
class FolderNames {
 public:
  // The folder's entries, or null when it cannot be opened or holds nothing (an empty folder is
  // what a mount point looks like while its disk is away).
  const std::unordered_set<std::string>* Of(const std::string& folder) {
    auto [it, fresh] = folders_.try_emplace(folder);
    if (fresh) it->second = Read(folder);
    return it->second.get();
  }

 private:
  static std::unique_ptr<std::unordered_set<std::string>> Read(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return nullptr;
    auto names = std::make_unique<std::unordered_set<std::string>>();
    errno = 0;
    bool complete = true;
    while (dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names->insert(e->d_name);
    }
    if (errno != 0) complete = false;  // a listing cut short proves nothing absent
    ::closedir(dir);
    if (!complete || names->empty()) return nullptr;
    return names;
  }
  std::unordered_map<std::string, std::unique_ptr<std::unordered_set<std::string>>> folders_;
};

FileCheck CheckFile(const std::string& path, FolderNames& folders) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return FileCheck::kPresent;
  // Anything but "no such entry" (no permission, a component that is no folder, an I/O error)
  // says nothing about the file.
  if (errno != ENOENT) return FileCheck::kUnknown;
  const std::string_view folder = FolderOf(path);
  if (folder.size() == path.size() || folder.empty()) return FileCheck::kUnknown;  // no folder
  const std::string_view name = std::string_view(path).substr(folder.size());
  if (name.empty()) return FileCheck::kUnknown;
  const auto* names = folders.Of(std::string(folder));
  if (names == nullptr) return FileCheck::kUnknown;
  // Listed but not found: a link whose target is gone, or a file made meanwhile.
  if (names->count(std::string(name)) != 0) return FileCheck::kUnknown;
  return FileCheck::kAbsent;
}

// A write the store could not make (a full disk, the device) fails the function: the store
// keeps its cause rather than refusing the call.
MaintenanceResult& NoteStoreError(MaintenanceResult& result) noexcept {
  if (StoreWriteError() != 0) result.failed = true;
  return result;
}

}  // namespace

bool IsTuneCatalogue(StoreToken token) noexcept {
  if (token != kStoreToken || DescribeStore().fieldCount != kTuneFieldCount) return false;
  for (std::uint32_t field = 1; field <= kTuneFieldCount; ++field) {
    const bool text = field <= 9 || (field >= 11 && field <= 38 && (field - 11) % 3 == 0);
    if ((FieldTypeOf(token, field) >= kTypeText4) != text) return false;
  }
  return true;
}

MaintenanceResult SaveCatalogueAsPlaylist(StoreToken token, const std::string& target) {
  MaintenanceResult result;
  std::string body;
  Walk(token, FirstRecord(token), [&](std::uint32_t slot) {
    ++result.visited;
    const std::string path = PathOf(token, slot);
    if (path.find_first_of("\r\n") != std::string::npos) {
      ++result.leftOut;
      return true;
    }
    body += path;
    body += "\r\n";
    return true;
  });
  result.changed = result.visited - result.leftOut;
  if (target.empty() || !ReplaceFile(target, body.data(), body.size())) {
    result.failed = true;
    result.changed = 0;
  }
  return result;
}

MaintenanceResult RemoveDuplicates(StoreToken token, const MaintenanceProgress& progress) {
  MaintenanceResult result;
  const std::uint32_t total = CountLive(token);
  if (total == 0) return result;
  std::vector<std::pair<std::string, std::uint32_t>> paths;
  paths.reserve(total);
  Walk(token, FirstRecord(token), [&](std::uint32_t slot) {
    paths.emplace_back(PathOf(token, slot), slot);
    ++result.visited;
    if ((result.visited & 1023) == 0 &&
        !Tell(progress, PercentOf(result.visited, total), std::to_string(slot))) {
      result.stopped = true;
      return false;
    }
    return true;
  });
  if (result.stopped) return result;
  // Equal paths end up side by side, the lowest slot first: it stays.
  std::sort(paths.begin(), paths.end());
  for (std::size_t i = 1; i < paths.size(); ++i) {
    if (paths[i].first != paths[i - 1].first) continue;
    if (DeleteRecord(token, paths[i].second) == 0) {
      result.failed = true;
    } else {
      ++result.changed;
    }
  }
  State().CatalogueCount = CountLive(token);
  return NoteStoreError(result);
}

MaintenanceResult CopyRatings(StoreToken token, std::uint32_t from, std::uint32_t to) {
  MaintenanceResult result;
  if (from < 1 || from > kUserCount || to < 1 || to > kUserCount || from == to) return result;
  Walk(token, FirstRecord(token), [&](std::uint32_t slot) {
    ++result.visited;
    const std::uint32_t value = ReadNumber(token, slot, ValueFieldOf(from - 1));
    if (WriteNumber(token, slot, ValueFieldOf(to - 1), value) == 0) {
      result.failed = true;
    } else {
      ++result.changed;
    }
    return true;
  });
  return NoteStoreError(result);
}

MaintenanceResult UpScore(StoreToken token, std::uint32_t user, std::uint32_t value) {
  MaintenanceResult result;
  if (user < 1 || user > kUserCount) return result;
  Walk(token, FirstRecord(token), [&](std::uint32_t slot) {
    ++result.visited;
    if (WriteNumber(token, slot, ValueFieldOf(user - 1), value) == 0) {
      result.failed = true;
    } else {
      ++result.changed;
    }
    return true;
  });
  return NoteStoreError(result);
}

MaintenanceResult RemoveMissing(StoreToken token, bool dryRun,
                                const MaintenanceProgress& progress) {
  MaintenanceResult result;
  const std::uint32_t total = CountLive(token);
  FolderNames folders;
  Walk(token, FirstRecord(token), [&](std::uint32_t slot) {
    ++result.visited;
    const std::string path = PathOf(token, slot);
    // A record without a path (the blank record of slot 1) names no file to look for.
    const FileCheck check = path.empty() ? FileCheck::kPresent : CheckFile(path, folders);
    switch (check) {
      case FileCheck::kPresent: break;
      case FileCheck::kUnknown: ++result.kept; break;
      case FileCheck::kAbsent:
        if (dryRun || DeleteRecord(token, slot) != 0) {
          ++result.changed;
        } else {
          result.failed = true;
        }
        break;
    }
    if ((result.visited & 1023) == 0 &&
        !Tell(progress, PercentOf(result.visited, total), std::to_string(slot))) {
      result.stopped = true;
      return false;
    }
    return true;
  });
  return NoteStoreError(result);
}

MaintenanceResult ReloadAllSongData(StoreToken token, const MaintenanceProgress& progress) {
  MaintenanceResult result;
  const std::uint32_t total = CountLive(token);
  Walk(token, FirstRecord(token), [&](std::uint32_t slot) {
    ++result.visited;
    PathText path{};
    MidText(ReadText(token, slot, FieldPath).c_str(), path.data(), 0, kPathSize - 1);
    if (!Tell(progress, PercentOf(result.visited, total), path.data())) {
      result.stopped = true;
      return false;
    }
    BeginRecordWrite(token, slot);
    if (ReloadSongData(token, path.data(), slot) != 0) ++result.changed;
    if (EndRecordWrite(token) == 0) result.failed = true;
    return true;
  });
  return NoteStoreError(result);
}

MaintenanceResult ReDefault(StoreToken token, std::uint32_t start, std::uint32_t value) {
  MaintenanceResult result;
  if (start == 0) return result;
  Walk(token, NthLive(token, start), [&](std::uint32_t slot) {
    ++result.visited;
    BeginRecordWrite(token, slot);
    for (std::uint32_t u = 0; u < kUserCount; ++u) {
      WriteNumber(token, slot, ValueFieldOf(u), value);
    }
    if (EndRecordWrite(token) == 0) {
      result.failed = true;
    } else {
      ++result.changed;
    }
    return true;
  });
  return NoteStoreError(result);
}

std::uint32_t StartFromText(std::string_view text, std::uint32_t liveCount) noexcept {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::uint64_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(text[i] - '0'),
                                0xFFFFFFFFull + 1);
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, liveCount));
}

}  // namespace vantro
