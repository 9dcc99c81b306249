/*
 * Keeps the program's settings in one fixed-layout file and decides in which folder that file
 * lives. Start-up finds the folder, stores it in the shared state and then loads; SettingsPath and
 * ProgramFile read the folder back from that state, so they depend on the load having begun.
 * Loading goes from raw bytes through a magic check to the decoder, and saving runs the encoder
 * and hands the finished image to ReplaceFile. Encoder and decoder walk the same offset table and
 * constants, which keeps the two directions in step. When no file can be loaded, a greeting is
 * shown and the defaults are filled in.
 */
#include "core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/ids.h"
#include "core/program_hooks.h"
#include "core/replace_file.h"

namespace vantro {

namespace {

// One stored field: its record offset and where it lives in the record.
struct WordField {
  // Counted from the start of the record, so the byte in the file lies 8 further on, after the
  // magic.
  std::size_t offset;
  Word SettingsRecord::*word;
};

// Both directions loop over this table, so a single word added here is saved, loaded and zeroed
// with no other change. An offset already in use must not move, or existing files would be read
// wrongly. The last word ends at 2378; the rest of the record is written as zero.
constexpr WordField kWordFields[] = {
    {0, &SettingsRecord::CoverArt},         {4, &SettingsRecord::SourceMode},
    {8, &SettingsRecord::PrepareCount},     {12, &SettingsRecord::AllTypes},
    {16, &SettingsRecord::FullMode},        {20, &SettingsRecord::OnTop},
    {24, &SettingsRecord::FullMovie},       {28, &SettingsRecord::TrayMode},
    {632, &SettingsRecord::DiscArt},        {636, &SettingsRecord::DatabaseFunction},
    {640, &SettingsRecord::SavePos},        {644, &SettingsRecord::WindowLeft},
    {648, &SettingsRecord::WindowTop},      {652, &SettingsRecord::CurrentUser},
    {656, &SettingsRecord::AltMode},        {660, &SettingsRecord::AutoPlay},
    {664, &SettingsRecord::MinimiseOnPlay}, {668, &SettingsRecord::Reserved668},
    {724, &SettingsRecord::ViewMode},       {728, &SettingsRecord::OffensiveLimit},
    {2354, &SettingsRecord::TargetValue},   {2358, &SettingsRecord::ImportValue},
    {2362, &SettingsRecord::HistoryOn},     {2366, &SettingsRecord::DirToId},
    {2370, &SettingsRecord::MinRate},       {2374, &SettingsRecord::NoArtistRepeat},
};

// Starts of the runs that the word table leaves out. Each run must end before the next field
// begins: ten rating words from 2314 take 40 bytes and end at 2354, where TargetValue starts.
constexpr std::size_t kSourcePathOffset = 32;
constexpr std::size_t kTypeFlagsOffset = 672;
constexpr std::size_t kColumnWidthsOffset = 732;
constexpr std::size_t kUserNamesOffset = 764;
constexpr std::size_t kAltNamesOffset = 1264;
constexpr std::size_t kUserPatternsOffset = 1814;
constexpr std::size_t kRatingValuesOffset = 2314;

// Shifting out single bytes fixes the order whatever the host's own, and lets a word sit at an
// unaligned offset such as 2354. The value 1000 (0x3E8) is stored as E8 03 00 00.
void PutWord(std::uint8_t* out, std::size_t offset, std::uint32_t v) noexcept {
  out[offset] = static_cast<std::uint8_t>(v);
  out[offset + 1] = static_cast<std::uint8_t>(v >> 8);
  out[offset + 2] = static_cast<std::uint8_t>(v >> 16);
  out[offset + 3] = static_cast<std::uint8_t>(v >> 24);
}

// The array's size N is also the field's width in the file, so resizing a text in the record
// changes the file's layout.
template <std::size_t N>
void PutText(std::uint8_t* out, std::size_t offset, const std::array<char, N>& t) noexcept {
  std::memcpy(out + offset, t.data(), N);
  out[offset + N - 1] = 0;  // a text always ends inside its field
}

// Decoding works on a zero-padded full-size copy, so a short file leaves the missing fields zero
// and a field cut by the end keeps exactly its bytes present.
std::uint32_t GetWord(const std::uint8_t* in, std::size_t offset) noexcept {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<std::uint32_t>(in[offset]) | static_cast<std::uint32_t>(in[offset + 1]) << 8 |
         static_cast<std::uint32_t>(in[offset + 2]) << 16 |
         static_cast<std::uint32_t>(in[offset + 3]) << 24;
}

template <std::size_t N>
void GetText(const std::uint8_t* in, std::size_t offset, std::array<char, N>& t) noexcept {
  std::memcpy(t.data(), in + offset, N);
  t[N - 1] = '\0';  // a field without a terminator must not run into its neighbour
}

// Texts lie back to back with a stride of N bytes, so entry i starts at offset + i * N.
template <std::size_t N, std::size_t M>
void PutTexts(std::uint8_t* out, std::size_t offset,
              const std::array<std::array<char, N>, M>& ts) noexcept {
  for (std::size_t i = 0; i < M; ++i) PutText(out, offset + i * N, ts[i]);
}

template <std::size_t N, std::size_t M>
void GetTexts(const std::uint8_t* in, std::size_t offset,
              std::array<std::array<char, N>, M>& ts) noexcept {
  for (std::size_t i = 0; i < M; ++i) GetText(in, offset + i * N, ts[i]);
}

template <std::size_t M>
void PutWords(std::uint8_t* out, std::size_t offset, const std::array<Word, M>& ws) noexcept {
  for (std::size_t i = 0; i < M; ++i) PutWord(out, offset + 4 * i, ws[i].load());
}

template <std::size_t M>
void GetWords(const std::uint8_t* in, std::size_t offset, std::array<Word, M>& ws) noexcept {
  for (std::size_t i = 0; i < M; ++i) ws[i].store(GetWord(in, offset + 4 * i));
}

// Fills buf until want bytes are in or the file ends. Reaching the end early still counts as
// success, and got then tells how much of buf is valid.
bool ReadAll(int fd, std::uint8_t* buf, std::size_t want, std::size_t& got) noexcept {
  got = 0;
  while (got < want) {
    ssize_t n = ::read(fd, buf + got, want - got);
    if (n < 0) {
      // A signal arrived before any byte was read; nothing is lost by asking again.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool DirectoryWritable(const std::string& dir) { return ::access(dir.c_str(), W_OK) == 0; }

// Holder shared by the setter and LoadSettings. Being a local static, it is built on first use,
// whatever the order in which other globals are set up.
std::function<void()>& FirstRunGreeting() {
  static std::function<void()> greet;
  return greet;
}

}  // namespace

// Has an effect only when called before LoadSettings, which looks for the greeting during the
// load.
void SetFirstRunGreeting(std::function<void()> greet) { FirstRunGreeting() = std::move(greet); }

void EncodeSettingsRecord(const SettingsRecord& r, std::uint8_t* out) noexcept {
  // Clears the gaps between fields and the tail first, so no stale bytes from the caller's buffer
  // reach the file.
  std::memset(out, 0, kSettingsRecordSize);
  for (const WordField& f : kWordFields) PutWord(out, f.offset, (r.*f.word).load());
  PutText(out, kSourcePathOffset, r.SourcePath);
  PutWords(out, kTypeFlagsOffset, r.TypeFlags);
  PutWords(out, kColumnWidthsOffset, r.ColumnWidths);
  PutTexts(out, kUserNamesOffset, r.UserNames);
  PutTexts(out, kAltNamesOffset, r.AltNames);
  PutTexts(out, kUserPatternsOffset, r.UserPatterns);
  PutWords(out, kRatingValuesOffset, r.RatingValues);
}

// Overwrites every stored field, whatever the size. With size 10, the words at 0 and 4 are
// complete, PrepareCount gets its two low bytes, and all later fields become zero.
void DecodeSettingsRecord(const std::uint8_t* bytes, std::size_t size, SettingsRecord& r) noexcept {
  std::vector<std::uint8_t> in(kSettingsRecordSize, 0);
  if (size > kSettingsRecordSize) size = kSettingsRecordSize;
  // With size 0 the copy is skipped, so bytes is not touched at all.
  if (size > 0) std::memcpy(in.data(), bytes, size);
  const std::uint8_t* p = in.data();
  for (const WordField& f : kWordFields) (r.*f.word).store(GetWord(p, f.offset));
  GetText(p, kSourcePathOffset, r.SourcePath);
  GetWords(p, kTypeFlagsOffset, r.TypeFlags);
  GetWords(p, kColumnWidthsOffset, r.ColumnWidths);
  GetTexts(p, kUserNamesOffset, r.UserNames);
  GetTexts(p, kAltNamesOffset, r.AltNames);
  GetTexts(p, kUserPatternsOffset, r.UserPatterns);
  GetWords(p, kRatingValuesOffset, r.RatingValues);
}

void SetDefaultRatingValues(SettingsRecord& r) noexcept {
  // One separate bit for each user; the shift limits kUserCount to 32.
  for (std::size_t i = 0; i < kUserCount; ++i) r.RatingValues[i].store(1u << i);
  r.TargetValue.store(1000);
}

void SetFirstRunDefaults(SettingsRecord& r) noexcept {
  // Start from all zero, as the record of a first run holds nothing else.
  std::uint8_t zero[kSettingsRecordSize] = {};
  // Going through the decoder zeroes exactly the stored fields, so ProgramDir, set just before by
  // LoadSettings, survives.
  DecodeSettingsRecord(zero, sizeof zero, r);
  r.CoverArt = 1;
  r.SourceMode = kModePlaylist;
  r.PrepareCount = 200;
  r.FullMode = 1;
  r.TrayMode = 1;
  r.SavePos = 1;
  r.Reserved668 = 1;
  for (Word& t : r.TypeFlags) t = 1;
  // "All" takes only media files, so it is safe to start with: libraries of FLAC, Ogg, Opus and
  // M4A import at once.
  r.AllTypes = 1;
  // Wide enough for a path and a type to be read: narrower, they showed only their first letters.
  constexpr std::uint32_t kWidths[kColumnCount] = {150, 150, 200, 320, 60};
  for (std::size_t i = 0; i < kColumnCount; ++i) r.ColumnWidths[i] = kWidths[i];
  for (std::size_t i = 0; i < kUserCount; ++i) {
    SetText(r.UserNames[i], ("User " + std::to_string(i + 1)).c_str());
  }
  SetText(r.AltNames[0], "Single");
  // Gives "Alt 1" to "Alt 9"; an entry after these would keep the empty text from the zeroed
  // record.
  for (std::size_t i = 1; i < 10; ++i) SetText(r.AltNames[i], ("Alt " + std::to_string(i)).c_str());
  constexpr const char* kPatterns[9] = {"12",  "122", "112", "123", "456",
                                        "446", "129", "666", "252"};
  for (std::size_t i = 0; i < 9; ++i) SetText(r.UserPatterns[i], kPatterns[i]);
  // Must follow the zeroing above, which cleared these values too.
  SetDefaultRatingValues(r);
  r.ImportValue = 32;
  r.DirToId = 1;
}

// Decodes only once the magic has matched, which is what keeps record untouched on failure.
bool LoadSettingsFile(const std::string& path, SettingsRecord& record) noexcept {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint8_t buf[kSettingsFileSize];
  std::size_t got = 0;
  bool ok = ReadAll(fd, buf, sizeof buf, got);
  ::close(fd);
  // The length is tested before the comparison because bytes of buf past got were never set.
  if (!ok || got < 8 || std::memcmp(buf, kSettingsMagic, 8) != 0) return false;
  // A file holding just the magic passes size 0 here, giving an all-zero record that still counts
  // as loaded, not as a first run.
  DecodeSettingsRecord(buf + 8, got - 8, record);
  return true;
}

// The image is always full size, so saving after loading a shorter file brings that file to its
// full length.
bool WriteSettingsFile(const std::string& path, const SettingsRecord& record) noexcept {
  std::uint8_t buf[kSettingsFileSize];
  std::memcpy(buf, kSettingsMagic, 8);
  EncodeSettingsRecord(record, buf + 8);

  return ReplaceFile(path, buf, sizeof buf);
}

namespace {

// The directory of the running executable with its trailing '/', empty when it cannot be told.
std::string ExecutableDir() {
  char buf[4096];
  // readlink adds no terminator, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string dir(buf, static_cast<std::size_t>(n));
  // Keeps the slash: "/usr/bin/vantro" becomes "/usr/bin/". Without a slash, npos + 1 wraps to 0
  // and the whole text is erased.
  dir.erase(dir.find_last_of('/') + 1);
  return dir;
}

// stat follows symbolic links, so a link to a directory counts as one.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// mkdir -p: every missing directory of path, private to the user, as configuration is.
void MakeDirectories(const std::string& path) {
  // Starts at 1 to skip the root slash, then makes each longer prefix in turn, parents first.
  // Results are ignored because mkdir also fails for folders that already exist, whose mode stays
  // as it was.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
  }
}

}  // namespace

std::string InstalledDataDir(const std::string& exeDir) {
  // An empty folder would turn the path below into one relative to the working directory.
  if (exeDir.empty()) return {};
  std::string dir = exeDir + "../share/vantro/";
  return IsDirectory(dir) ? dir : std::string();
}

bool IsInstalledProgram(const std::string& exeDir) {
  // <prefix>/bin/vantro beside <prefix>/share/vantro/: a program the package manager or
  // `cmake --install` put there, whose folder is no place for one user's settings.
  const std::size_t n = exeDir.size();
  // The length test keeps n - 5 from wrapping below zero. The leading slash is part of the match,
  // so "/opt/sbin/" does not pass.
  const bool inBin = n >= 5 && exeDir.compare(n - 5, 5, "/bin/") == 0;
  return inBin && !InstalledDataDir(exeDir).empty();
}

// Takes all its findings as arguments and touches neither disk nor environment, so the result
// depends on them alone.
std::string ChooseProgramDir(const std::string& exeDir, bool writable, bool installed,
                             const char* xdgConfigHome, const char* home) {
  if (!exeDir.empty() && writable && !installed) return exeDir;
  std::string config;
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    config = xdgConfigHome;
  } else if (home != nullptr && home[0] == '/') {
    config = std::string(home) + "/.config";
  } else {
    return exeDir.empty() ? "./" : exeDir;
  }
  while (config.size() > 1 && config.back() == '/') config.pop_back();
  // Trailing slashes are gone by now, so "/cfg//" gives "/cfg/vantro/".
  return config + "/vantro/";
}

std::string FindProgramDir() {
  const std::string exe = ExecutableDir();
  std::string dir =
      ChooseProgramDir(exe, !exe.empty() && DirectoryWritable(exe), IsInstalledProgram(exe),
                       std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  // Only a folder other than the executable's own may need making; this has to happen before the
  // first save.
  if (dir != exe) MakeDirectories(dir);
  return dir;
}

std::string FindProgramFile(const std::string& programDir, const std::string& exeDir,
                            const char* name) {
  std::string own = programDir + name;
  if (IsFile(own)) return own;
  if (!exeDir.empty() && IsFile(exeDir + name)) return exeDir + name;
  const std::string data = InstalledDataDir(exeDir);
  if (!data.empty() && IsFile(data + name)) return data + name;
  // The caller gets a path even when the file exists nowhere, so opening it can still fail.
  return own;
}

std::string ProgramFile(const char* name) {
  return FindProgramFile(State().ProgramDir.data(), ExecutableDir(), name);
}

std::string SettingsPath() { return std::string(State().ProgramDir.data()) + kSettingsFileName; }

void LoadSettings(const std::string& programDir) {
  AppState& s = State();
  // Must come before SettingsPath, which builds its result from ProgramDir.
  SetText(s.ProgramDir, programDir.c_str());
  // A file with the wrong magic or one that cannot be read is handled like a missing one:
  // greeting, then defaults.
  if (LoadSettingsFile(SettingsPath(), s)) return;
  if (FirstRunGreeting()) {
    FirstRunGreeting()();
  } else {
    std::string text(kWelcomeLines[0]);
    for (int i = 1; i < 4; ++i) (text += '\n') += kWelcomeLines[i];
    ShowPlainMessage(text, "Vantro 1.01");
  }
  SetFirstRunDefaults(s);
  SetDefaultRatingValues(s);
}

std::uint32_t ClampSavedEdge(std::int32_t edge, std::uint32_t stored) noexcept {
  // A negative edge turns into a huge unsigned value and fails the test below: -8 becomes
  // 4294967288, so a stored 120 is kept, while a stored 6000 gives 0.
  auto e = static_cast<std::uint32_t>(edge);
  if (e < 5000) return e;
  return stored <= 5000 ? stored : 0;
}

void SaveSettings() {
  // A failed save loses this run's changes but never the file already on disk.
  WriteSettingsFile(SettingsPath(), State());
}

}  // namespace vantro
