// The main window's keyboard shortcuts, with the real controls on the headless platform.
#include "app/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/headless/headless_platform.h"
#include "ui/main_window_layout.h"

namespace vantro {
namespace {

using platform::headless::HeadlessPlatform;
using platform::headless::HeadlessWindow;

// A window whose commands and popup requests are recorded, so the posted shortcuts show.
class RecordingEvents : public platform::WindowEvents {
 public:
  // The layout is built from the creation event, so the controls already exist when
  // CreateMainWindow returns to SetUp.
  void OnCreate(platform::Window& w) override { BuildMainWindow(w); }
  void OnCommand(platform::Window&, platform::ControlId id, std::uint32_t) override {
    commands.push_back(id);
  }
  void OnRightButtonUp(platform::Window&) override { ++rightButtonUps; }
  std::vector<std::uint32_t> commands;
  int rightButtonUps = 0;
};

// PressKey offers a key to the hook set in SetUp; a key that HandleShortcutKey takes does not show
// up in DeliveredKeys. A shortcut can therefore be checked from two sides: what it changed or
// posted, and that the focused control did not get it.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    SetFirstRunDefaults(State());
    // Set after the first-run defaults, which would otherwise overwrite it.
    State().FullMode = 0;
    platform::SetCurrent(&platform_);
    platform_.SetKeyHook([](std::uint32_t vk) { return HandleShortcutKey(vk); });
    platform::MainWindowSpec desc{"Vantro", "Vantro", 0, 0, 122, 55, &events_};
    window_ = static_cast<HeadlessWindow*>(platform_.CreateMainWindow(desc));
    ASSERT_NE(window_, nullptr);
    window_->Show(platform::ShowCommand::Normal);
    platform_.Pump();
    // Drops whatever building and showing the window posted, so the tests see the commands of
    // their own keys alone.
    events_.commands.clear();
  }
  void TearDown() override { platform::SetCurrent(nullptr); }

  // The cast keeps a char above 127 from turning into a huge key code through sign extension.
  void Keys(const std::string& keys) {
    for (char k : keys) platform_.PressKey(static_cast<unsigned char>(k));
  }
  // Shortcuts are posted, not run at once, so the queue is pumped before the record is read.
  // Clearing it makes each call return what came since the last one.
  std::vector<std::uint32_t> Posted() {
    platform_.Pump();
    auto c = events_.commands;
    events_.commands.clear();
    return c;
  }

  HeadlessPlatform platform_;
  RecordingEvents events_;
  HeadlessWindow* window_ = nullptr;
};

// The two digit rows count differently. After U, digit d picks user d - 1 and 0 picks 9; after A,
// digit d picks mode d and 0 picks mode 10. In "U47" the 4 sets user 3 and the 7 then sets user 6,
// because the first digit leaves the arming on.
TEST_F(KeyboardTest, DigitsPickUsersAndAltModes) {
  struct Case {
    std::string keys;
    std::uint32_t user;  // CurrentUser, 0..9
    std::uint32_t altMode;
    int altSelection;  // what list 5000 shows
  };
  const Case cases[] = {
      {"U0", 9, 0, 0},  {"A3", 0, 3, 3}, {"A0", 0, 10, -1},  // list 5000 holds modes 0..9 only
      {"UA2", 0, 2, 2},                                      // A cleared the user arming
      {"U47", 6, 0, 0},                                      // both digits act
  };
  for (const Case& c : cases) {
    // Both start away from zero, so a zero afterwards proves that picking a user clears the mode
    // and picking a mode sets the user back to 0.
    State().CurrentUser = 4;
    State().AltMode = 5;
    State().UserArm = 0;
    State().AltArm = 0;
    State().PendingAction = 0;
    // A timer left by the previous case would otherwise satisfy the period check below.
    window_->KillTimer(ids::kTimerDeferred);
    Keys(c.keys);
    EXPECT_EQ(State().CurrentUser.load(), c.user) << c.keys;
    EXPECT_EQ(State().AltMode.load(), c.altMode) << c.keys;
    EXPECT_EQ(window_->ComboSelection(ids::kAltModeCombo), c.altSelection) << c.keys;
    EXPECT_EQ(window_->ComboSelection(ids::kUserCombo), static_cast<int>(c.user)) << c.keys;
    // The prepared tunes are emptied by deferred action 5, soon.
    EXPECT_EQ(State().PendingAction, 5u) << c.keys;
    EXPECT_EQ(window_->TimerPeriod(ids::kTimerDeferred), 100u) << c.keys;
    EXPECT_TRUE(platform_.DeliveredKeys().empty()) << c.keys;
  }
}

// A mode other than 0 disables the user list; U1 puts the mode back to 0 and the list is enabled
// again.
TEST_F(KeyboardTest, DigitPicksEnableByTheNewMode) {
  State().SourceMode = kModeDataBase;
  Keys("A2");
  EXPECT_FALSE(window_->IsControlEnabled(ids::kUserCombo));
  Keys("U1");
  EXPECT_TRUE(window_->IsControlEnabled(ids::kUserCombo));
}

TEST_F(KeyboardTest, ArmingLastsTenTicks) {
  // Gives the later '5' a control to arrive at once it is no longer a shortcut.
  window_->SetFocus(ids::kViewCombo);
  Keys("U");
  for (int i = 0; i < 9; ++i) CountDownArming();
  Keys("3");  // tenth tick not yet come: still a shortcut
  EXPECT_EQ(State().CurrentUser.load(), 2u);
  EXPECT_TRUE(platform_.DeliveredKeys().empty());

  // The '3' did not renew the arming: nine ticks before it and this one make ten. Had it started a
  // new count, the '5' below would still pick user 4.
  CountDownArming();  // the tenth tick ends the arming
  State().CurrentUser = 0;
  Keys("5");
  EXPECT_EQ(State().CurrentUser.load(), 0u);
  ASSERT_EQ(platform_.DeliveredKeys().size(), 1u);
  EXPECT_EQ(platform_.DeliveredKeys()[0].key, static_cast<std::uint32_t>('5'));
  EXPECT_EQ(platform_.DeliveredKeys()[0].control, ids::kViewCombo);

  // Decrementing an unsigned zero would wrap round and leave the digits armed.
  CountDownArming();  // never below zero
  EXPECT_EQ(State().UserArm, 0u);
}

TEST_F(KeyboardTest, LettersPostTheirCommands) {
  struct Case {
    std::uint32_t key;
    std::uint32_t command;
  };
  const Case cases[] = {
      {platform::keys::kF1, ids::kHelp},
      {'P', ids::kPlayStop},
      {platform::keys::kPlay, ids::kPlayStop},
      {'S', ids::kSkip},
      {'R', ids::kRestart},
      {'B', ids::kBack},
      {'F', ids::kFullScreenToggle},
      {platform::keys::kSpace, ids::kPauseResume},
      {platform::keys::kPlus, ids::kVolumeUp},
      {platform::keys::kAdd, ids::kVolumeUp},
      {platform::keys::kMinus, ids::kVolumeDown},
      {platform::keys::kSubtract, ids::kVolumeDown},
  };
  // Comparing the whole vector also shows that a key posts its command once and nothing else.
  for (const Case& c : cases) {
    EXPECT_TRUE(platform_.PressKey(c.key)) << c.key;
    EXPECT_EQ(Posted(), std::vector<std::uint32_t>{c.command}) << c.key;
  }
  // M asks for the popup through a right-button event instead of a command, so Posted is called
  // here just for its pumping.
  EXPECT_TRUE(platform_.PressKey('M'));
  Posted();
  EXPECT_EQ(events_.rightButtonUps, 1);
}

TEST_F(KeyboardTest, OptionsKeyOnlyInDataBaseMode) {
  for (std::uint32_t mode : {kModePlaylist, kModeDirectory}) {
    State().SourceMode = mode;
    // Outside database mode the hook refuses the key, so it stays an ordinary key and posts
    // nothing.
    EXPECT_FALSE(platform_.PressKey('O'));
    EXPECT_TRUE(Posted().empty());
  }
  State().SourceMode = kModeDataBase;
  EXPECT_TRUE(platform_.PressKey('O'));
  EXPECT_EQ(Posted(), std::vector<std::uint32_t>{ids::kDatabaseOptions});
}

TEST_F(KeyboardTest, CoverKeyTogglesOnlyTheSetting) {
  // Remembered instead of assumed, since the test is about the box not following the setting.
  bool boxBefore = window_->IsChecked(5381);
  State().CoverArt = 1;
  Keys("C");
  EXPECT_EQ(State().CoverArt.load(), 0u);
  Keys("C");
  EXPECT_EQ(State().CoverArt.load(), 1u);
  EXPECT_EQ(window_->IsChecked(5381), boxBefore);
}

TEST_F(KeyboardTest, LettersInAnEditFieldAreShortcuts) {
  // An editable field of the main window: typing S skips instead of typing.
  ASSERT_TRUE(window_->CreateControl(
      {9999, platform::ControlKind::Field, "", {0, 0, 50, 20}, platform::kEditable}));
  // The hook comes before the focused control, so S never reaches the field although it could be
  // typed there.
  window_->SetFocus(9999);
  EXPECT_TRUE(platform_.PressKey('S'));
  EXPECT_EQ(window_->GetText(9999), "");
  EXPECT_EQ(Posted(), std::vector<std::uint32_t>{ids::kSkip});
  // A key that is no shortcut is typed.
  EXPECT_FALSE(platform_.PressKey('X'));
  EXPECT_EQ(window_->GetText(9999), "x");  // the key without Shift
}

}  // namespace
}  // namespace vantro
