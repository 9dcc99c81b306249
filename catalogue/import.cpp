#include "catalogue/import.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "catalogue/media_file.h"
#include "catalogue/playlist_parser.h"
#include "catalogue/tag_extras.h"
#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"

namespace vantro {

namespace {

constexpr std::size_t kMaxEntry = PlaylistParser::kMaxEntry;

void Put(std::uint32_t value, StoreToken token, std::uint32_t slot, std::uint32_t field) {
  WriteNumber(token, slot, field, value);
}

// Where the readers send their entries: the CandidateList, or AddTune.
struct EntryTarget {
  CandidateSink* list = nullptr;
  ImportRun* run = nullptr;
};

// A playlist line cut at a line break inside a name may name the folder the tune lies in: that
// is never a tune. A name that names nothing is still added (and counted as unreadable).
bool IsFolder(std::string_view path) {
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Cancelled() noexcept { return State().DialogResult.load(std::memory_order_acquire) == 1; }

bool ReadPlaylistInto(const char* path, EntryTarget target) {
  const int fd = OpenPlaylistFile(path);
  if (fd < 0) {
    State().StatusPending.store(1, std::memory_order_release);
    return false;
  }
  PlaylistParser parser;
  // The progress dialog's button ends an import at once; list mode ignores it, since a result
  // left over from an earlier dialog would end the build at its first byte.
  const auto stop = [&] { return target.run != nullptr && (Cancelled() || target.run->Failed()); };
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
      if (target.run->Failed()) break;
      path.resize(base);
      path += name;
      target.run->AddTune(path);
    } else if (name.size() <= kMaxEntry && !target.list->AddCandidate(name)) {
      break;
    }
  }
  return true;
}

// 32 bits of the path's hash: a path that shares them with another is told apart by reading it.
std::uint32_t PathHash(std::string_view path) noexcept {
  const std::uint64_t h = std::hash<std::string_view>{}(path);
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace

// A table entry whose record was deleted: passed over by the lookups.
constexpr std::uint32_t kForgotten = 0xFFFFFFFFu;

ImportRun::ImportRun(StoreToken token) : token_(token) {
  MendSlotOne();
  ReadPaths();
}

void ImportRun::MendSlotOne() {
  if (!DescribeStore().open) return;
  if (GetStatus(token_, 1) == StatusLive) {
    // The blank record may carry a probed score; only a path makes it a tune.
    slotOneTaken_ = !ReadText(token_, 1, FieldPath).empty();
    return;
  }
  // Free, scratch or damaged: the blank record comes back, its fields first and then its status,
  // so that a kill leaves slot 1 free or blank. A file cut to its header has no slot at all yet.
  if (DescribeStore().capacity == 0) GrowStore(token_);
  if (BeginRecordWrite(token_, 1) == 0) {
    NoteStoreError();
    return;
  }
  const std::uint32_t fields = DescribeStore().fieldCount;
  for (std::uint32_t field = 1; field <= fields; ++field) {
    if (FieldTypeOf(token_, field) >= kTypeText4) {
      WriteText(token_, 1, field, {});
    } else {
      WriteNumber(token_, 1, field, 0);
    }
  }
  if (EndRecordWrite(token_) != 0) SetStatus(token_, 1, StatusLive);
  NoteStoreError();
}

ImportRun::~ImportRun() { Finish(); }

void ImportRun::GatherWrites() { gather_ = GatherNewRecords(token_) != 0; }

void ImportRun::Finish() {
  if (!gather_) return;
  if (!Failed()) WriteGatheredRecords(token_);
  NoteStoreError();
  SettleGathered();
}

void ImportRun::SettleGathered() {
  if (gathered_.empty()) return;
  if (Failed()) {
    // A record whose write did not arrive is not in the catalogue: not added after all.
    for (std::uint32_t slot : gathered_) {
      if (GetStatus(token_, slot) == StatusLive) continue;
      --counts_.added;
      ++counts_.refused;
      Forget(slot);
    }
    gathered_.clear();
    return;
  }
  // The store writes its gathered records all at once: those still waiting are the last ones.
  const std::size_t waiting = GatheredRecords(token_);
  if (waiting < gathered_.size()) {
    gathered_.erase(gathered_.begin(), gathered_.end() - static_cast<std::ptrdiff_t>(waiting));
  }
}

void ImportRun::ReadPaths() {
  // Room for every live record at half load, so that the table is not rebuilt as it fills.
  std::size_t size = 1024;
  while (size < std::size_t{CountLive(token_)} * 2 + 2) size *= 2;
  known_.assign(size, KnownPath{});
  knownCount_ = 0;
  pathless_.clear();
  twins_.clear();
  std::vector<KnownPath> found;
  found.reserve(CountLive(token_));
  // The paths are read where they lie: a catalogue of fifty thousand tunes is read in a few
  // milliseconds, without copying each 1000-byte field.
  struct Visit {
    ImportRun* run;
    std::vector<KnownPath>* found;
  } visit{this, &found};
  VisitLiveTexts(
      token_, FieldPath,
      [](void* context, std::uint32_t slot, const char* text, std::size_t length) {
        auto* v = static_cast<Visit*>(context);
        if (length == 0) {
          if (slot != 1) v->run->pathless_.push_back(slot);
        } else {
          v->found->push_back(KnownPath{PathHash(std::string_view(text, length)), slot});
        }
      },
      &visit);
  // Each path lands at a random place of the table: a few places ahead are asked for while
  // one is filled.
  constexpr std::size_t kAhead = 8;
  const std::size_t mask = known_.size() - 1;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i + kAhead < found.size()) __builtin_prefetch(&known_[found[i + kAhead].hash & mask], 1);
    if (Remember(found[i].hash, found[i].slot)) twins_.push_back(found[i]);
  }
  found.clear();
  found.shrink_to_fit();
  for (std::uint32_t slot : pathless_) DeleteRecord(token_, slot);
  pathless_.clear();

  // Records whose hash another shares, and among them the broken ones (read for these only).
  std::vector<KnownPath> twins;
  twins.swap(twins_);
  std::vector<std::uint32_t> shared;
  for (const KnownPath& t : twins) {
    for (std::size_t i = t.hash & mask; known_[i].slot != 0; i = (i + 1) & mask) {
      if (known_[i].hash == t.hash && known_[i].slot != kForgotten)
        shared.push_back(known_[i].slot);
    }
  }
  std::sort(shared.begin(), shared.end());
  shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
  std::vector<std::uint32_t> broken;
  for (std::uint32_t slot : shared) {
    if (Broken(slot)) broken.push_back(slot);
  }
  const auto isBroken = [&](std::uint32_t slot) {
    return std::binary_search(broken.begin(), broken.end(), slot);
  };
  // Of two whole records alike in every field, one goes.
  for (const KnownPath& t : twins) {
    if (isBroken(t.slot) || GetStatus(token_, t.slot) != StatusLive) continue;
    const std::string path = ReadText(token_, t.slot, FieldPath);
    const std::uint32_t other = SlotOf(path, t.hash, t.slot, isBroken);
    if (other != 0 && SameRecord(other, t.slot)) {
      const std::uint32_t extra = std::max(other, t.slot);
      DeleteRecord(token_, extra);
      Forget(t.hash, extra);
    }
  }
  // A broken record beside a whole one of the same path is what a kill between adding the
  // whole one and deleting the broken one leaves.
  for (std::uint32_t slot : broken) {
    const std::string path = ReadText(token_, slot, FieldPath);
    const std::uint32_t hash = PathHash(path);
    if (Find(path, hash) == Lookup::kPresent) {
      DeleteRecord(token_, slot);
      Forget(hash, slot);
    }
  }
  NoteStoreError();
}

bool ImportRun::Broken(std::uint32_t slot) {
  // Nearly every record has a rating value for the first user: one read tells them apart.
  if (ReadNumber(token_, slot, ValueFieldOf(0)) != 0) return false;
  // A killed writer left the path and perhaps the start point; every field it had not reached
  // yet, and every field only later use writes (play count, end point, offensive level), empty.
  const std::uint32_t fields = DescribeStore().fieldCount;
  for (std::uint32_t field = 1; field <= fields; ++field) {
    if (field == FieldPath || field == FieldStart) continue;
    if (FieldTypeOf(token_, field) >= kTypeText4) {
      if (!ReadText(token_, slot, field).empty()) return false;
    } else if (ReadNumber(token_, slot, field) != 0) {
      return false;
    }
  }
  // A record that is all this import would write is whole, however empty.
  return WritesMoreThanPath(ReadText(token_, slot, FieldPath));
}

bool ImportRun::WritesMoreThanPath(std::string_view path) const {
  if (State().ImportValue.load(std::memory_order_relaxed) != 0 ||
      State().TargetValue.load(std::memory_order_relaxed) != 0)
    return true;
  // Tag texts (or those of its name and folders) come from a file that opens; one that does not
  // open gives the record its path alone.
  MediaFile file;
  return file.Open(std::string(path).c_str());
}

void ImportRun::DeleteBrokenOf(std::string_view path, std::uint32_t hash, std::uint32_t keep) {
  const std::size_t mask = known_.size() - 1;
  for (std::size_t i = hash & mask; known_[i].slot != 0; i = (i + 1) & mask) {
    const std::uint32_t slot = known_[i].slot;
    if (known_[i].hash != hash || slot == kForgotten || slot == keep ||
        GetStatus(token_, slot) != StatusLive)
      continue;
    if (ReadText(token_, slot, FieldPath) == path && Broken(slot)) {
      DeleteRecord(token_, slot);
      known_[i].slot = kForgotten;
    }
  }
}

void ImportRun::NoteStoreError() {
  if (error_ != 0) return;
  error_ = StoreWriteError();
  if (error_ != 0) State().StatusPending.store(1, std::memory_order_release);
}

std::string WriteProblemText(int error) {
  return std::string(WriteErrorText(error)) + ": the catalogue could not be written";
}

std::string ImportRun::Problem() const {
  if (error_ != 0) return WriteProblemText(error_);
  if (slotOneTaken_) return kSlotOneTakenText;
  return {};
}

bool ImportRun::Remember(std::uint32_t hash, std::uint32_t slot) {
  if ((knownCount_ + 1) * 2 > known_.size()) {
    std::vector<KnownPath> old(known_.size() * 2);
    old.swap(known_);
    knownCount_ = 0;
    for (const KnownPath& k : old) {
      if (k.slot != 0 && k.slot != kForgotten) Remember(k.hash, k.slot);
    }
  }
  const std::size_t mask = known_.size() - 1;
  std::size_t i = hash & mask;
  bool shared = false;
  for (; known_[i].slot != 0; i = (i + 1) & mask) shared = shared || known_[i].hash == hash;
  known_[i] = KnownPath{hash, slot};
  ++knownCount_;
  return shared;
}

void ImportRun::Forget(std::uint32_t slot) {
  for (KnownPath& k : known_) {
    if (k.slot == slot) k.slot = kForgotten;
  }
}

void ImportRun::Forget(std::uint32_t hash, std::uint32_t slot) {
  const std::size_t mask = known_.size() - 1;
  for (std::size_t i = hash & mask; known_[i].slot != 0; i = (i + 1) & mask) {
    if (known_[i].slot == slot) known_[i].slot = kForgotten;
  }
}

template <typename Skip>
std::uint32_t ImportRun::SlotOf(std::string_view path, std::uint32_t hash, std::uint32_t except,
                                const Skip& skip) {
  const std::size_t mask = known_.size() - 1;
  for (std::size_t i = hash & mask; known_[i].slot != 0; i = (i + 1) & mask) {
    const std::uint32_t slot = known_[i].slot;
    if (known_[i].hash != hash || slot == except || slot == kForgotten || skip(slot)) continue;
    if (GetStatus(token_, slot) != StatusLive) continue;
    if (ReadText(token_, slot, FieldPath) == path) return slot;
  }
  return 0;
}

bool ImportRun::SameRecord(std::uint32_t a, std::uint32_t b) {
  for (std::uint32_t field = 1; field <= kTuneFieldCount; ++field) {
    if (FieldTypeOf(token_, field) >= kTypeText4) {
      const std::string text = ReadText(token_, a, field);
      if (text != ReadText(token_, b, field)) return false;
    } else {
      const std::uint32_t number = ReadNumber(token_, a, field);
      if (number != ReadNumber(token_, b, field)) return false;
    }
  }
  return true;
}

ImportRun::Lookup ImportRun::Find(std::string_view path, std::uint32_t hash) {
  Lookup result = Lookup::kAbsent;
  brokenMatch_ = false;
  const std::size_t mask = known_.size() - 1;
  for (std::size_t i = hash & mask; known_[i].slot != 0; i = (i + 1) & mask) {
    if (known_[i].hash != hash || known_[i].slot == kForgotten) continue;
    const std::uint32_t slot = known_[i].slot;
    if (GetStatus(token_, slot) == StatusLive) {
      const bool same = ReadText(token_, slot, FieldPath) == path;
      // A broken record does not count as there, nor does it make the table stale.
      if (Broken(slot)) {
        brokenMatch_ = brokenMatch_ || same;
        continue;
      }
      if (same) return Lookup::kPresent;
    }
    result = Lookup::kStale;
  }
  return result;
}

bool ImportRun::Known(std::string_view path) {
  const std::uint32_t hash = PathHash(path);
  Lookup found = Find(path, hash);
  if (found == Lookup::kStale) {
    // The slot no longer holds the path, or another path shares its hash: read them again.
    ReadPaths();
    found = Find(path, hash);
  }
  return found == Lookup::kPresent;
}

AddResult ImportRun::AddTune(std::string_view path) {
  AddResult result = AddResult::kRefused;
  // A path must fit every path text of the program whole, or the record would name
  // another file; an empty one names none.
  if (Failed() || slotOneTaken_) {
    // Once a write failed the run adds nothing more; nor into a catalogue without its blank record.
  } else if (!path.empty() && path.size() <= kMaxEntry &&
             path.find('\0') == std::string_view::npos && !IsFolder(path)) {
    if (Known(path)) {
      result = AddResult::kPresent;
      ++counts_.present;
    } else {
      const std::uint32_t slot = BeginNewRecord(token_);
      // No slot without a failed write: every slot is taken.
      if (slot == 0 && StoreWriteError() == 0) ++counts_.noRoom;
      if (slot != 0) {
        // About thirty fields, gathered: the file gets the record in one write and only then
        // its live status.
        WriteText(token_, slot, FieldPath, path);
        Put(0, token_, slot, FieldStart);
        TagExtras extras;
        if (ReloadSongData(token_, std::string(path).c_str(), slot, &extras) == 0)
          ++counts_.unreadable;
        const std::uint32_t value = State().ImportValue.load(std::memory_order_relaxed);
        const std::uint32_t target = State().TargetValue.load(std::memory_order_relaxed);
        const bool rated = tagRatings_ && extras.rating >= 1 && extras.rating <= kUserCount;
        for (std::uint32_t u = 0; u < kUserCount; ++u) {
          // Another player's rating is the first user's: the other users keep the default.
          const std::uint32_t own =
              rated && u == 0
                  ? State().RatingValues[extras.rating - 1].load(std::memory_order_relaxed)
                  : value;
          Put(own, token_, slot, ValueFieldOf(u));
          Put(target, token_, slot, CurrentFieldOf(u));
        }
        if (EndRecordWrite(token_) != 0) {
          const std::uint32_t hash = PathHash(path);
          Remember(hash, slot);
          result = AddResult::kAdded;
          ++counts_.added;
          if (rated) ++counts_.ratedFromTags;
          if (gather_) gathered_.push_back(slot);
          // The broken record goes only once the whole one is in the file.
          if (brokenMatch_ && (!gather_ || WriteGatheredRecords(token_) != 0))
            DeleteBrokenOf(path, hash, slot);
        }
      }
    }
    // A lookup or a new record may have written gathered records too.
    NoteStoreError();
    if (gather_) SettleGathered();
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

bool ReadPlaylist(const char* path, CandidateSink& list) {
  return ReadPlaylistInto(path, {&list, nullptr});
}
bool ReadPlaylist(const char* path, ImportRun& run) {
  return ReadPlaylistInto(path, {nullptr, &run});
}
bool ScanDirectory(const char* folder, CandidateSink& list) {
  return ScanDirectoryInto(folder, {&list, nullptr});
}
bool ScanDirectory(const char* folder, ImportRun& run) {
  return ScanDirectoryInto(folder, {nullptr, &run});
}

bool ImportSource(ImportRun& run, ImportKind kind, const char* source) {
  bool ok = false;
  switch (kind) {
    case kImportPlaylist: ok = ReadPlaylist(source, run); break;
    case kImportDirectory: ok = ScanDirectory(source, run); break;
    case kImportFile: ok = source != nullptr && run.AddTune(source) != AddResult::kRefused; break;
  }
  return ok && !run.Failed();
}

}  // namespace vantro
