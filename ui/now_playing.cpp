#include "ui/now_playing.h"

#include <string_view>

#include "core/app_state.h"

namespace vantro {

namespace {

constexpr platform::ControlId kTitleField = 5342;
constexpr platform::ControlId kArtistField = 5340;
// What the tag reader gives for a text it did not find.
constexpr std::string_view kNoData = "No Data";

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

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vantro
