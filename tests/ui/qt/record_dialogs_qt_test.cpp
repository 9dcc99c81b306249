// Tune Info, Database Options and Internals on the Qt platform, offscreen: each control's widget
// at its rectangle converted from dialog units, and an edit made in the dialog reaching the
// catalogue or the settings file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "app/main_window_events.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "platform/qt/qt_testing.h"
#include "selection/selection_state.h"
#include "store/store.h"
#include "tests/support/catalogue_maker.h"
#include "ui/database_options.h"
#include "ui/database_options_table.h"
#include "ui/internals.h"
#include "ui/internals_table.h"
#include "ui/tune_info.h"
#include "ui/tune_info_table.h"

namespace vantro {
namespace {

using platform::ControlId;
using platform::Rect;
namespace qt = platform::qt_testing;

// Opens each dialog over a real main window, edits it from a timer callback inside its modal loop,
// and reads the outcome back through the store or a freshly loaded settings record. The fixture
// prepares the state before it creates the window, whose class here passes on creation only.
// UnitsOf finds the dialog's font units, and ExpectConverted uses them to compare the widgets with
// the dialog's table. The callback must be set before the Show call, which blocks until the dialog
// is closed.
class MainEvents : public platform::WindowEvents {
 public:
  void OnCreate(platform::Window& w) override { MainWindowEventsInstance().OnCreate(w); }
};

class QtRecordDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    ResetSelectionState();
    SetFirstRunDefaults(State());
    State().FullMode = 0;
    State().SourceMode = kModeDataBase;
    // All tests of one process share this path, so TearDown removes it and the next test starts
    // with an empty directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("vantro-qt-dialogs-" + std::to_string(::getpid()));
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
    // A test stopped by an ASSERT may leave the store open; it is closed here before its file is
    // removed.
    CloseStore(kStoreToken);
    // Null when SetUp could not create the window: googletest then skips the test body but still
    // runs TearDown.
    if (main_ != nullptr) main_->Destroy();
    qt::ProcessEvents(20);
    std::filesystem::remove_all(dir_);
  }

  // Every control with an id stands over the rectangle its dialog-unit one converts to; an edit
  // with a spin beside it gives the spin its right end.
  static void ExpectConverted(platform::Window& d, std::span<const platform::DialogControl> table,
                              int cw, int lh) {
    // Goes by index because an edit's expected width depends on the entry after it.
    for (std::size_t i = 0; i < table.size(); ++i) {
      const platform::DialogControl& c = table[i];
      if (c.id == 0 || c.kind == platform::ControlKind::UpDown) continue;
      Rect want = platform::DialogUnitsToPixels(c.rect, cw, lh);
      // A spin must directly follow its edit in the table. An edit 80 pixels wide with a spin of
      // 16 is expected to be 64 wide. The first test keeps the last entry from reading past the
      // end.
      if (i + 1 < table.size() && table[i + 1].kind == platform::ControlKind::UpDown) {
        want.w -= platform::DialogUnitsToPixels(table[i + 1].rect, cw, lh).w;
      }
      const auto real = qt::RealWidget(d, c.id);
      ASSERT_TRUE(real.has_value()) << c.id;
      if (c.kind == platform::ControlKind::Combo) {
        // The heights are set to 0 on both sides to compare place and width only; the table's
        // height is that of the open list, and the closed box may be lower.
        EXPECT_EQ((Rect{real->geometry.x, real->geometry.y, real->geometry.w, 0}),
                  (Rect{want.x, want.y, want.w, 0}))
            << c.id;
        EXPECT_LE(real->geometry.h, want.h) << c.id;
      } else {
        // A control grows from its rectangle where its text needs more, never away from it.
        const Rect& g = real->geometry;
        // The widget must cover the wanted rectangle. Wanted x 10 and width 50 is met by x 8 and
        // width 56, as 64 >= 60, but not by x 12.
        EXPECT_TRUE(g.x <= want.x && g.y <= want.y && g.x + g.w >= want.x + want.w &&
                    g.y + g.h >= want.y + want.h)
            << c.id << " " << c.text;
      }
    }
  }

  // The dialog font's units: the one pair with which every control of the table converts to the
  // rectangle the dialog holds for it.
  static std::pair<int, int> UnitsOf(platform::Window& d,
                                     std::span<const platform::DialogControl> table) {
    // Tries up to 30 x 60 = 1800 pairs and takes the first that fits every button.
    for (int cw = 1; cw <= 30; ++cw) {
      for (int lh = 1; lh <= 60; ++lh) {
        bool all = true;
        for (const platform::DialogControl& c : table) {
          // Buttons alone are compared, as an edit with a spin is narrower than its entry in the
          // table.
          if (c.id == 0 || c.kind != platform::ControlKind::Button) continue;
          // Uses the rectangle the dialog holds, not the widget's own, which may have grown to fit
          // its text.
          if (d.ControlRect(c.id) != platform::DialogUnitsToPixels(c.rect, cw, lh)) {
            all = false;
            break;
          }
        }
        if (all) return {cw, lh};
      }
    }
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // a harmless pair lets the caller go on to close the dialog.
    ADD_FAILURE() << "no dialog units convert the buttons";
    return {1, 1};
  }

  // Declared in the fixture so that it outlives the window, which TearDown destroys.
  MainEvents events_;
  platform::Window* main_ = nullptr;
  std::filesystem::path dir_;
};

}  // namespace
}  // namespace vantro

namespace vantro::platform {
// googletest finds this through the argument's type, so it must stand in the namespace of Rect.
static void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
}  // namespace vantro::platform

namespace vantro {
namespace {

TEST_F(QtRecordDialogsTest, TuneInfoStandsAtItsRectanglesAndSavesIntoTheCatalogue) {
  const std::string cat = (dir_ / "c.tdx").string();
  ASSERT_TRUE(
      testing::WriteCatalogue(cat, {testing::Tune("/m/a.mp3", 32), testing::Tune("/m/b.mp3", 32)}));
  SetText(State().SourcePath, cat.c_str());
  // Tune records start at 2, so 3 is the second tune, /m/b.mp3.
  State().TuneInfoRecord = 3;
  bool checked = false;
  qt::After(800, [&] {
    platform::Window* d = qt::ActiveDialog();
    ASSERT_NE(d, nullptr);
    namespace t = tune_info;
    EXPECT_EQ(d->GetText(t::kRecordNumber), "3");
    EXPECT_EQ(d->GetText(t::kPath), "/m/b.mp3");
    const auto [cw, lh] = UnitsOf(*d, t::kControls);
    ExpectConverted(*d, t::kControls, cw, lh);
    d->SetText(t::kName, "Edited in Qt");
    // The third rating, counted from 0. The 10 typed here is read back below as 512.
    d->SetText(t::kRatingFirst + 2, "10");
    EXPECT_TRUE(qt::Click(*d, t::kSave));
    checked = true;
    // Saving leaves the dialog open, so a second timer closes it. It captures d by value because
    // this callback's locals are gone by then.
    qt::After(800, [d] { qt::Click(*d, t::kClose); });
  });
  ShowTuneInfo(*main_);
  EXPECT_TRUE(checked);
  // Reads the record through the store after the dialog has closed, so the values cannot come from
  // its controls.
  ASSERT_EQ(OpenStore(cat.c_str(), 0), kStoreToken);
  EXPECT_EQ(ReadText(kStoreToken, 3, FieldName), "Edited in Qt");
  EXPECT_EQ(ReadNumber(kStoreToken, 3, ValueFieldOf(2)), 512u);
  CloseStore(kStoreToken);
}

TEST_F(QtRecordDialogsTest, OptionsAndInternalsReachTheSettingsFile) {
  bool checked = false;
  qt::After(300, [&] {
    platform::Window* d = qt::ActiveDialog();
    ASSERT_NE(d, nullptr);
    namespace o = database_options;
    const auto [cw, lh] = UnitsOf(*d, o::kControls);
    ExpectConverted(*d, o::kControls, cw, lh);
    // The names count from 0: offset 9 is the tenth user, item 9 in the main window's combo and
    // UserNames[9] in the file.
    d->SetText(o::kUserNameFirst + 9, "Tenth in Qt");
    d->SetText(o::kPrepare, "42");
    // Takes the click's result, so an OK that could not be pressed fails the test.
    checked = qt::Click(*d, o::kOk);
  });
  ShowDatabaseOptions(*main_);
  EXPECT_TRUE(checked);
  EXPECT_EQ(main_->ComboItem(5221, 9), "Tenth in Qt");

  // Cleared so that the first dialog's success cannot stand in for the second's.
  checked = false;
  // Differs from the 1000 that Reset puts back, so the reset can be seen.
  State().TargetValue = 7;
  qt::After(300, [&] {
    platform::Window* d = qt::ActiveDialog();
    ASSERT_NE(d, nullptr);
    namespace n = internals;
    const auto [cw, lh] = UnitsOf(*d, n::kControls);
    ExpectConverted(*d, n::kControls, cw, lh);
    EXPECT_TRUE(qt::Click(*d, n::kReset));
    EXPECT_EQ(d->GetText(n::kTarget), "1000");
    // Set after Reset, so that the reset cannot undo it.
    d->SetText(n::kImport, "64");
    checked = qt::Click(*d, n::kOk);
  });
  ShowInternals(*main_);
  EXPECT_TRUE(checked);

  SaveSettings();
  // A separate record filled from the file, so the values compared are those written, not those
  // still in the state. One save carries the edits of both dialogs.
  SettingsRecord saved;
  ASSERT_TRUE(LoadSettingsFile(SettingsPath(), saved));
  EXPECT_STREQ(saved.UserNames[9].data(), "Tenth in Qt");
  EXPECT_EQ(saved.PrepareCount.load(), 42u);
  EXPECT_EQ(saved.TargetValue.load(), 1000u);
  EXPECT_EQ(saved.ImportValue.load(), 64u);
}

}  // namespace
}  // namespace vantro
