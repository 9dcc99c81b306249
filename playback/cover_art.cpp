#include "playback/cover_art.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "catalogue/id3.h"
#include "catalogue/tags.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/status_line.h"
#include "platform/platform.h"
#include "selection/stages.h"
#include "ui/main_window_layout.h"

namespace vantro {

namespace {

constexpr std::uint32_t kNoFailure = 0, kOneFailure = 1, kGiveUp = 2;
constexpr std::uint64_t kMaxPictureFile = 256u << 20;
constexpr auto kBusyPoll = std::chrono::milliseconds(500);
constexpr char kNoMemory[] = "Not enough Memory for Cover Image";

// CoverImage: the file's bytes and the pixels the platform made of them. Built whole by the
// loader, then published; painting takes its own reference, so that freeing never pulls a
// picture from under a paint.
struct CoverImage {
  std::vector<std::uint8_t> bytes;
  platform::Image image;
  int width = 0, height = 0;  // from the bitmap's information header, or the decoded picture
};

std::mutex g_lock;  // guards g_cover only, held for a pointer copy
std::shared_ptr<const CoverImage> g_cover;
std::atomic<std::uint32_t> g_failures{kNoFailure};
std::atomic<std::uint32_t> g_failedLoads{0};

std::shared_ptr<const CoverImage> Held() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_cover;
}

void Publish(std::shared_ptr<const CoverImage> cover) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_cover = std::move(cover);
}

// A regular file that can be opened for reading ("found").
bool Opens(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return file;
}

enum class ReadResult { kOk, kFailed, kNoMemory };

ReadResult ReadWhole(const std::string& path, std::vector<std::uint8_t>& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ReadResult::kFailed;
  struct stat st {};
  ReadResult result = ReadResult::kFailed;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) <= kMaxPictureFile) {
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    try {
      out.assign(size, 0);
      std::size_t got = 0;
      while (got < size) {
        const ssize_t r = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(got));
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
      }
      // Fewer bytes than the file's size is a failed read.
      result = got == size ? ReadResult::kOk : ReadResult::kFailed;
    } catch (const std::bad_alloc&) {
      result = ReadResult::kNoMemory;
    }
  }
  ::close(fd);
  return result;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// The bitmap checks: "BM", and the size stored at offset 2 is the real size. Then the size from
// the information header (12 bytes: 16-bit width and height; otherwise 32-bit, a negative
// height being a top-down picture).
bool CheckBitmap(const std::vector<std::uint8_t>& b, CoverImage& c) {
  if (b.size() < 18 || b[0] != 'B' || b[1] != 'M') return false;
  if (Le32(b, 2) != b.size()) return false;
  const std::uint32_t header = Le32(b, 14);
  if (header == 12) {
    if (b.size() < 14 + 12) return false;
    c.width = b[18] | b[19] << 8;
    c.height = b[20] | b[21] << 8;
  } else {
    if (b.size() < 14 + 12) return false;
    c.width = static_cast<std::int32_t>(Le32(b, 18));
    const std::int32_t h = static_cast<std::int32_t>(Le32(b, 22));
    c.height = h == INT32_MIN ? 0 : (h < 0 ? -h : h);
  }
  return true;
}

bool EqualsFolded(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char ch = name[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    if (ch != lower[i]) return false;
  }
  return true;
}

// The picture of today's kind beside the tune, in the order of the names below; empty for none.
std::string ModernCoverIn(std::string_view folder) {
  static constexpr std::array<std::string_view, 9> kNames = {
      "cover.jpg",  "cover.jpeg", "cover.png",  "folder.jpg", "folder.jpeg",
      "folder.png", "front.jpg",  "front.jpeg", "front.png"};
  std::error_code ec;
  std::filesystem::directory_iterator it(std::string(folder.empty() ? "." : folder), ec);
  std::size_t best = kNames.size();
  std::string chosen;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (std::size_t i = 0; i < best; ++i) {
      if (EqualsFolded(name, kNames[i])) {
        const std::string full = std::string(folder) + name;
        if (Opens(full)) {
          best = i;
          chosen = full;
        }
        break;
      }
    }
  }
  return chosen;
}

void SetButton(bool shown, const char* caption) {
  platform::Window* w = platform::Current().MainWindow();
  if (w == nullptr) return;
  if (caption != nullptr) w->SetText(ids::kDiscButton, caption);
  w->ShowControl(ids::kDiscButton, shown);
}

void HideButton() { SetButton(false, nullptr); }

void Fail(bool noMemory) {
  AppState& s = State();
  HideButton();
  s.CoverShown = 0;
  FreeCover();
  const std::uint32_t loads = g_failedLoads.fetch_add(1) + 1;
  g_failures = loads >= kCoverLoadsPerTune ? kGiveUp : kOneFailure;
  if (noMemory) SetStatusMessage(kNoMemory);
}

void Finish() {
  AppState& s = State();
  ReleaseFlag(s.CoverBusy);
  ReleaseFlag(s.BusyFlag);
  if (platform::Window* w = platform::Current().MainWindow()) w->Invalidate(CoverRegion());
}

// Decodes the bytes into a picture ready to draw; false when the platform cannot.
bool Decode(CoverImage& c) {
  std::optional<platform::Image> img = platform::Current().DecodeImage(c.bytes);
  if (!img || img->width <= 0 || img->height <= 0) return false;
  if (c.width == 0 || c.height == 0) {
    c.width = img->width;
    c.height = img->height;
  }
  c.image = std::move(*img);
  return true;
}

}  // namespace

void LoadCover() {
  AppState& s = State();
  // 1, 2.
  if (!ClaimFlag(s.CoverBusy)) return;
  if (s.PriorityFlag != 0 || s.MediaKind > 15 || s.BusyFlag != 0) {
    ReleaseFlag(s.CoverBusy);
    return;
  }
  // 3.
  while (!ClaimFlag(s.BusyFlag)) std::this_thread::sleep_for(kBusyPoll);
  // A tune that started while the loader waited may be a video, or already have its picture.
  if (s.MediaKind > 15 || s.CoverShown != 0) {
    ReleaseFlag(s.CoverBusy);
    ReleaseFlag(s.BusyFlag);
    return;
  }
  // 4.
  RestartCycleKeepingPick();

  // 5 to 7. The tune's name is read under BusyFlag, which the tune start held when writing it.
  const std::string tune(s.CurrentName.data(), TextLen(s.CurrentName));
  const std::string folder(FolderOf(tune));
  std::string coverPath = folder + "Cover.bmp";
  std::string discPath = folder + "Disc.bmp";
  bool coverFound = false, discFound = false;
  std::string modern;
  bool tagPicture = false;
  if (s.CoverArt != 0) {
    coverFound = Opens(coverPath);
    discFound = Opens(discPath);
    if (!coverFound && !discFound) {
      modern = ModernCoverIn(folder);
      tagPicture = modern.empty();
    }
  }

  auto cover = std::make_shared<CoverImage>();
  bool bitmap = true;
  ReadResult read = ReadResult::kFailed;
  if (!modern.empty()) {
    bitmap = false;
    HideButton();
    read = ReadWhole(modern, cover->bytes);
  } else {
    std::optional<std::vector<std::uint8_t>> fromTag;
    if (tagPicture) fromTag = ReadTagPicture(tune.c_str());
    if (fromTag) {
      bitmap = false;
      HideButton();
      cover->bytes = std::move(*fromTag);
      read = ReadResult::kOk;
    } else {
      if (!coverFound && !discFound) {
        // 7. The program's own picture stands in.
        discPath = ProgramFile("Cover.bmp");
        discFound = Opens(discPath);
      }
      // 8.
      if (!coverFound && !discFound) {
        Fail(false);
        Finish();
        return;
      }
      // 9. The caption names the picture a click brings.
      std::string chosen;
      if (s.DiscArt == 0 && coverFound) {
        chosen = coverPath;
        SetButton(discFound, "Disc");
      } else {
        chosen = discPath;
        SetButton(coverFound, "Cover");
      }
      // 10.
      read = ReadWhole(chosen, cover->bytes);
    }
  }

  const bool ok =
      read == ReadResult::kOk && (!bitmap || CheckBitmap(cover->bytes, *cover)) && Decode(*cover);
  if (!ok) {
    // 11.
    Fail(read == ReadResult::kNoMemory);
    Finish();
    return;
  }
  // 12. Published whole before it may be drawn.
  g_failures = kNoFailure;
  g_failedLoads = 0;
  Publish(std::move(cover));
  s.CoverShown = 1;
  // 13.
  Finish();
}

void FreeCover() { Publish(nullptr); }

void DrawCover(platform::Painter& painter) {
  const AppState& s = State();
  if (s.FullMode == 0 || s.CoverShown != 1 || s.MediaKind >= 16) return;
  const std::shared_ptr<const CoverImage> cover = Held();
  if (!cover || cover->image.pixels.empty()) return;
  const layout::Metrics m = ScreenMetrics();
  const int side = m.H / 2;
  painter.DrawImage(cover->image, {m.W - side, 30, side, side});
}

void SwitchPicture() {
  AppState& s = State();
  s.DiscArt = s.DiscArt != 0 ? 0 : 1;
  s.CoverShown = 0;
  ResetCoverFailures();
}

std::uint32_t CoverFailures() { return g_failures.load(); }

void ResetCoverFailures() {
  g_failures = kNoFailure;
  g_failedLoads = 0;
}

bool CoverHeld() { return Held() != nullptr; }
int CoverWidth() {
  auto c = Held();
  return c ? c->width : 0;
}
int CoverHeight() {
  auto c = Held();
  return c ? c->height : 0;
}

}  // namespace vantro
