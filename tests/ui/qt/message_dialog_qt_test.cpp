// The MessageDialog and the rating pad on the Qt platform, offscreen: the real widgets at the
// rectangles converted from dialog units, the keys, the typed text and the progress refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_testing.h"
#include "ui/message_dialog.h"
#include "ui/message_dialog_table.h"

namespace vantro::platform {
// Opens dialogs through the program's own calls and works them with keys and clicks. Those calls
// block in a modal loop, so a test first hands its checks to WhenShown and then opens the dialog;
// the checks must end by closing it, or the call does not return. Results are compared afterwards,
// from the return value and the application state. The progress test differs: a worker thread
// feeds the dialog while the test's own thread keeps processing events.
static void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
}  // namespace vantro::platform

namespace vantro {
namespace {

namespace qt = platform::qt_testing;
namespace keys = platform::keys;
namespace L = layout;
using platform::Rect;

// Runs check on the dialog once it shows, from inside its modal loop. It looks again a moment
// later while none shows: a dialog opened from another thread arrives when it arrives.
void WhenShown(std::function<void(platform::Window&)> check, int triesLeft = 500) {
  // The check is moved on from try to try, which is why the lambda is mutable. With 500 tries left
  // there are at most 501 looks, 10 ms apart, so about five seconds.
  qt::After(10, [check = std::move(check), triesLeft]() mutable {
    platform::Window* d = qt::ActiveDialog();
    if (d == nullptr) {
      if (triesLeft > 0) WhenShown(std::move(check), triesLeft - 1);
      // After the last try the check is dropped without a failure; tests that must know keep a
      // flag of their own.
      return;
    }
    check(*d);
  });
}

// Every control of the table stands at its rectangle converted with the dialog's font.
void ExpectTableGeometry(platform::Window& d, std::span<const platform::DialogControl> table) {
  int cw = 0, lh = 0;
  // A failed ASSERT leaves only this helper; the calling check goes on and can still close the
  // dialog.
  ASSERT_TRUE(qt::DialogBaseUnitsOf(d, &cw, &lh));
  EXPECT_GT(cw, 0);
  EXPECT_GT(lh, 0);
  for (const platform::DialogControl& c : table) {
    // Controls with id 0 cannot be looked up by id.
    if (c.id == 0) continue;
    const auto real = qt::RealWidget(d, c.id);
    ASSERT_TRUE(real.has_value()) << c.id;
    EXPECT_EQ(real->geometry, platform::DialogUnitsToPixels(c.rect, cw, lh)) << c.id;
  }
}

class QtMessageDialogTest : public ::testing::Test {
 protected:
  // Clears the result and open flag that an earlier test's dialog left in the shared state.
  void SetUp() override { ResetAppState(); }
};

TEST_F(QtMessageDialogTest, QuestionStandsAtItsConvertedRectanglesAndEscapeCancels) {
  bool checked = false;
  WhenShown([&](platform::Window& d) {
    // Covers the hidden controls too: a question holds every control of the table and only hides
    // those it does not use.
    ExpectTableGeometry(d, L::kMessageControls);
    EXPECT_TRUE(qt::RealWidget(d, L::kMessageSecondButton)->visible);
    EXPECT_FALSE(qt::RealWidget(d, L::kMessageInput)->visible);
    EXPECT_FALSE(qt::RealWidget(d, L::kMessageProgressBar)->visible);
    EXPECT_EQ(d.GetText(1), "OK");
    EXPECT_EQ(d.GetText(L::kMessageLine2), "Confirm?");
    EXPECT_TRUE(d.IsTopMost());
    // Set before the key, which ends the dialog.
    checked = true;
    qt::PressKey(keys::kEscape);
  });
  EXPECT_FALSE(AskQuestion(nullptr, "", "Confirm?"));
  EXPECT_TRUE(checked);
  EXPECT_EQ(State().DialogResult, 2u);
  EXPECT_EQ(State().DialogOpen, 0u);
}

TEST_F(QtMessageDialogTest, FourHundredTypedCharactersDeliverTheFirst299) {
  // Room for 299 characters and the closing zero.
  char buffer[300] = "";
  WhenShown([&](platform::Window& d) {
    EXPECT_TRUE(qt::RealWidget(d, L::kMessageInput)->visible);
    EXPECT_FALSE(qt::RealWidget(d, L::kMessageLine3)->visible);
    EXPECT_TRUE(qt::HasFocus(d, L::kMessageInput));
    // These are key codes, so without Shift they type small letters. The last one kept is i = 298,
    // and 298 % 26 = 12 makes it an "m".
    for (int i = 0; i < 400; ++i) qt::PressKey('A' + i % 26);
    qt::PressKey(keys::kReturn);
  });
  EXPECT_TRUE(AskText(nullptr, "Search for?", buffer));
  const std::string typed(buffer);
  ASSERT_EQ(typed.size(), 299u);
  EXPECT_EQ(typed.substr(0, 3), "abc");
}

TEST_F(QtMessageDialogTest, EscapeAndCancelGiveUpATypedText) {
  for (bool escape : {true, false}) {
    char buffer[300] = "kept";
    WhenShown([&](platform::Window& d) {
      EXPECT_TRUE(qt::RealWidget(d, L::kMessageSecondButton)->visible);
      // Changes the field first, so that a cancel which still copied the text would show in the
      // buffer.
      qt::PressKey('X');
      if (escape) {
        qt::PressKey(keys::kEscape);
      } else {
        EXPECT_TRUE(qt::Click(d, L::kMessageSecondButton));
      }
    });
    EXPECT_FALSE(AskText(nullptr, "Goto", buffer)) << escape;
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(State().DialogResult, 2u);
  }
}

TEST_F(QtMessageDialogTest, ProgressFinishesWithinARefreshAndWaitsForItsButton) {
  ProgressDialog progress;
  // Shared by two threads, hence atomic. finish holds the worker back until the half-way values
  // have been seen; finished tells that Finish() has returned.
  std::atomic<bool> finish{false}, finished{false};
  progress.Start("Adding...", "Looking for Files...");  // the dialog opens on a thread of its own
  std::thread worker([&] {
    progress.Request().SetLine(2, "/music/a.mp3");
    progress.Request().SetPercent(50);
    while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    progress.Finish("Import Complete");
    finished = true;
  });
  bool checked = false;
  WhenShown([&](platform::Window& d) {
    EXPECT_TRUE(qt::RealWidget(d, L::kMessageProgressBar)->visible);
    EXPECT_FALSE(qt::RealWidget(d, L::kMessageLine4)->visible);
    EXPECT_EQ(d.GetText(1), "Cancel");
    // The worker only writes to the request; the dialog takes the values over at a refresh, so the
    // text has to be waited for.
    EXPECT_TRUE(
        qt::ProcessUntil([&] { return d.GetText(L::kMessageLine2) == "/music/a.mp3"; }, 1000));
    EXPECT_EQ(d.GetPosition(L::kMessageProgressBar), 50);
    qt::PressKey(keys::kEscape);  // does nothing in a progress dialog
    finish = true;
    EXPECT_TRUE(qt::ProcessUntil([&] { return finished.load(); }, 5000));
    // Timed from the return of Finish(), so only the refresh is measured. The wait allows 1000 ms,
    // so a slow refresh still fails on the 250 ms limit with its real time.
    const auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(qt::ProcessUntil([&] { return d.GetText(1) == "Finished"; }, 1000));
    EXPECT_LE(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(250));
    EXPECT_EQ(d.GetText(L::kMessageLine2), "");
    EXPECT_EQ(d.GetText(L::kMessageLine1), "Import Complete");
    EXPECT_EQ(d.GetPosition(L::kMessageProgressBar), 100);
    // Longer than the 250 ms allowed for a refresh, so a dialog that closed by itself would be
    // noticed.
    qt::ProcessEvents(300);
    EXPECT_EQ(qt::ActiveDialog(), &d);  // it stays open
    checked = true;
    EXPECT_TRUE(qt::Click(d, 1));
  });
  // WaitClosed(0) asks without waiting, so this thread goes on processing the events in which the
  // check above runs.
  EXPECT_TRUE(qt::ProcessUntil([&] { return progress.WaitClosed(0); }, 10000));
  // Releases the worker if the check never ran; otherwise join() would wait for ever.
  finish = true;
  worker.join();
  EXPECT_TRUE(checked);
  EXPECT_EQ(State().DialogResult, 1u);
  EXPECT_TRUE(progress.Pressed());
}

TEST_F(QtMessageDialogTest, RatingPadButtonsAndTheirResults) {
  // Each round opens a new pad. The id of the clicked button comes back unchanged, both as return
  // value and as DialogResult: 1207 gives 1207.
  for (platform::ControlId button : {1207u, 1200u, 1213u, 2u}) {
    WhenShown([&](platform::Window& d) {
      ExpectTableGeometry(d, L::kPadControls);
      int height = 0;
      bool serif = false;
      EXPECT_TRUE(qt::ControlFont(d, 1207, &height, &serif));
      EXPECT_FALSE(serif);
      EXPECT_TRUE(qt::Click(d, button));
    });
    EXPECT_EQ(RunRatingPad(nullptr), button);
    EXPECT_EQ(State().DialogResult, button);
  }
}

}  // namespace
}  // namespace vantro

int main(int argc, char** argv) {
  // The 0 keeps a platform already chosen in the environment, so the tests can also run on a
  // visible screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  const int code = RUN_ALL_TESTS();
  // Cleared before the platform is destroyed, so that Current() does not outlive it.
  vantro::platform::SetCurrent(nullptr);
  platform.reset();
  return code;
}
