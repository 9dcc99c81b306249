// Database Options and Internals on the headless platform: what OK stores, what Cancel keeps, the
// lists of the main window filled again, and Reset.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/own_settings.h"
#include "selection/user_pattern.h"
#include "tests/support/selection_fixture.h"
#include "ui/database_options.h"
#include "ui/database_options_table.h"
#include "ui/internals.h"
#include "ui/internals_table.h"

namespace vantro {
namespace {

using platform::headless::HeadlessWindow;

// The fixture for both option dialogs. It builds on the selection fixture, adds a main window
// whose lists the dialogs refill, and runs each dialog with a script that plays the user.
class OptionDialogsTest : public testing::SelectionTest {
 protected:
  void SetUp() override {
    // The base has to be set up first, since MakeWindow and platform_ come from it.
    SelectionTest::SetUp();
    window_ = &MakeWindow();
    platform_.Pump();
  }
  void Options(const std::function<void(HeadlessWindow&)>& script) {
    // The script is queued before the dialog opens, because it does its work while the Show call
    // is running. By the time this helper returns, the dialog has closed and the state can be
    // checked.
    platform_.QueueDialog(script);
    ShowDatabaseOptions(*window_);
  }
  void Internals(const std::function<void(HeadlessWindow&)>& script) {
    platform_.QueueDialog(script);
    ShowInternals(*window_);
  }
  HeadlessWindow* window_ = nullptr;
};

TEST_F(OptionDialogsTest, OptionsOkStoresNamesPatternsAndPrepareCount) {
  namespace o = database_options;
  const std::string longName = std::string(48, 'n') + "\xC3\xA9" + "tail";  // é across byte 49
  Options([&](HeadlessWindow& d) {
    EXPECT_EQ(State().DialogOpen, 1u);
    EXPECT_EQ(d.GetText(o::kUserNameFirst), std::string(State().UserNames[0].data()));
    EXPECT_EQ(d.GetText(o::kPrepare), "200");
    // The ninth and last pattern edit, so the tip has to reach the whole range and not just the
    // first field.
    EXPECT_EQ(d.GetTooltip(o::kPatternFirst + 8), o::kPatternTip);
    d.Type(o::kUserNameFirst + 9, "Tenth");
    d.Type(o::kUserNameFirst + 1, longName);
    d.Type(o::kAltNameFirst, "Party");
    d.Type(o::kPatternFirst, "0");
    d.Type(o::kPatternFirst + 1, "");
    // Text that is not a number is accepted and stored as 0, as the check on PrepareCount shows.
    // The previous 200 is not kept.
    d.Type(o::kPrepare, "abc");
    d.Click(o::kOk);
  });
  const AppState& s = State();
  EXPECT_EQ(s.DialogResult, 1u);
  EXPECT_EQ(s.DialogOpen, 0u);
  EXPECT_EQ(std::string(s.UserNames[9].data()), "Tenth");
  // A name holds at most 49 bytes. The 48 letters fit, but the two-byte character would take bytes
  // 49 and 50, so it is dropped whole and 48 bytes remain.
  EXPECT_EQ(std::string(s.UserNames[1].data()), std::string(48, 'n'));
  // The first Alt name edit belongs to mode 1, so it lands at index 1 and not 0. Row 0 of the Alt
  // list is "Single", which this dialog does not name.
  EXPECT_EQ(std::string(s.AltNames[1].data()), "Party");
  EXPECT_EQ(s.PrepareCount, 0u);
  // The pattern "0" picks user 10 every time; an emptied one picks user 1.
  State().AltMode = 1;
  // A pattern of one digit wraps round to itself, so three advances must all give index 9, which
  // is user 10.
  for (int i = 0; i < 3; ++i) {
    AdvanceUserPattern();
    EXPECT_EQ(State().CurrentUser, 9u);
  }
  State().AltMode = 2;
  AdvanceUserPattern();
  EXPECT_EQ(State().CurrentUser, 0u);
  // The main window's lists must show the new names right after OK, at the same indexes as in the
  // state.
  EXPECT_EQ(window_->ComboItem(ids::kUserCombo, 9), "Tenth");
  EXPECT_EQ(window_->ComboItem(ids::kAltModeCombo, 1), "Party");
}

TEST_F(OptionDialogsTest, OptionsCancelKeepsEverythingAndStillRefillsTheLists) {
  namespace o = database_options;
  const std::string name0 = State().UserNames[0].data();
  // The list is spoiled on purpose: it holds one wrong row, so the ten rows and the right name
  // found afterwards can only come from a refill.
  window_->ComboReset(ids::kUserCombo);
  window_->ComboInsert(ids::kUserCombo, 0, "stale");
  Options([&](HeadlessWindow& d) {
    d.Type(o::kUserNameFirst, "Changed");
    d.Type(o::kPrepare, "7");
    platform_.PressKey(platform::keys::kEscape);
  });
  EXPECT_EQ(State().DialogResult, 2u);
  EXPECT_EQ(std::string(State().UserNames[0].data()), name0);
  EXPECT_EQ(State().PrepareCount, 200u);
  EXPECT_EQ(window_->ComboCount(ids::kUserCombo), 10);
  EXPECT_EQ(window_->ComboItem(ids::kUserCombo, 0), name0);
  EXPECT_EQ(window_->ComboCount(ids::kAltModeCombo), 10);  // "Single" and modes 1 to 9
}

// Tab moves through the edits in the template's order: the first two user names, Prepare, the
// other names, the Alt names, the patterns.
TEST_F(OptionDialogsTest, OptionsTabOrder) {
  namespace o = database_options;
  // The table's order is the tab order, so the ids of the controls with the tab stop style are
  // collected just as they are listed.
  std::vector<platform::ControlId> order;
  for (const platform::DialogControl& c : o::kControls) {
    if (c.style & platform::kTabStop) order.push_back(c.id);
  }
  // Prepare, 1011, stands between the second and third user name. Moving a row in the control
  // table therefore changes how Tab travels, even if nothing moves on the screen.
  std::vector<platform::ControlId> want = {1059, 1060, 1011};
  for (platform::ControlId id = 1061; id <= 1068; ++id) want.push_back(id);
  for (platform::ControlId id = 1168; id <= 1176; ++id) want.push_back(id);
  for (platform::ControlId id = 1076; id <= 1084; ++id) want.push_back(id);
  want.insert(want.end(), {9, 2, 1});
  EXPECT_EQ(order, want);
}

TEST_F(OptionDialogsTest, OptionsBoxesLiveInTheOwnSettingsFile) {
  namespace o = database_options;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("options_conf_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // ProgramDir is pointed at a directory of this test's own before the settings path is asked for.
  // The closing slash is part of the value.
  SetText(State().ProgramDir, (dir.string() + "/").c_str());
  const std::string conf = OwnSettingsPath();
  // Both on at first; an OK that changes nothing writes no file, Cancel never does.
  Options([&](HeadlessWindow& d) {
    EXPECT_TRUE(d.IsChecked(o::kReplayGainBox));
    EXPECT_TRUE(d.IsChecked(o::kTagRatingsBox));
    d.Click(o::kOk);
  });
  EXPECT_FALSE(std::filesystem::exists(conf));
  Options([&](HeadlessWindow& d) {
    d.SetCheck(o::kReplayGainBox, false);
    d.Click(o::kCancel);
  });
  EXPECT_FALSE(std::filesystem::exists(conf));
  Options([&](HeadlessWindow& d) {
    d.SetCheck(o::kReplayGainBox, false);
    d.Click(o::kOk);
  });
  // The fallback passed in is the opposite of the expected value, so false can only come from the
  // file.
  EXPECT_FALSE(OwnSetting(kReplayGainKey, true));
  // A key that is absent returns the fallback text. Getting "unwritten" back shows that OK wrote
  // only the box that changed.
  EXPECT_EQ(OwnText(kTagRatingsKey, "unwritten"), "unwritten");  // unchanged: not written
  Options([&](HeadlessWindow& d) {
    EXPECT_FALSE(d.IsChecked(o::kReplayGainBox));
    d.SetCheck(o::kTagRatingsBox, false);
    d.Click(o::kOk);
  });
  EXPECT_FALSE(OwnSetting(kTagRatingsKey, true));
  // Writing the second key must leave the first one in the file as it was.
  EXPECT_FALSE(OwnSetting(kReplayGainKey, true));
  // Cleared before the directory is removed, so the state does not go on naming a place that no
  // longer exists.
  SetText(State().ProgramDir, "");
  std::filesystem::remove_all(dir);
}

TEST_F(OptionDialogsTest, InternalsOkStoresTheValuesAsEntered) {
  namespace n = internals;
  Internals([&](HeadlessWindow& d) {
    EXPECT_EQ(d.GetText(n::kRatingValueFirst + 9), "512");
    EXPECT_EQ(d.GetText(n::kTarget), "1000");
    EXPECT_EQ(d.GetText(n::kImport), "32");
    for (platform::ControlId r = 0; r < 10; ++r) {
      // Falling values, from 1000 for the first rating to 100 for the tenth. They must be stored
      // as typed, neither sorted nor forced to rise like the defaults.
      d.Type(n::kRatingValueFirst + r, std::to_string(1000 - 100 * r));
    }
    d.Type(n::kTarget, "");
    // Too large for 32 bits, whose highest value is 4294967295. It is stored as 0, like the empty
    // Target field, and is not clamped to the maximum.
    d.Type(n::kImport, "99999999999");
    d.Click(n::kOk);
  });
  EXPECT_EQ(State().DialogResult, 1u);
  EXPECT_EQ(State().RatingValues[0], 1000u);
  EXPECT_EQ(State().RatingValues[9], 100u);
  EXPECT_EQ(State().TargetValue, 0u);
  EXPECT_EQ(State().ImportValue, 0u);
}

// Reset writes the defaults into the state at once, not just into the fields, so a Cancel
// afterwards does not bring the old values back. It covers the rating values and Target but leaves
// the import value alone.
TEST_F(OptionDialogsTest, InternalsResetThenCancelKeepsTheDefaults) {
  namespace n = internals;
  // All three differ from what the dialog showed at first in the test above, so a value that Reset
  // changes can be told from one it keeps.
  State().RatingValues[4] = 77;
  State().TargetValue = 5;
  State().ImportValue = 45;
  Internals([&](HeadlessWindow& d) {
    d.Type(n::kImport, "11");
    d.Type(n::kRatingValueFirst, "3");
    d.Click(n::kReset);
    EXPECT_EQ(d.GetText(n::kRatingValueFirst + 4), "16");
    EXPECT_EQ(d.GetText(n::kTarget), "1000");
    // The typed 11 is gone, but the stored 45 is back instead of the default 32: Reset fills this
    // field again from the state without changing it.
    EXPECT_EQ(d.GetText(n::kImport), "45");
    d.Click(n::kCancel);
  });
  EXPECT_EQ(State().DialogResult, 2u);
  EXPECT_EQ(State().RatingValues[4], 16u);
  // The 3 typed before Reset never reaches the state. The first default is 1, the fifth 16 and the
  // tenth 512, doubling from one rating to the next.
  EXPECT_EQ(State().RatingValues[0], 1u);
  EXPECT_EQ(State().TargetValue, 1000u);
  EXPECT_EQ(State().ImportValue, 45u);
  EXPECT_EQ(State().DialogOpen, 0u);
}

}  // namespace
}  // namespace vantro
