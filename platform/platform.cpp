#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vantro::platform {

namespace {
std::atomic<Platform*> g_current{nullptr};
}

Platform& Current() {
  Platform* p = g_current.load(std::memory_order_acquire);
  if (p == nullptr) {
    std::fputs("vantro: no platform set\n", stderr);
    std::abort();
  }
  return *p;
}

void SetCurrent(Platform* platform) { g_current.store(platform, std::memory_order_release); }

namespace {
#if !defined(NDEBUG) || defined(VANTRO_CHECK_THREADS)
constexpr bool kChecksByDefault = true;
#else
constexpr bool kChecksByDefault = false;
#endif
std::atomic<bool> g_checkUiThread{kChecksByDefault};
}  // namespace

void SetUiThreadChecks(bool on) { g_checkUiThread.store(on, std::memory_order_relaxed); }

bool UiThreadChecks() { return g_checkUiThread.load(std::memory_order_relaxed); }

void AssertUiThread(const char* file, unsigned line, const char* function) {
  if (!UiThreadChecks()) return;
  Platform* p = g_current.load(std::memory_order_acquire);
  if (p == nullptr || p->IsUiThread()) return;
  std::fprintf(stderr, "vantro: %s:%u (%s) ran off the user-interface thread\n", file, line,
               function);
  std::abort();
}

namespace {
// a·b/c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  return static_cast<int>(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}
}  // namespace

Rect DialogUnitsToPixels(const Rect& r, int avgCharWidth, int lineHeight) {
  return Rect{MulDiv(r.x, avgCharWidth, 4), MulDiv(r.y, lineHeight, 8),
              MulDiv(r.w, avgCharWidth, 4), MulDiv(r.h, lineHeight, 8)};
}

int ClampWindowSize(int size) { return std::clamp(size, 1, kMaxWindowSize); }

namespace {
// p clamped to [start, start + extent - size], or start when the size does not fit; in 64 bits,
// where no 32-bit input can overflow.
int PlaceOnAxis(int p, int size, int start, int extent) {
  const long long lo = start;
  const long long hi =
      std::max(lo, static_cast<long long>(start) + std::max(0, extent) - ClampWindowSize(size));
  return static_cast<int>(std::clamp(static_cast<long long>(p), lo, hi));
}
}  // namespace

Point PlaceOnScreen(int x, int y, int w, int h, const Rect& area) {
  return Point{PlaceOnAxis(x, w, area.x, area.w), PlaceOnAxis(y, h, area.y, area.h)};
}

std::string CutTip(std::string_view tip) {
  if (tip.size() <= kTipMaxBytes) return std::string(tip);
  std::size_t cut = kTipMaxBytes;
  // A byte 10xxxxxx continues a character: cutting before it would split that character.
  while (cut > 0 && (static_cast<unsigned char>(tip[cut]) & 0xC0) == 0x80) --cut;
  return std::string(tip.substr(0, cut));
}

void MenuCopy::Assign(std::span<const MenuEntry> entries) {
  // Both vectors are rebuilt whole: a view into a string whose vector then grew would dangle.
  std::vector<std::string> texts;
  texts.reserve(entries.size());
  for (const MenuEntry& e : entries) texts.emplace_back(e.text);
  std::vector<MenuEntry> views(entries.begin(), entries.end());
  for (std::size_t i = 0; i < views.size(); ++i) views[i].text = texts[i];
  texts_ = std::move(texts);  // moving the vector keeps every string where it is
  entries_ = std::move(views);
}

int ParseControlNumber(std::string_view text) {
  long long v = 0;
  bool any = false;
  bool negative = false;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > 1000000000) break;
    any = true;
  }
  if (!any) return 0;
  return static_cast<int>(negative ? -v : v);
}

}  // namespace vantro::platform
