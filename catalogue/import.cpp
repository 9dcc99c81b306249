#include "catalogue/import.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "catalogue/playlist_parser.h"
#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"

namespace vantro {

namespace {

constexpr std::size_t kMaxEntry = PlaylistParser::kMaxEntry;

void Put(std::uint32_t value, StoreToken token, std::uint32_t slot, std::uint32_t field) {
  NumberBuffer = value;
  WriteField(token, slot, field);
}

// Where the readers send their entries: the CandidateList, or AddTune.
struct EntryTarget {
  CandidateSink* list = nullptr;
  ImportRun* run = nullptr;
};

bool Cancelled() noexcept { return State().DialogResult.load(std::memory_order_acquire) == 1; }

bool ReadPlaylistInto(const char* path, EntryTarget target) {
  int fd = -1;
  if (path != nullptr) {
    do {
      fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) {
    State().StatusPending.store(1, std::memory_order_release);
    return false;
  }
  PlaylistParser parser;
  // The progress dialog's button ends an import at once; list mode ignores it, since a result
  // left over from an earlier dialog would end the build at its first byte.
  const auto stop = [&] { return target.run != nullptr && Cancelled(); };
  const auto take = [&](std::string_view entry) {
    if (target.run != nullptr) {
      target.run->AddTune(entry);
      return true;
    }
    return MediaTypeOf(entry) == kMediaNone || target.list->AddCandidate(entry);
  };
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !parser.Feed(chunk, static_cast<std::size_t>(got), take, stop)) break;
  }
  ::close(fd);
  return true;
}

bool ScanDirectoryInto(const char* folder, EntryTarget target) {
  DIR* dir = folder != nullptr ? ::opendir(folder) : nullptr;
  if (dir == nullptr) {
    State().StatusPending.store(1, std::memory_order_release);
    return false;
  }
  const int dirFd = ::dirfd(dir);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (MediaTypeOf(name) == kMediaNone) continue;
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      regular = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.emplace_back(name);
  }
  ::closedir(dir);
  // The system returns entries in no useful order; byte order makes imports repeatable.
  std::sort(names.begin(), names.end());

  std::string path(folder);
  // One separator between folder and name, also when the folder was given with one, so that a
  // folder typed with and without its trailing '/' gives the same catalogue paths.
  if (path.empty() || path.back() != '/') path.push_back('/');
  const std::size_t base = path.size();
  for (const std::string& name : names) {
    if (target.run != nullptr) {
      path.resize(base);
      path += name;
      target.run->AddTune(path);
    } else if (name.size() <= kMaxEntry && !target.list->AddCandidate(name)) {
      break;
    }
  }
  return true;
}

}  // namespace

ImportRun::ImportRun(StoreToken token) : token_(token) {
  std::uint32_t slot = NextWithStatus(token, StatusLive, 0);
  if (slot == 0) return;
  for (;;) {
    TextBuffer[0] = '\0';
    ReadField(token, slot, FieldPath);
    paths_.emplace(TextBuffer.data());
    const std::uint32_t next = NextLive(token, slot);
    if (next == slot) break;
    slot = next;
  }
}

AddResult ImportRun::AddTune(std::string_view path) {
  AddResult result = AddResult::kRefused;
  // A path must fit CurrentFile and every other path text whole, or the record would name
  // another file; an empty one names none.
  if (!path.empty() && path.size() <= kMaxEntry && path.find('\0') == std::string_view::npos) {
    PathText& current = CurrentFile();
    path.copy(current.data(), path.size());
    current[path.size()] = '\0';
    std::string key(path);
    if (paths_.count(key) != 0) {
      result = AddResult::kPresent;
      ++counts_.present;
    } else {
      std::memset(TextBuffer.data(), 0, kStoreTextSize);
      path.copy(TextBuffer.data(), path.size());
      const std::uint32_t slot = AllocateRecord(token_);
      if (slot != 0) {
        // About thirty fields: gathered and written to the file as one.
        BeginRecordWrite(token_, slot);
        WriteField(token_, slot, FieldPath);
        Put(0, token_, slot, FieldStart);
        if (ReloadSongData(token_, current.data(), slot) == 0) ++counts_.unreadable;
        const std::uint32_t value = State().ImportValue.load(std::memory_order_relaxed);
        const std::uint32_t target = State().TargetValue.load(std::memory_order_relaxed);
        for (std::uint32_t u = 0; u < kUserCount; ++u) {
          Put(value, token_, slot, ValueFieldOf(u));
          Put(target, token_, slot, CurrentFieldOf(u));
        }
        if (EndRecordWrite(token_) != 0) {
          paths_.insert(std::move(key));
          result = AddResult::kAdded;
          ++counts_.added;
        } else {
          // The fields never reached the file: a live record with no path would be a tune
          // nobody can play or find again.
          DeleteRecord(token_, slot);
        }
      }
    }
  }
  if (result == AddResult::kRefused) ++counts_.refused;
  if (observer_ != nullptr) observer_->OnTuneDone(counts_);
  return result;
}

AddResult AddTune(StoreToken token, const char* path) {
  if (path == nullptr) return AddResult::kRefused;
  ImportRun run(token);
  return run.AddTune(path);
}

bool ReadPlaylist(const char* path, CandidateSink& list) { return ReadPlaylistInto(path, {&list, nullptr}); }
bool ReadPlaylist(const char* path, ImportRun& run) { return ReadPlaylistInto(path, {nullptr, &run}); }
bool ScanDirectory(const char* folder, CandidateSink& list) {
  return ScanDirectoryInto(folder, {&list, nullptr});
}
bool ScanDirectory(const char* folder, ImportRun& run) {
  return ScanDirectoryInto(folder, {nullptr, &run});
}

bool ImportSource(ImportRun& run, ImportKind kind, const char* source) {
  switch (kind) {
    case kImportPlaylist: return ReadPlaylist(source, run);
    case kImportDirectory: return ScanDirectory(source, run);
    case kImportFile:
      return source != nullptr && run.AddTune(source) != AddResult::kRefused;
  }
  return false;
}

}  // namespace vantro
