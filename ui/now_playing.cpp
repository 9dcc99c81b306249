/*
 * Turns what the main window's fields and the shared state hold into short display strings. The
 * caption and the time label both count a tune as playing only when Playing and EndPosition are
 * nonzero, and otherwise return an empty text.
 */
#include "ui/now_playing.h"

#include <cstdio>
#include <string_view>

#include "core/app_state.h"

namespace vantro {

namespace {

constexpr platform::ControlId kTitleField = 5342;
constexpr platform::ControlId kArtistField = 5340;
// What the tag reader gives for a text it did not find.
constexpr std::string_view kNoData = "No Data";

// Turns the tag reader's placeholder into an empty string, so the caller has one test for a
// missing text.
std::string TuneField(const platform::Window& w, platform::ControlId id) {
  std::string text = w.GetText(id);
  return text == kNoData ? std::string() : text;
}

}  // namespace

std::string NowPlayingCaption(const platform::Window& w) {
  const AppState& s = State();
  if (s.Playing == 0 || s.EndPosition == 0) return {};
  std::string title = TuneField(w, kTitleField);
  if (title.empty()) return {};
  const std::string artist = TuneField(w, kArtistField);
  if (!artist.empty()) title += " \u2013 " + artist;
  return title;
}

namespace {

// Part seconds are dropped: 65999 ms gives "1:05". From an hour on the minutes are padded too:
// 3725000 ms gives "1:02:05".
std::string Clock(std::uint32_t ms) {
  const std::uint32_t total = ms / 1000;
  const std::uint32_t h = total / 3600, m = total / 60 % 60, sec = total % 60;
  char buf[24];
  if (h > 0) {
    std::snprintf(buf, sizeof buf, "%u:%02u:%02u", h, m, sec);
  } else {
    std::snprintf(buf, sizeof buf, "%u:%02u", m, sec);
  }
  return buf;
}

}  // namespace

std::string TimeText(std::uint32_t elapsedMs, std::uint32_t totalMs) {
  // A position past the end is shown as the end: 205000 of 200000 ms reads "3:20 / 3:20".
  return Clock(elapsedMs < totalMs ? elapsedMs : totalMs) + " / " + Clock(totalMs);
}

std::string TimeLabelNow() {
  const AppState& s = State();
  if (s.Playing == 0 || s.EndPosition == 0) return {};
  return TimeText(s.LastPosition, s.EndPosition);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vantro
