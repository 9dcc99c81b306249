/*
 * Walks a folder tree for media files and reads the entries of a playlist, both into memory and
 * both giving up when the caller's stop callback says so. ListMediaFiles keeps a stack of folders
 * still to read and hands each to ReadFolder, which sorts its entries into files and subfolders
 * and closes the directory before the next one is opened. Refused files are tallied in one
 * SkippedFiles across the whole walk, which SkippedSummary later turns into a line of text. A
 * stopped walk returns no partial list, though the tally keeps what it had counted.
 */
#include "catalogue/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "catalogue/playlist_parser.h"
#include "catalogue/tags.h"

namespace vantro {

namespace {

using FolderKey = std::pair<dev_t, ino_t>;

// Calling an empty std::function throws, so a caller that passed no callback counts as never
// stopping.
bool Asked(const std::function<bool()>& stop) { return stop && stop(); }

std::string Joined(const std::string& folder, const std::string& name) {
  std::string path = folder;
  // The root folder already ends in a slash: "/" and "music" give "/music", not "//music".
  if (path.empty() || path.back() != '/') path.push_back('/');
  path += name;
  return path;
}

struct FolderEntries {
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

// Reads one folder: its media files and (when wanted) its subfolders, each sorted. False when
// it cannot be read or the walk was stopped.
bool ReadFolder(const std::string& folder, bool wantFolders, const std::function<bool()>& stop,
                FolderEntries& out, SkippedFiles* skipped) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  // The descriptor belongs to dir and is closed with it, so it must not be closed separately.
  const int dirFd = ::dirfd(dir);
  std::size_t seen = 0;
  bool stopped = false;
  while (const dirent* e = ::readdir(dir)) {
    if ((++seen & 255) == 0 && Asked(stop)) {
      stopped = true;
      break;
    }
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    unsigned char type = e->d_type;
    // Some file systems report no type, and a link reports only that it is one. Flag 0 makes
    // fstatat follow the link, so a link to a file counts as a file and a dangling link is
    // dropped.
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(dirFd, name, &st, 0) != 0) continue;
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (type == DT_REG) {
      if (MediaTypeOf(name) != kMediaNone) {
        out.files.emplace_back(name);
      } else if (skipped != nullptr) {
        skipped->Count(name);
      }
    } else if (type == DT_DIR && wantFolders) {
      out.folders.emplace_back(name);
    }
  }
  ::closedir(dir);
  if (stopped) return false;
  // The system returns entries in no useful order; byte order makes imports repeatable.
  std::sort(out.files.begin(), out.files.end());
  std::sort(out.folders.begin(), out.folders.end());
  return true;
}

}  // namespace

namespace {

// Endings of media files the player can play once "All" is ticked.
constexpr std::string_view kMediaEndings[] = {
    ".mp3", ".wav",  ".mid", ".midi", ".rmi",  ".wma", ".asf", ".avi", ".mpg", ".mpeg",
    ".wmv", ".flac", ".ogg", ".oga",  ".opus", ".m4a", ".mp4", ".aac", ".ape", ".wv",
    ".aif", ".aiff", ".mka", ".mkv",  ".webm", ".mov", ".m4v", ".3gp", ".ac3", ".mp2",
};

}  // namespace

void SkippedFiles::Count(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".flac", is a hidden file without an ending.
  if (dot == std::string_view::npos || dot == 0) return;
  std::string ending(name.substr(dot));
  // tolower is undefined for negative values, which bytes above 127 would be where char is signed.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::find(std::begin(kMediaEndings), std::end(kMediaEndings), ending) ==
      std::end(kMediaEndings))
    return;
  ++byKind[ending];
  ++total;
}

std::string SkippedSummary(const SkippedFiles& skipped) {
  if (skipped.total == 0) return {};
  std::vector<std::pair<std::string, std::uint32_t>> kinds(skipped.byKind.begin(),
                                                           skipped.byKind.end());
  // The map hands the kinds over in alphabetical order and a stable sort keeps that for ties:
  // .flac 2, .ogg 3, .wma 2 becomes .ogg, .flac, .wma.
  std::stable_sort(kinds.begin(), kinds.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text =
      std::to_string(skipped.total) + (skipped.total == 1 ? " file" : " files") + " skipped: ";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i != 0) text += ", ";
    text += std::to_string(kinds[i].second) + " " + kinds[i].first;
  }
  return text + (skipped.total == 1 ? " \u2014 tick All to include it"
                                    : " \u2014 tick All to include them");
}

std::optional<std::vector<std::string>> ListMediaFiles(const std::string& folder, bool recurse,
                                                       const std::function<bool()>& stop,
                                                       SkippedFiles* skipped) {
  struct stat top;
  if (folder.empty() || ::stat(folder.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) {
    return std::nullopt;
  }
  std::vector<std::string> files;
  // Inode numbers are unique only within one device, hence the pair. The top folder is entered at
  // once, so a link back to it is not followed.
  std::set<FolderKey> visited{{top.st_dev, top.st_ino}};
  // Folders still to read, the next one last: a stack keeps deep trees off the call stack.
  std::vector<std::string> pending{folder};
  bool first = true;
  while (!pending.empty()) {
    if (Asked(stop)) return std::nullopt;
    std::string current = std::move(pending.back());
    pending.pop_back();
    FolderEntries entries;
    if (!ReadFolder(current, recurse, stop, entries, skipped)) {
      // ReadFolder returns false both for an unreadable folder and for a stop, so stop is asked
      // again to tell them apart; it must keep answering true once it has.
      if (first || Asked(stop)) return std::nullopt;
      continue;  // an unreadable subfolder is passed over
    }
    first = false;
    for (const std::string& name : entries.files) files.push_back(Joined(current, name));
    // Pushed in reverse because the stack pops its last item first: with a and b, b is pushed
    // before a, so a and everything below it is listed before b.
    for (auto it = entries.folders.rbegin(); it != entries.folders.rend(); ++it) {
      std::string sub = Joined(current, *it);
      struct stat st;
      if (::stat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      // Folders are marked when pushed, not when read, so none is pending twice. If a and b in one
      // folder lead to the same place, b is seen first here and a is dropped.
      if (!visited.insert({st.st_dev, st.st_ino}).second) continue;
      pending.push_back(std::move(sub));
    }
  }
  return files;
}

std::optional<std::vector<std::string>> ListPlaylistEntries(const char* path,
                                                            const std::function<bool()>& stop) {
  const int fd = OpenPlaylistFile(path);
  if (fd < 0) return std::nullopt;
  std::vector<std::string> entries;
  // One parser serves all chunks, so an entry cut by a chunk's end is completed by the next.
  PlaylistParser parser;
  const auto take = [&](std::string_view entry) {
    std::string line(entry);
    struct stat es;
    if (::stat(line.c_str(), &es) != 0 || S_ISREG(es.st_mode)) entries.push_back(std::move(line));
    return true;
  };
  const auto never = [] { return false; };
  bool stopped = false;
  char chunk[65536];
  for (;;) {
    if (Asked(stop)) {
      stopped = true;
      break;
    }
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A signal interrupted the read before any data came; the retry passes the stop check first.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    parser.Feed(chunk, static_cast<std::size_t>(got), take, never);
  }
  ::close(fd);
  if (stopped) return std::nullopt;
  return entries;
}

}  // namespace vantro
