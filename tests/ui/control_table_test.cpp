// A second, separately written copy of the main window's control table, kept in the form the
// layout is designed in (rectangles as formulas of the screen), checked against the window the
// program really builds. A slip in the program's own table (an id, a text, a swapped term, a
// control in the wrong view) shows here as a mismatch.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window_events.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/headless/headless_platform.h"
#include "selection/selection_state.h"
#include "ui/main_window_layout.h"

namespace vantro::platform {
// Failures name the rectangle, not its bytes.
static void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
}  // namespace vantro::platform

namespace vantro {
namespace {

using platform::ControlId;
using platform::ControlKind;
using platform::Rect;
using platform::headless::Control;
using platform::headless::HeadlessPlatform;
using platform::headless::HeadlessWindow;

constexpr ControlKind kButton = ControlKind::Button;
constexpr ControlKind kCheck = ControlKind::Check;
constexpr ControlKind kGroup = ControlKind::Group;
constexpr ControlKind kLabel = ControlKind::Label;
constexpr ControlKind kField = ControlKind::Field;
constexpr ControlKind kCombo = ControlKind::Combo;
constexpr ControlKind kTrackbar = ControlKind::Trackbar;
constexpr ControlKind kList = ControlKind::ListView;

// The "Mode" label shares the id of the "Note" label; the queue list's id is the program's own.
constexpr ControlId kModeLabel = 5347;

// One control of the hand-written table. Rows are compared with the window by position, not by id,
// because the ids 5223 and 5347 each stand on two rows.
struct Row {
  ControlId id;
  ControlKind kind;
  std::string_view text;
  // Evaluated by RectOf() for the screen under test, so one row serves each size the suite runs
  // with.
  std::string_view rect;  // "x, y, w, h", each a formula of W, H, L1-L5 and Y
  std::string_view view;  // "all" or a view's name
};

// Creation order. The source path field's text is the source path (checked apart).
const Row kRows[] = {
    {1000, kButton, "Play", "3, 3, 55, 25", "all"},
    {1004, kButton, "Skip", "59, 3, 55, 25", "all"},
    {5200, kButton, "Restart", "120, 3, 55, 25", "all"},
    {5201, kButton, "Back", "180, 3, 55, 25", "all"},
    {5205, kButton, "Rating", "240, 3, 55, 25", "all"},
    {5223, kButton, "Open", "300, 3, 55, 25", "all"},
    {2013, kButton, "Options", "360, 3, 55, 25", "all"},
    {5209, kLabel, "Import", "480, 5, 45, 20", "all"},
    {5213, kCombo, "", "525, 3, 90, 180", "all"},
    {5211, kButton, "...", "620, 3, 18, 23", "all"},
    {7001, kLabel, "View Mode", "8, 83, 80, 20", "all"},
    {7000, kCombo, "", "100, 80, 110, 180", "all"},
    {5203, kField, "", "3, 30, L1, 25", "all"},
    {5360, kGroup, "FileTypes", "8, 110, L1, 70", "Filter"},
    {5301, kField, "", "8, 110, L2, 20", "System"},
    {5300, kField, "", "8, 130, L2, 20", "System"},
    {5303, kField, "", "8, 150, L2, 20", "System"},
    {5304, kButton, "Advanced", "242, 209, 70, 17", "System"},
    {5302, kGroup, "Functions", "6, 170, 230, 55", "System"},
    {5305, kCombo, "", "10, 190, 190, 180", "System"},
    {5306, kButton, "Go!", "200, 190, 30, 24", "System"},
    {5352, kButton, "Details", "242, 209, 70, 17", "Tune"},
    {5313, kField, "", "8, 110, L2, 20", "File"},
    {5310, kLabel, "Ecdr", "8, 130, 40, 20", "File"},
    {5311, kLabel, "Type", "8, 150, 40, 20", "File"},
    {5316, kLabel, "Start", "8, 170, 40, 20", "File"},
    {5361, kCheck, "All", "14, 130, 48, 20", "Filter"},
    {5363, kCheck, "mp3", "62, 130, 48, 20", "Filter"},
    {5364, kCheck, "mpg", "110, 130, 48, 20", "Filter"},
    {5365, kCheck, "wav", "158, 130, 48, 20", "Filter"},
    {5362, kCheck, "avi", "206, 130, 48, 20", "Filter"},
    {5366, kCheck, "mid", "254, 130, 48, 20", "Filter"},
    {5367, kCheck, "wma", "62, 150, 48, 20", "Filter"},
    {5369, kCheck, "asf", "110, 150, 48, 20", "Filter"},
    {5368, kCheck, "wmv", "158, 150, 48, 20", "Filter"},
    {5374, kLabel, "Offensive", "10, 205, 70, 20", "Filter"},
    {5373, kCombo, "", "81, 202, 110, 180", "Filter"},
    {5377, kLabel, "Min Rate", "195, 205, 70, 20", "Filter"},
    {5376, kCombo, "", "260, 202, 40, 210", "Filter"},
    {5385, kCheck, "Full Movie", "10, 130, 100, 20", "Misc"},
    {5381, kCheck, "Cover Art", "115, 130, 100, 20", "Misc"},
    {5382, kCheck, "On Top", "220, 130, 85, 20", "Misc"},
    {5383, kCheck, "Minimise", "10, 150, 100, 20", "Misc"},
    {5384, kCheck, "Auto Play", "115, 150, 100, 20", "Misc"},
    {5380, kCheck, "Tray", "220, 150, 85, 20", "Misc"},
    {5386, kCheck, "Full Mode", "10, 170, 100, 20", "Misc"},
    {5387, kCheck, "Save Pos", "115, 170, 100, 20", "Misc"},
    {5388, kCheck, "History", "220, 170, 100, 20", "Misc"},
    {5389, kCheck, "Dir -> ID", "10, 190, 100, 20", "Misc"},
    {5390, kCheck, "No Art Rep", "115, 190, 100, 20", "Misc"},
    {5343, kLabel, "Title", "8, 110, 40, 20", "Tune"},
    {5345, kLabel, "Artist", "8, 130, 40, 20", "Tune"},
    {5346, kLabel, "Album", "8, 150, 40, 20", "Tune"},
    {5348, kLabel, "Cont", "8, 170, 40, 20", "Tune"},
    {5349, kLabel, "Year", "L2/2, 170, 40, 20", "Tune"},
    {5347, kLabel, "Note", "8, 190, 40, 20", "Tune"},
    {5342, kField, "", "55, 110, L3, 20", "Tune"},
    {5340, kField, "", "55, 130, L3, 20", "Tune"},
    {5341, kField, "", "55, 150, L3, 20", "Tune"},
    {5344, kField, "", "55, 190, L3, 18", "Tune"},
    {5314, kField, "", "55, 130, L3, 20", "File"},
    {5315, kField, "", "55, 150, L3, 20", "File"},
    {5318, kField, "", "55, 170, L3, 20", "File"},
    {5400, kButton, "Help", "240, 200, 70, 20", "Help"},
    {5402, kButton, "About", "80, 200, 70, 20", "Help"},
    {5350, kField, "", "55, 170, L4, 20", "Tune"},
    {5351, kField, "", "L2/2 + 40, 170, L4, 20", "Tune"},
    {5202, kButton, "Disc", "W − H/2 − 60, 50, 55, 55", "all"},
    {5210, kTrackbar, "", "0, H/2, W/2, 20", "all"},
    {kModeLabel, kLabel, "Mode", "3, Y + 2, 40, 20", "all"},
    {5224, kField, "", "W/2, Y + 2, W/2, 20", "all"},
    {5222, kCombo, "", "45, Y, 90, 180", "all"},
    {5223, kButton, "...", "135, Y, 18, 23", "all"},
    {5221, kCombo, "", "155, Y, L5, 300", "all"},
    {5000, kCombo, "", "155 + L5, Y, L5, 300", "all"},
    {ids::kQueueList, kList, "", "0, Y + 26, W, H − (Y + 26) − 20", "all"},
    {ids::kTimeLabel, kLabel, "", "W/2 + 5, H/2, 110, 20", "all"},
};

// The index is the ViewMode value: 0 is Tune, 4 is System, 5 is Help. The spellings must match the
// view column of kRows exactly, or a row would be expected hidden in every view.
const std::string_view kViewNames[] = {"Tune", "File", "Filter", "Misc", "System", "Help"};

// Integer formulas over the screen's quantities: numbers, names, + - / and parentheses, with
// the typographic minus accepted as well as the plain one. Division binds tighter and truncates.
class Formula {
 public:
  // The text is kept as a view, so the caller's characters must outlive the object. RectOf() uses
  // up each Formula within one expression.
  Formula(std::string_view text, int w, int h) : s_(text) {
    // L4 builds on L3, so L3 is worked out first. On a 1025 by 701 screen W/2 is 512, L3 is 432,
    // L4 is 432/2 - 40 = 176, L5 is (512 - 155)/2 = 178 with the half dropped, and Y is 350 + 24 =
    // 374.
    const int l3 = w / 2 - 80;
    names_ = {{"W", w},
              {"H", h},
              {"L1", w / 2 - 20},
              {"L2", w / 2 - 40},
              {"L3", l3},
              {"L4", l3 / 2 - 40},
              {"L5", (w / 2 - 155) / 2},
              {"Y", h / 2 + 24}};
  }

  // Evaluates the whole text; a malformed formula fails the test that wrote it.
  int Value() {
    const int v = Sum();
    Skip();
    // Sum() stops at the first character it cannot use, so leftover text such as a second number
    // or a stray comma is reported here instead of being ignored.
    if (pos_ != s_.size()) ADD_FAILURE() << "bad formula: " << s_;
    return v;
  }

 private:
  void Skip() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  // Skips blanks, then consumes the token if the text goes on with it. On a miss nothing but
  // blanks is passed over, so callers can try one token after another. The match is by bytes and
  // steps by the token's size, which lets a minus of several bytes work like the plain one.
  bool Take(std::string_view token) {
    Skip();
    // The position stays within the text, as substr() needs: past the end it would throw, while
    // exactly at the end it gives an empty view that matches none of the tokens.
    if (s_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  // Adds and subtracts from left to right. With H = 800 and Y = 424, "H − (Y + 26) − 20" goes 800
  // - 450 = 350, then 330; grouping from the right would give 370.
  int Sum() {
    int v = Quotient();
    for (;;) {
      if (Take("+")) {
        v += Quotient();
      } else if (Take("-") || Take("\u2212")) {
        v -= Quotient();
      } else {
        return v;
      }
    }
  }
  // Each division drops its remainder before anything is added: at W = 1025, "W/2 + 5" is 512 + 5
  // = 517.
  int Quotient() {
    int v = Atom();
    while (Take("/")) {
      const int d = Atom();
      // Integer division by zero is undefined in C++, so it is turned into a test failure and a
      // value of 0.
      if (d == 0) {
        ADD_FAILURE() << "division by zero in " << s_;
        return 0;
      }
      v /= d;
    }
    return v;
  }
  // Reads a parenthesised sum, an unsigned number or a name. No sign is accepted here, so a
  // formula cannot open with a minus: "-5" ends as an unknown term.
  int Atom() {
    Skip();
    if (Take("(")) {
      const int v = Sum();
      if (!Take(")")) ADD_FAILURE() << "unclosed parenthesis in " << s_;
      return v;
    }
    if (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      int v = 0;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
        v = v * 10 + (s_[pos_++] - '0');
      return v;
    }
    // Longest name first, so that "L1" is not read as a lone "L".
    for (std::size_t len = 2; len >= 1; --len) {
      // Near the end of the text substr() returns fewer characters than asked, and the size check
      // then moves on to the shorter length. For "W/2" the pair "W/" matches no name, then "W"
      // does.
      const std::string_view name = s_.substr(pos_, len);
      if (name.size() != len) continue;
      for (const auto& [n, value] : names_)
        if (n == name) {
          pos_ += len;
          return value;
        }
    }
    ADD_FAILURE() << "unknown term at " << pos_ << " in " << s_;
    // Jumping to the end stops the loops in the callers and keeps Value() from reporting the same
    // bad term again as leftover text.
    pos_ = s_.size();
    return 0;
  }

  struct Name {
    std::string_view name;
    int value;
  };
  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<Name> names_;
};

// Cuts the text at its first three commas and evaluates the four parts. A fifth part stays in the
// last piece, where its comma fails as a bad formula. When a part is missing, the numbers not yet
// read stay 0.
Rect RectOf(std::string_view text, int w, int h) {
  int v[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',');
    const std::string_view part = i < 3 ? text.substr(0, comma) : text;
    if (i < 3 && comma == std::string_view::npos) {
      ADD_FAILURE() << "rectangle needs four parts: " << text;
      break;
    }
    v[i] = Formula(part, w, h).Value();
    if (i < 3) text.remove_prefix(comma + 1);
  }
  return Rect{v[0], v[1], v[2], v[3]};
}

// The parameter is the screen size; each test gets a freshly built window for each size.
class ControlTableTest : public ::testing::TestWithParam<platform::Size> {
 protected:
  // The settings and the screen size have to be in place before CreateMainWindow(), because the
  // controls take their texts and rectangles from them while the window is being created.
  void SetUp() override {
    ResetAppState();
    ResetSelectionState();
    SetFirstRunDefaults(State());
    State().FullMode = 0;
    State().SourceMode = kModeDataBase;
    SetText(State().SourcePath, "/music/tunes.tdx");
    platform_.SetScreenSize(GetParam());
    platform::SetCurrent(&platform_);
    platform::MainWindowSpec desc;
    desc.className = "Vantro";
    desc.title = "Vantro";
    // The window is far smaller than the layout. Rectangles follow the screen, not the window,
    // which is why the test hands GetParam() to RectOf().
    desc.width = 122;
    desc.height = 55;
    desc.events = &MainWindowEventsInstance();
    platform_.CreateMainWindow(desc);
    window_ = platform_.Main();
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use window_
    // without checking it.
    ASSERT_NE(window_, nullptr);
  }
  // The current platform points at a member of the fixture, so it is cleared before that member is
  // destroyed.
  void TearDown() override { platform::SetCurrent(nullptr); }

  HeadlessPlatform platform_;
  HeadlessWindow* window_ = nullptr;
};

TEST_P(ControlTableTest, TheWindowIsBuiltAsTheTableReads) {
  const auto& made = window_->Controls();
  // The loop indexes kRows by the window's count, so a different count has to end the test here.
  ASSERT_EQ(made.size(), std::size(kRows));
  for (std::size_t i = 0; i < made.size(); ++i) {
    const Row& r = kRows[i];
    SCOPED_TRACE(testing::Message() << "row " << i << " id " << r.id << " " << r.text);
    EXPECT_EQ(made[i].id, r.id);
    EXPECT_EQ(made[i].kind, r.kind);
    EXPECT_EQ(made[i].text, r.id == ids::kSourcePathField ? "/music/tunes.tdx" : r.text);
    EXPECT_EQ(made[i].rect, RectOf(r.rect, GetParam().w, GetParam().h)) << r.rect;
  }
}

TEST_P(ControlTableTest, EachViewShowsTheRowsTheTableGivesIt) {
  // Lets the commands posted during creation run before the loop starts switching views by hand.
  window_->Show(platform::ShowCommand::Normal);
  platform_.Pump();
  for (std::size_t v = 0; v < std::size(kViewNames); ++v) {
    State().ViewMode = static_cast<std::uint32_t>(v);
    // Carries the new ViewMode over to the visibility of the controls.
    ApplyViewAndMode(*window_);
    const auto& made = window_->Controls();
    ASSERT_EQ(made.size(), std::size(kRows));
    for (std::size_t i = 0; i < made.size(); ++i) {
      const Row& r = kRows[i];
      // "Disc" stays as the cover loader leaves it: hidden until there is a cover.
      const bool shown = r.id != ids::kDiscButton && (r.view == "all" || r.view == kViewNames[v]);
      // Rows of the other views are checked too, so a control left over from the previous view
      // fails just as a missing one does. "Mode" and the second "..." must stay visible
      // throughout, although they share their ids with other rows.
      EXPECT_EQ(made[i].visible, shown)
          << "view " << kViewNames[v] << ", row " << i << " id " << r.id << " " << r.text;
    }
  }
}

// Odd sizes catch formulas that agree with the table only where halves divide evenly.
INSTANTIATE_TEST_SUITE_P(Screens, ControlTableTest,
                         ::testing::Values(platform::Size{1280, 800}, platform::Size{1025, 701},
                                           platform::Size{1921, 1081}));

}  // namespace
}  // namespace vantro
