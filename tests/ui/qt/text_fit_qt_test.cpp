// Every text of every window and dialog shows whole on the Qt platform, offscreen, with the
// desktop's font at a small and a large size: each control is walked, and one whose widget is too
// small for its text, or that runs past its window, fails the test with its id and text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window_events.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_testing.h"
#include "selection/selection_state.h"
#include "store/store.h"
#include "tests/support/catalogue_maker.h"
#include "ui/database_options.h"
#include "ui/internals.h"
#include "ui/message_dialog.h"
#include "ui/tune_info.h"

namespace vantro {
namespace {

namespace qt = platform::qt_testing;

// Opens the real windows on the Qt platform and compares the list of texts that do not fit with an
// empty one, once per desktop font size. The fixture builds a mini main window over a scratch
// program directory, with window events forwarded to the application's own handler, and tears both
// down after each test. The main window is measured directly, in mini and then maximized. Dialogs
// go through CheckDialog, which measures them from a delayed callback because opening one blocks
// until it closes. main puts the Qt platform in place before any test runs.
class MainEvents : public platform::WindowEvents {
 public:
  void OnCreate(platform::Window& w) override { MainWindowEventsInstance().OnCreate(w); }
  void OnCommand(platform::Window& w, platform::ControlId id, std::uint32_t code) override {
    MainWindowEventsInstance().OnCommand(w, id, code);
  }
  void OnSize(platform::Window& w, platform::SizeEvent e) override {
    MainWindowEventsInstance().OnSize(w, e);
  }
};

// An empty list gives an empty string, so comparing with "" passes exactly when nothing is unfit,
// and a failure prints each entry on its own line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += "\n  " + l;
  return all;
}

class TextFit : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The font size is set before any window exists, so the main window and the dialogs are all
    // built with it.
    qt::SetDesktopFontSize(GetParam());
    ResetAppState();
    ResetSelectionState();
    SetFirstRunDefaults(State());
    State().FullMode = 0;
    State().SourceMode = kModeDataBase;
    // The process id keeps test programs running at the same time out of each other's directory,
    // which TearDown deletes.
    dir_ =
        std::filesystem::temp_directory_path() / ("vantro-text-fit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    SetText(State().ProgramDir, (dir_.string() + "/").c_str());
    platform::MainWindowSpec desc;
    desc.className = "Vantro";
    desc.title = "Vantro";
    desc.x = 0;
    desc.y = 0;
    desc.width = 122;
    desc.height = 55;
    desc.events = &events_;
    main_ = platform::Current().CreateMainWindow(desc);
    ASSERT_NE(main_, nullptr);
    main_->Show(platform::ShowCommand::Normal);
    qt::ProcessEvents(30);
  }
  void TearDown() override {
    // The store is closed before its directory is removed, even when a test stopped early.
    CloseStore(kStoreToken);
    if (main_ != nullptr) main_->Destroy();
    qt::ProcessEvents(20);
    std::filesystem::remove_all(dir_);
  }

  // Opens a modal dialog with open(), checks the texts of the dialog it shows, then closes it.
  void CheckDialog(const std::string& name, const std::function<void()>& open) {
    bool seen = false;
    // Armed before open(), since open() returns only once the dialog has ended; the callback runs
    // inside the dialog's own event loop. Capturing locals by reference works because this frame
    // waits in open() meanwhile.
    qt::After(400, [&] {
      platform::Window* d = qt::ActiveDialog();
      ASSERT_NE(d, nullptr) << name;
      qt::ProcessEvents(50);
      EXPECT_EQ(Joined(qt::UnfitTexts(*d)), "") << name << " at " << GetParam() << " pt";
      seen = true;
      d->EndDialog(2);
    });
    open();
    // A failed assertion in the callback leaves only the callback, and a dialog that never
    // appeared raises none, so this check catches both.
    EXPECT_TRUE(seen) << name;
  }

  MainEvents events_;
  platform::Window* main_ = nullptr;
  std::filesystem::path dir_;
};

TEST_P(TextFit, MainWindowMiniAndFull) {
  EXPECT_EQ(Joined(qt::UnfitTexts(*main_)), "") << "mini at " << GetParam() << " pt";
  main_->Show(platform::ShowCommand::Maximize);
  // Maximizing may take effect later: wait up to 2000 ms for the state, then let the layout settle
  // before measuring again.
  ASSERT_TRUE(qt::ProcessUntil([&] { return main_->IsMaximized(); }, 2000));
  qt::ProcessEvents(100);
  EXPECT_EQ(Joined(qt::UnfitTexts(*main_)), "") << "full at " << GetParam() << " pt";
}

TEST_P(TextFit, MessageDialogs) {
  CheckDialog("import summary", [&] {
    ShowMessage(main_, "Import Complete", "48 files read", "43 new tunes",
                "5 files skipped: 3 .flac, 2 .ogg");
  });
  CheckDialog("about", [&] { ShowAbout(main_); });
  CheckDialog("welcome", [&] { ShowWelcome(); });
  CheckDialog("rating pad", [&] { RunRatingPad(main_); });
}

TEST_P(TextFit, RecordAndOptionDialogs) {
  const std::string cat = (dir_ / "c.tdx").string();
  ASSERT_TRUE(testing::WriteCatalogue(
      cat, {testing::Tune("/music/Some Artist/Some Album/01 A Rather Long Title.mp3", 32)}));
  SetText(State().SourcePath, cat.c_str());
  // Slot 1 of a catalogue is its blank record, so the single tune written above is record 2.
  State().TuneInfoRecord = 2;
  CheckDialog("tune info", [&] { ShowTuneInfo(*main_); });
  CheckDialog("database options", [&] { ShowDatabaseOptions(*main_); });
  CheckDialog("internals", [&] { ShowInternals(*main_); });
}

INSTANTIATE_TEST_SUITE_P(DesktopFontSizes, TextFit, ::testing::Values(9, 12),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::to_string(p.param) + "pt";
                         });

}  // namespace
}  // namespace vantro

int main(int argc, char** argv) {
  // The last argument 0 keeps a value already in the environment, so the tests can be run on a
  // visible display. Qt reads the variable when the platform is created, so it must be set first.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  const int code = RUN_ALL_TESTS();
  // The current platform is cleared before its owner frees it, so no dangling pointer stays
  // behind.
  vantro::platform::SetCurrent(nullptr);
  platform.reset();
  return code;
}
