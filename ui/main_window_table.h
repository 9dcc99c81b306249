// The main window's controls as data: one row per control, in creation order, walked by
// BuildMainWindow. Positions are formulas of the screen size so that the same table lays out any
// screen; the views, check-box settings, combo contents and tooltips sit beside it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/ids.h"
#include "platform/platform.h"

namespace vantro::layout {

// The layout quantities, all integer divisions of the screen's width W and height H.
struct Metrics {
  int W = 0, H = 0;
  int L1 = 0, L2 = 0, L3 = 0, L4 = 0, L5 = 0, Y = 0;
};

constexpr Metrics ComputeMetrics(int w, int h) noexcept {
  Metrics m;
  m.W = w;
  m.H = h;
  m.L1 = w / 2 - 20;
  m.L2 = w / 2 - 40;
  m.L3 = w / 2 - 80;
  m.L4 = m.L3 / 2 - 40;
  m.L5 = (w / 2 - 155) / 2;
  m.Y = h / 2 + 24;
  return m;
}

// One coordinate: a named quantity of the screen plus a constant.
enum class Term : std::uint8_t {
  kZero,
  kW,
  kHalfW,
  kHalfH,
  kL1,
  kL2,
  kL3,
  kL4,
  kL5,
  kY,
  kHalfL2,       // L2 / 2
  kWMinusHalfH,  // W - H / 2
  kHMinusY,      // H - Y
};

struct Coord {
  Term term = Term::kZero;
  int offset = 0;
};

constexpr Coord N(int value) { return {Term::kZero, value}; }
constexpr Coord T(Term term, int offset = 0) { return {term, offset}; }

struct RectExpr {
  Coord x, y, w, h;
};

constexpr int TermValue(Term term, const Metrics& m) noexcept {
  switch (term) {
    case Term::kZero: return 0;
    case Term::kW: return m.W;
    case Term::kHalfW: return m.W / 2;
    case Term::kHalfH: return m.H / 2;
    case Term::kL1: return m.L1;
    case Term::kL2: return m.L2;
    case Term::kL3: return m.L3;
    case Term::kL4: return m.L4;
    case Term::kL5: return m.L5;
    case Term::kY: return m.Y;
    case Term::kHalfL2: return m.L2 / 2;
    case Term::kWMinusHalfH: return m.W - m.H / 2;
    case Term::kHMinusY: return m.H - m.Y;
  }
  return 0;
}

constexpr int Resolve(const Coord& c, const Metrics& m) noexcept {
  return TermValue(c.term, m) + c.offset;
}

// A screen too small for the layout would give negative sizes; those become empty controls.
constexpr platform::Rect Resolve(const RectExpr& r, const Metrics& m) noexcept {
  int w = Resolve(r.w, m);
  int h = Resolve(r.h, m);
  return {Resolve(r.x, m), Resolve(r.y, m), w < 0 ? 0 : w, h < 0 ? 0 : h};
}

// The view a control belongs to (the views share the left half; kAll is outside them).
enum class View : std::uint8_t { kAll, kTune, kFile, kFilter, kMisc, kSystem, kHelp };

// The id range each view shows, by view index (ViewMode, the selection of combo 7000).
struct ViewRange {
  View view;
  platform::ControlId first;  // first <= id < end
  platform::ControlId end;
};

inline constexpr std::array<ViewRange, 6> kViews{{
    {View::kTune, 5340, 5360},
    {View::kFile, 5310, 5320},
    {View::kFilter, 5360, 5380},
    {View::kMisc, 5380, 5395},
    {View::kSystem, 5300, 5310},
    {View::kHelp, 5400, 5410},
}};

// Every control with an id in this range belongs to one view and is hidden by a view change.
inline constexpr platform::ControlId kViewIdsFirst = 5300;
inline constexpr platform::ControlId kViewIdsEnd = 5410;

// The setting a control shows: a check box's tick, a combo's selected index, a field's text.
enum class Setting : std::uint8_t {
  kNone,
  kFirstItem,  // a combo whose first item is selected
  kViewMode,
  kDatabaseFunction,
  kOffensiveLimit,
  kMinRate,
  kSourceMode,
  kSourcePath,
  // Type boxes: set together once the last of them exists.
  kAllTypes,
  kTypeMp3,
  kTypeAvi,
  kTypeWav,
  kTypeMpg,
  kTypeMid,
  kTypeWma,
  kTypeAsf,
  kTypeWmv,
  // Misc boxes: set together once the last of them exists.
  kTrayMode,
  kSavePos,
  kOnTop,
  kFullMode,
  kAutoPlay,
  kCoverArt,
  kMinimiseOnPlay,
  kFullMovie,
  kHistoryOn,
  kDirToId,
  kNoArtistRepeat,
};

constexpr bool IsTypeBoxSetting(Setting s) {
  return s >= Setting::kAllTypes && s <= Setting::kTypeWmv;
}
constexpr bool IsMiscBoxSetting(Setting s) {
  return s >= Setting::kTrayMode && s <= Setting::kNoArtistRepeat;
}

// What the builder does right after creating a row's control, beyond its items and selection.
enum class After : std::uint8_t {
  kNothing,
  kLargeFont,      // the desktop's face at height 25
  kSetTypeBoxes,   // tick the type boxes from their settings
  kSetMiscBoxes,   // tick the Misc boxes from their settings
  kFillUserLists,  // the user and Alt mode combos from the settings
  kQueueColumns,   // the PlayQueue's five columns
  kTrackbarRange,  // 0 to 100
};

struct ControlEntry {
  platform::ControlId id;
  platform::ControlKind kind;
  std::string_view text;
  RectExpr rect;
  View view;
  Setting setting = Setting::kNone;
  std::span<const std::string_view> items = {};
  After after = After::kNothing;
  std::uint32_t extraStyle = platform::kStyleNone;
};

inline constexpr std::array<std::string_view, 3> kImportSources{"Playlist", "Directory", "File"};
inline constexpr std::array<std::string_view, 6> kViewNames{"Tune", "File",   "Filter",
                                                            "Misc", "System", "Help"};
inline constexpr std::array<std::string_view, 7> kDatabaseFunctions{
    "Save DB as Playlist",  "Remove duplicates", "Copy Ratings",   "UpScore Songs",
    "Remove Missing files", "Reload Song Data",  "ReDefault Songs"};
inline constexpr std::array<std::string_view, 4> kOffensiveLevels{"Clean", "Muddy", "Dirty",
                                                                  "Really Dirty"};
inline constexpr std::array<std::string_view, 11> kRatingNumbers{"0", "1", "2", "3", "4", "5",
                                                                 "6", "7", "8", "9", "10"};
inline constexpr std::array<std::string_view, 3> kSourceModes{"Playlist", "Directory", "DataBase"};

inline constexpr std::array<std::string_view, 5> kQueueColumnTitles{"Title", "Artist", "Album",
                                                                    "FileName", "Type"};

// The ids of the controls that lie in no view but other code reaches by id.
inline constexpr platform::ControlId kModeLabel = 5347;  // shares the "Note" label's id
inline constexpr platform::ControlId kImportStart = 5211;
inline constexpr platform::ControlId kFunctionsCombo = 5305;
inline constexpr platform::ControlId kOffensiveCombo = 5373;
inline constexpr platform::ControlId kMinRateCombo = 5376;
inline constexpr platform::ControlId kAllBox = 5361;
inline constexpr platform::ControlId kAdvanced = 5304;
inline constexpr platform::ControlId kGo = 5306;
inline constexpr platform::ControlId kDetails = 5352;
inline constexpr platform::ControlId kHelpButton = 5400;
inline constexpr platform::ControlId kAboutButton = 5402;
// The single-type boxes 5362 to 5369, which "All" overrides.
inline constexpr platform::ControlId kFirstTypeBox = 5362;
inline constexpr platform::ControlId kLastTypeBox = 5369;

namespace rows {
using K = platform::ControlKind;
using enum Term;
using enum View;
using enum Setting;
using enum After;

// Creation order matters: lookups by a shared id find the earlier control, and the boxes are
// ticked at the moments the After column gives.
inline constexpr ControlEntry kControls[] = {
    {1000, K::Button, "Play", {N(3), N(3), N(55), N(25)}, kAll},
    {1004, K::Button, "Skip", {N(59), N(3), N(55), N(25)}, kAll},
    {5200, K::Button, "Restart", {N(120), N(3), N(55), N(25)}, kAll},
    {5201, K::Button, "Back", {N(180), N(3), N(55), N(25)}, kAll},
    {5205, K::Button, "Rating", {N(240), N(3), N(55), N(25)}, kAll},
    {5223, K::Button, "Open", {N(300), N(3), N(55), N(25)}, kAll},
    {2013, K::Button, "Options", {N(360), N(3), N(55), N(25)}, kAll},
    {5209, K::Label, "Import", {N(480), N(5), N(45), N(20)}, kAll},
    {5213, K::Combo, "", {N(525), N(3), N(90), N(180)}, kAll, kFirstItem, kImportSources},
    {5211, K::Button, "...", {N(620), N(3), N(18), N(23)}, kAll},
    {7001, K::Label, "View Mode", {N(8), N(83), N(80), N(20)}, kAll},
    {7000, K::Combo, "", {N(100), N(80), N(110), N(180)}, kAll, kViewMode, kViewNames},
    {5203, K::Field, "", {N(3), N(30), T(kL1), N(25)}, kAll, kNone, {}, kLargeFont},
    {5360, K::Group, "FileTypes", {N(8), N(110), T(kL1), N(70)}, kFilter},
    {5301, K::Field, "", {N(8), N(110), T(kL2), N(20)}, kSystem},
    {5300, K::Field, "", {N(8), N(130), T(kL2), N(20)}, kSystem},
    {5303, K::Field, "", {N(8), N(150), T(kL2), N(20)}, kSystem},
    {5304, K::Button, "Advanced", {N(242), N(209), N(70), N(17)}, kSystem},
    {5302, K::Group, "Functions", {N(6), N(170), N(230), N(55)}, kSystem},
    {5305,
     K::Combo,
     "",
     {N(10), N(190), N(190), N(180)},
     kSystem,
     kDatabaseFunction,
     kDatabaseFunctions},
    {5306, K::Button, "Go!", {N(200), N(190), N(30), N(24)}, kSystem},
    {5352, K::Button, "Details", {N(242), N(209), N(70), N(17)}, kTune},
    {5313, K::Field, "", {N(8), N(110), T(kL2), N(20)}, kFile},
    {5310, K::Label, "Ecdr", {N(8), N(130), N(40), N(20)}, kFile},
    {5311, K::Label, "Type", {N(8), N(150), N(40), N(20)}, kFile},
    {5316, K::Label, "Start", {N(8), N(170), N(40), N(20)}, kFile},
    {5361, K::Check, "All", {N(14), N(130), N(48), N(20)}, kFilter, kAllTypes},
    {5363, K::Check, "mp3", {N(62), N(130), N(48), N(20)}, kFilter, kTypeMp3},
    {5364, K::Check, "mpg", {N(110), N(130), N(48), N(20)}, kFilter, kTypeMpg},
    {5365, K::Check, "wav", {N(158), N(130), N(48), N(20)}, kFilter, kTypeWav},
    {5362, K::Check, "avi", {N(206), N(130), N(48), N(20)}, kFilter, kTypeAvi},
    {5366, K::Check, "mid", {N(254), N(130), N(48), N(20)}, kFilter, kTypeMid},
    {5367, K::Check, "wma", {N(62), N(150), N(48), N(20)}, kFilter, kTypeWma},
    {5369, K::Check, "asf", {N(110), N(150), N(48), N(20)}, kFilter, kTypeAsf},
    {5368, K::Check, "wmv", {N(158), N(150), N(48), N(20)}, kFilter, kTypeWmv, {}, kSetTypeBoxes},
    {5374, K::Label, "Offensive", {N(10), N(205), N(70), N(20)}, kFilter},
    {5373,
     K::Combo,
     "",
     {N(81), N(202), N(110), N(180)},
     kFilter,
     kOffensiveLimit,
     kOffensiveLevels},
    {5377, K::Label, "Min Rate", {N(195), N(205), N(70), N(20)}, kFilter},
    {5376, K::Combo, "", {N(260), N(202), N(40), N(210)}, kFilter, kMinRate, kRatingNumbers},
    {5385, K::Check, "Full Movie", {N(10), N(130), N(100), N(20)}, kMisc, kFullMovie},
    {5381, K::Check, "Cover Art", {N(115), N(130), N(100), N(20)}, kMisc, kCoverArt},
    {5382, K::Check, "On Top", {N(220), N(130), N(85), N(20)}, kMisc, kOnTop},
    {5383, K::Check, "Minimise", {N(10), N(150), N(100), N(20)}, kMisc, kMinimiseOnPlay},
    {5384, K::Check, "Auto Play", {N(115), N(150), N(100), N(20)}, kMisc, kAutoPlay},
    {5380, K::Check, "Tray", {N(220), N(150), N(85), N(20)}, kMisc, kTrayMode},
    {5386, K::Check, "Full Mode", {N(10), N(170), N(100), N(20)}, kMisc, kFullMode},
    {5387, K::Check, "Save Pos", {N(115), N(170), N(100), N(20)}, kMisc, kSavePos},
    {5388, K::Check, "History", {N(220), N(170), N(100), N(20)}, kMisc, kHistoryOn},
    {5389, K::Check, "Dir -> ID", {N(10), N(190), N(100), N(20)}, kMisc, kDirToId},
    {5390,
     K::Check,
     "No Art Rep",
     {N(115), N(190), N(100), N(20)},
     kMisc,
     kNoArtistRepeat,
     {},
     kSetMiscBoxes},
    {5343, K::Label, "Title", {N(8), N(110), N(40), N(20)}, kTune},
    {5345, K::Label, "Artist", {N(8), N(130), N(40), N(20)}, kTune},
    {5346, K::Label, "Album", {N(8), N(150), N(40), N(20)}, kTune},
    {5348, K::Label, "Cont", {N(8), N(170), N(40), N(20)}, kTune},
    {5349, K::Label, "Year", {T(kHalfL2), N(170), N(40), N(20)}, kTune},
    {5347, K::Label, "Note", {N(8), N(190), N(40), N(20)}, kTune},
    {5342, K::Field, "", {N(55), N(110), T(kL3), N(20)}, kTune},
    {5340, K::Field, "", {N(55), N(130), T(kL3), N(20)}, kTune},
    {5341, K::Field, "", {N(55), N(150), T(kL3), N(20)}, kTune},
    {5344, K::Field, "", {N(55), N(190), T(kL3), N(18)}, kTune},
    {5314, K::Field, "", {N(55), N(130), T(kL3), N(20)}, kFile},
    {5315, K::Field, "", {N(55), N(150), T(kL3), N(20)}, kFile},
    {5318, K::Field, "", {N(55), N(170), T(kL3), N(20)}, kFile},
    {5400, K::Button, "Help", {N(240), N(200), N(70), N(20)}, kHelp},
    {5402, K::Button, "About", {N(80), N(200), N(70), N(20)}, kHelp},
    {5350, K::Field, "", {N(55), N(170), T(kL4), N(20)}, kTune},
    {5351, K::Field, "", {T(kHalfL2, 40), N(170), T(kL4), N(20)}, kTune},
    {5202,
     K::Button,
     "Disc",
     {T(kWMinusHalfH, -60), N(50), N(55), N(55)},
     kAll,
     kNone,
     {},
     kNothing,
     platform::kHidden},
    {5210, K::Trackbar, "", {N(0), T(kHalfH), T(kHalfW), N(20)}, kAll, kNone, {}, kTrackbarRange},
    // Carries the "Note" label's id, so lookups by 5347 find "Note" and this caption is never
    // hidden by a view change.
    {kModeLabel, K::Label, "Mode", {N(3), T(kY, 2), N(40), N(20)}, kAll},
    {5224, K::Field, "", {T(kHalfW), T(kY, 2), T(kHalfW), N(20)}, kAll, kSourcePath},
    {5222, K::Combo, "", {N(45), T(kY), N(90), N(180)}, kAll, kSourceMode, kSourceModes},
    // A second "Open": same id, so it sends the same command and the tooltip stays with the
    // first.
    {5223, K::Button, "...", {N(135), T(kY), N(18), N(23)}, kAll},
    {5221, K::Combo, "", {N(155), T(kY), T(kL5), N(300)}, kAll},
    {5000, K::Combo, "", {T(kL5, 155), T(kY), T(kL5), N(300)}, kAll, kNone, {}, kFillUserLists},
    {ids::kQueueList,
     K::ListView,
     "",
     {N(0), T(kY, 26), T(kW), T(kHMinusY, -46)},
     kAll,
     kNone,
     {},
     kQueueColumns},
    // Right of the slider's end, left of the cover, above the mode row.
    {ids::kTimeLabel, K::Label, "", {T(kHalfW, 5), T(kHalfH), N(110), N(20)}, kAll},
};
}  // namespace rows

using rows::kControls;

// The tooltips added at creation, in this order.
struct TooltipEntry {
  platform::ControlId id;
  std::string_view text;
};

inline constexpr std::string_view kAboutTooltip = "Vantro version 1.01";

inline constexpr std::array<TooltipEntry, 40> kTooltips{{
    {5382, "Make Vantro the Top-Most window"},
    {5386, "Makes the Vantro window take up the full screen"},
    {5380, "Minimise to the System Tray instead of the task-bar"},
    {5387, "Save the window position"},
    {5388, "Remember the last 100 tunes and avoid repeats"},
    {5389,
     "Attempt to use the Directory names to extract Artist and Album details when the data is "
     "not in the file"},
    {5390,
     "Remember the last twenty Artists played and prevent multiple tunes from the same Artist "
     "being played"},
    {5381,
     "Displays in the upper right corner any Cover.bmp or Disc.bmp found in the same folder as "
     "the media file"},
    {5385, "Presents any video in full screen"},
    {5383, "Minimise Vantro when it starts playing"},
    {5384, "Play Vantro on program start"},
    {5352, "Show database entry on current file"},
    {5373, "Enables naughty songs to be avoided (spanked)"},
    {5376, "Lowest tune rating that will be selected"},
    {5361, "Play all supported media files"},
    {5363, "Play MP3 audio files"},
    {5364, "Play MPEG video files"},
    {5365, "Play Wave audio files"},
    {5366, "Play MIDI audio files"},
    {5367, "Play Windows Media Audio files"},
    {5369, "Play ASF files"},
    {5362, "Play AVI video files"},
    {5368, "Play Windows Media Video files"},
    {5304, "Edit database defaults. Caution is recomended!"},
    {5305, "Database function select"},
    {5306, "Execute selected function"},
    {5400, "Quick Help file access"},
    {1000, "Start/Stop Vantro"},
    {1004, "Skip to the next tune on the list"},
    {5200, "Go back to the start of the current tune"},
    {5201, "Play the last song again (sam)"},
    {5205, "Rate the song for the selected user"},
    {5223, "Select the input Database / playlist / directory"},
    {5211, "Import tunes into the database"},
    {2013, "Change the User names and Alt modes"},
    {5213, "Import source select"},
    {5222, "Vantro playmode"},
    {5221, "Current User"},
    {5000, "Current Alt Mode"},
    {5402, kAboutTooltip},
}};

// Enabled only in DataBase mode with the single-user Alt mode.
inline constexpr std::array<platform::ControlId, 2> kSingleUserControls{ids::kUserCombo,
                                                                        ids::kRatingButton};
// Enabled only in DataBase mode.
inline constexpr std::array<platform::ControlId, 8> kDataBaseControls{
    ids::kAltModeCombo, kOffensiveCombo, kMinRateCombo, kDetails,
    kAdvanced,          kFunctionsCombo, kGo,           ids::kDatabaseOptions};

// The buttons that once had a font of their own: they take the desktop's, as every control does.
inline constexpr std::array<platform::ControlId, 4> kSmallFontButtons{kAdvanced, kDetails,
                                                                      kHelpButton, kAboutButton};
inline constexpr platform::FontSpec kLargeFont{false, 25};  // the desktop's face, larger
inline constexpr platform::FontSpec kSmallFont{};

}  // namespace vantro::layout
