// The main window on the Qt platform, offscreen, on a 1280 x 800 screen: placement from the
// screen size, the fonts the widgets really show, views on real widgets, and the two sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "app/main_window_events.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_testing.h"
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
using platform::Rect;
namespace qt = platform::qt_testing;

platform::Platform* g_platform = nullptr;

// The program's handler for creation, commands and sizes; closing saves no settings here.
class WindowEvents : public platform::WindowEvents {
 public:
  void OnCreate(platform::Window& w) override { MainWindowEventsInstance().OnCreate(w); }
  void OnCommand(platform::Window& w, ControlId id, std::uint32_t code) override {
    MainWindowEventsInstance().OnCommand(w, id, code);
  }
  void OnSize(platform::Window& w, platform::SizeEvent e) override {
    MainWindowEventsInstance().OnSize(w, e);
  }
};

bool Inside(const Rect& r, const platform::Size& area) {
  return r.x >= 0 && r.y >= 0 && r.x + r.w <= area.w && r.y + r.h <= area.h;
}

class QtMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    ResetSelectionState();
    SetFirstRunDefaults(State());
    State().FullMode = 0;
    State().SourceMode = kModeDataBase;
  }
  void TearDown() override {
    if (window_ != nullptr) window_->Destroy();
    qt::ProcessEvents(20);
  }

  platform::Window& Open() {
    platform::MainWindowSpec desc;
    desc.className = "Vantro";
    desc.title = "Vantro";
    desc.x = 0;
    desc.y = 0;
    desc.width = 122;
    desc.height = 55;
    desc.events = &events_;
    window_ = g_platform->CreateMainWindow(desc);
    EXPECT_NE(window_, nullptr);
    window_->Show(platform::ShowCommand::Normal);
    qt::ProcessEvents(50);
    return *window_;
  }

  WindowEvents events_;
  platform::Window* window_ = nullptr;
};

// The widget's real place, over the one asked for; a combo's closed box keeps its own height, at
// most the open list's.
void ExpectPlaced(platform::Window& w, ControlId id, const Rect& want) {
  const auto real = qt::RealWidget(w, id);
  ASSERT_TRUE(real.has_value()) << id;
  const Rect& g = real->geometry;
  if (id == ids::kUserCombo || id == ids::kAltModeCombo || id == ids::kSourceModeCombo) {
    EXPECT_EQ((Rect{g.x, g.y, g.w, 0}), (Rect{want.x, want.y, want.w, 0})) << id;
    EXPECT_GT(g.h, 0) << id;
    EXPECT_LE(g.h, want.h) << id;
  } else {
    // Grown from its rectangle where its text needs more, never away from it.
    EXPECT_TRUE(g.x <= want.x && g.y <= want.y && g.x + g.w >= want.x + want.w &&
                g.y + g.h >= want.y + want.h)
        << id;
  }
}

TEST_F(QtMainWindowTest, PlacesTheControlsFromTheScreenSize) {
  ASSERT_EQ(g_platform->ScreenSize(), (platform::Size{1280, 800}));
  platform::Window& w = Open();
  // L5 = (640 - 155) / 2 = 242, Y = 424.
  struct {
    ControlId id;
    Rect rect;
  } const cases[] = {
      {ids::kQueueList, {0, 450, 1280, 330}},      {ids::kPositionSlider, {0, 400, 640, 20}},
      {ids::kUserCombo, {155, 424, 242, 300}},     {ids::kAltModeCombo, {397, 424, 242, 300}},
      {ids::kDiscButton, {820, 50, 55, 55}},       {ids::kSourcePathField, {640, 426, 640, 20}},
      {ids::kNowPlayingName, {3, 30, 620, 25}},    {5351, {340, 170, 240, 20}},
      {ids::kSourceModeCombo, {45, 424, 90, 180}}, {ids::kPlayStop, {3, 3, 55, 25}},
  };
  // The layout is made once from the screen: the same in the mini player and maximised.
  for (bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised" : "normal size");
    if (maximised) {
      w.Show(platform::ShowCommand::Maximize);
      ASSERT_TRUE(qt::ProcessUntil([&] { return w.IsMaximized(); }, 2000));
      qt::ProcessEvents(50);
    }
    for (const auto& c : cases) ExpectPlaced(w, c.id, c.rect);
  }
  auto disc = qt::RealWidget(w, ids::kDiscButton);
  ASSERT_TRUE(disc.has_value());
  EXPECT_FALSE(disc->visible);
  EXPECT_EQ(ScreenMetrics().W, 1280);
  EXPECT_EQ(ScreenMetrics().Y, 424);
}

// What the window says of a control's place is where its widget really is (combos: the open
// list's height is remembered, the closed box is shorter).
TEST_F(QtMainWindowTest, TheRememberedRectanglesAreTheWidgetsOwn) {
  platform::Window& w = Open();
  for (const auto& e : layout::kControls) {
    const auto real = qt::RealWidget(w, e.id);
    ASSERT_TRUE(real.has_value()) << e.id;
    const Rect stored = w.ControlRect(e.id);
    if (e.kind == platform::ControlKind::Combo) {
      EXPECT_EQ((Rect{real->geometry.x, real->geometry.y, real->geometry.w, 0}),
                (Rect{stored.x, stored.y, stored.w, 0}))
          << e.id;
      EXPECT_LE(real->geometry.h, stored.h) << e.id;
    } else {
      EXPECT_EQ(real->geometry, stored) << e.id;
    }
  }
}

TEST_F(QtMainWindowTest, EveryWidgetShowsTheDesktopsFace) {
  platform::Window& w = Open();
  int playHeight = 0;
  bool playSerif = true;
  ASSERT_TRUE(qt::ControlFont(w, ids::kPlayStop, &playHeight, &playSerif));
  EXPECT_FALSE(playSerif);
  // The name of the tune is larger; the four buttons that once had a serif face match "Play".
  struct {
    ControlId id;
    int height;
  } const cases[] = {{ids::kNowPlayingName, 25},
                     {5304, playHeight},
                     {5352, playHeight},
                     {5400, playHeight},
                     {5402, playHeight}};
  for (const auto& c : cases) {
    int height = 0;
    bool serif = true;
    ASSERT_TRUE(qt::ControlFont(w, c.id, &height, &serif)) << c.id;
    EXPECT_FALSE(serif) << c.id;
    EXPECT_EQ(height, c.height) << c.id;
  }
}

TEST_F(QtMainWindowTest, ViewsAndModesOnRealWidgets) {
  State().ViewMode = 2;
  State().AllTypes = 1;
  platform::Window& w = Open();
  w.Show(platform::ShowCommand::Maximize);
  qt::ProcessEvents(50);
  // Shared ids answer with the control made first.
  EXPECT_EQ(w.GetText(5347), "Note");
  EXPECT_EQ(w.GetText(ids::kOpenSource), "Open");
  // The posted refresh has run: the Filter view, with "All" ticked.
  EXPECT_TRUE(qt::ControlShownOnScreen(w, 5361));
  EXPECT_FALSE(qt::ControlShownOnScreen(w, 5342));
  EXPECT_FALSE(w.IsControlEnabled(5364));
  ASSERT_TRUE(qt::Click(w, 5361));
  ApplyViewAndMode(w);
  EXPECT_TRUE(w.IsControlEnabled(5364));

  ASSERT_TRUE(qt::ChooseItem(w, ids::kViewCombo, 5));
  State().ViewMode = 5;
  ApplyViewAndMode(w);
  EXPECT_TRUE(qt::ControlShownOnScreen(w, 5400));
  EXPECT_TRUE(qt::ControlShownOnScreen(w, 5402));
  EXPECT_FALSE(qt::ControlShownOnScreen(w, 5361));
  EXPECT_TRUE(qt::ControlShownOnScreen(w, ids::kQueueList));

  State().SourceMode = kModePlaylist;
  ApplyViewAndMode(w);
  EXPECT_FALSE(w.IsControlEnabled(ids::kUserCombo));
  EXPECT_FALSE(w.IsControlEnabled(ids::kDatabaseOptions));
  EXPECT_FALSE(qt::Click(w, ids::kDatabaseOptions));
}

bool InRange(ControlId id, ControlId first, ControlId end) { return id >= first && id < end; }

// Choosing each view in the combo, as the user does, shows exactly its range on the widgets.
TEST_F(QtMainWindowTest, ChoosingAViewShowsItsWidgetsOnly) {
  State().ViewMode = 0;
  platform::Window& w = Open();
  w.Show(platform::ShowCommand::Maximize);
  qt::ProcessEvents(50);
  const ControlId ranges[][2] = {{5340, 5360}, {5310, 5320}, {5360, 5380},
                                 {5380, 5395}, {5300, 5310}, {5400, 5410}};
  for (int view : {5, 2, 0, 4, 1, 3}) {
    ASSERT_TRUE(qt::ChooseItem(w, ids::kViewCombo, view));
    qt::ProcessEvents(20);
    EXPECT_EQ(State().ViewMode, static_cast<std::uint32_t>(view));
    for (const auto& e : layout::kControls) {
      const auto real = qt::RealWidget(w, e.id);
      ASSERT_TRUE(real.has_value()) << e.id;
      const bool shown =
          e.id != ids::kDiscButton &&
          (!InRange(e.id, 5300, 5410) || InRange(e.id, ranges[view][0], ranges[view][1]));
      EXPECT_EQ(real->visible, shown) << "view " << view << " id " << e.id;
    }
  }
}

TEST_F(QtMainWindowTest, TheNormalSizeIsAMiniPlayerAndMaximisingShowsTheLayout) {
  platform::Window& w = Open();
  const platform::Size small = w.ClientSize();
  EXPECT_LE(small.w, 122);
  EXPECT_LE(small.h, 55);
  // Of all the controls, only Play and Skip fit whole into the small window.
  auto real = [&](ControlId id) {
    const auto r = qt::RealWidget(w, id);
    EXPECT_TRUE(r.has_value()) << id;
    return r ? r->geometry : Rect{};
  };
  for (ControlId id : {ids::kPlayStop, ids::kSkip}) EXPECT_TRUE(Inside(real(id), small));
  for (const auto& e : layout::kControls) {
    if (e.id == ids::kPlayStop || e.id == ids::kSkip) continue;
    EXPECT_FALSE(Inside(real(e.id), small)) << e.id;
  }

  w.Show(platform::ShowCommand::Maximize);
  qt::ProcessUntil([&] { return w.IsMaximized(); }, 2000);
  ASSERT_TRUE(w.IsMaximized());
  qt::ProcessEvents(50);
  const platform::Size full = w.ClientSize();
  EXPECT_GT(full.w, 1200);
  EXPECT_GT(full.h, 700);
  EXPECT_TRUE(qt::ControlShownOnScreen(w, ids::kQueueList));
  EXPECT_TRUE(qt::ControlShownOnScreen(w, ids::kSourcePathField));

  w.Show(platform::ShowCommand::Restore);
  qt::ProcessUntil([&] { return !w.IsMaximized(); }, 2000);
  qt::ProcessEvents(50);
  EXPECT_FALSE(w.IsMaximized());
  EXPECT_EQ(w.ClientSize(), small);
}

}  // namespace
}  // namespace vantro

// The offscreen platform reads its screens from a file named in the platform argument; without
// one its screen is 800 x 800.
int main(int argc, char** argv) {
  const std::string config = "/tmp/vantro-ui-qt-screen-" + std::to_string(::getpid()) + ".json";
  {
    std::ofstream out(config);
    out << R"({"screens":[{"name":"main","x":0,"y":0,"width":1280,"height":800,)"
        << R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
  }
  const std::string qpa = "offscreen:configfile=" + config;
  setenv("QT_QPA_PLATFORM", qpa.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  vantro::g_platform = platform.get();
  int code = RUN_ALL_TESTS();
  vantro::platform::SetCurrent(nullptr);
  vantro::g_platform = nullptr;
  platform.reset();
  std::remove(config.c_str());
  return code;
}
