// The main window on the Qt platform, offscreen, on a 1280 x 800 screen: placement from the
// screen size, the fonts the widgets really show, views on real widgets, and the two sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_testing.h"
#include "selection/selection_state.h"
#include "ui/main_window_events.h"
#include "ui/main_window_layout.h"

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
  };
  for (const auto& c : cases) EXPECT_EQ(w.ControlRect(c.id), c.rect) << c.id;
  EXPECT_EQ(ScreenMetrics().W, 1280);
  EXPECT_EQ(ScreenMetrics().Y, 424);
}

TEST_F(QtMainWindowTest, TheWidgetsShowTheSerifFonts) {
  platform::Window& w = Open();
  struct {
    ControlId id;
    int height;
    bool serif;
  } const cases[] = {{ids::kNowPlayingName, 25, true}, {5304, 15, true}, {5352, 15, true},
                     {5400, 15, true},                 {5402, 15, true}, {ids::kPlayStop, 0, false}};
  for (const auto& c : cases) {
    int height = 0;
    bool serif = false;
    ASSERT_TRUE(qt::ControlFont(w, c.id, &height, &serif)) << c.id;
    EXPECT_EQ(serif, c.serif) << c.id;
    if (c.height != 0) {
      EXPECT_EQ(height, c.height) << c.id;
    }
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

TEST_F(QtMainWindowTest, TheNormalSizeIsAMiniPlayerAndMaximisingShowsTheLayout) {
  platform::Window& w = Open();
  const platform::Size small = w.ClientSize();
  EXPECT_LE(small.w, 122);
  EXPECT_LE(small.h, 55);
  // Of all the controls, only Play and Skip fit whole into the small window.
  for (ControlId id : {ids::kPlayStop, ids::kSkip}) EXPECT_TRUE(Inside(w.ControlRect(id), small));
  for (const auto& e : layout::kControls) {
    if (e.id == ids::kPlayStop || e.id == ids::kSkip) continue;
    EXPECT_FALSE(Inside(w.ControlRect(e.id), small)) << e.id;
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
  const std::string config =
      "/tmp/vantro-ui-qt-screen-" + std::to_string(::getpid()) + ".json";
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
