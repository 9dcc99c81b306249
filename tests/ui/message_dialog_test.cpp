// The MessageDialog and the rating pad on the headless platform: what each mode shows, how each
// closes, the typed text, the progress refresh, and the dialog carried to the user-interface
// thread when another thread asks for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "core/settings.h"
#include "platform/headless/headless_platform.h"
#include "ui/message_dialog.h"
#include "ui/message_dialog_table.h"

namespace vantro {
namespace {

using platform::headless::HeadlessWindow;
namespace keys = platform::keys;
namespace L = layout;

// The fixture for all the dialog tests. A test first queues a script with QueueDialog, then calls
// the function that opens the dialog. The script plays the user while the dialog is open and
// clicks or presses what closes it, and the test then checks the returned value and State().
class MessageDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application state and the shared request are global to the process. Without these two
    // resets, a mode, line or DialogResult left by one test would show up in the next.
    ResetAppState();
    Messages().Clear();
    platform::SetCurrent(&platform_);
  }
  // The platform is a member of the fixture and is destroyed after TearDown, so the global pointer
  // to it has to be cleared first or it would dangle.
  void TearDown() override { platform::SetCurrent(nullptr); }

  std::string Button(HeadlessWindow& d, platform::ControlId id) { return d.GetText(id); }
  bool Shown(HeadlessWindow& d, platform::ControlId id) { return d.IsControlVisible(id); }

  platform::headless::HeadlessPlatform platform_;
};

TEST_F(MessageDialogTest, EachModeShowsItsButtonsAndLines) {
  struct Case {
    std::uint32_t mode;
    const char* first;
    // Whether button 2 is visible. Its caption is checked either way: the plain and progress modes
    // hide the button, yet its text still reads "Cancel".
    bool second;
    const char* secondText;
    bool line4;  // text input puts its field over lines 3 and 4, progress its bar over line 4
    bool input;
    bool bar;
  };
  const Case cases[] = {
      {kMessagePlain, "Continue", false, "Cancel", true, false, false},
      {kMessageQuestion, "OK", true, "Cancel", true, false, false},
      {kMessageAbout, "Continue", true, "Contact", true, false, false},
      {kMessageTextInput, "Continue", true, "Cancel", false, true, false},
      {kMessageProgress, "Cancel", false, "Cancel", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Declared outside the script because the request is handed this buffer in text input mode, so
    // it has to outlive the dialog.
    char buffer[300] = "start";
    Messages().Set(c.mode, "one", "two", "three", "four");
    if (c.mode == kMessageTextInput) Messages().SetInputBuffer(buffer);
    platform_.QueueDialog([&](HeadlessWindow& d) {
      EXPECT_EQ(d.TemplateId(), 1005u);
      EXPECT_EQ(d.Title(), "Vantro 1.01");
      EXPECT_TRUE(d.IsTopMost());
      // While the dialog is up, DialogOpen is 1 and DialogResult is 0. After the close they are 0
      // and 1, so the click itself has to write the result.
      EXPECT_EQ(State().DialogOpen, 1u);
      EXPECT_EQ(State().DialogResult, 0u);
      EXPECT_EQ(Button(d, 1), c.first);
      EXPECT_EQ(Shown(d, 2), c.second);
      EXPECT_EQ(Button(d, 2), c.secondText);
      EXPECT_EQ(d.GetText(L::kMessageLine1), "one");
      EXPECT_EQ(d.GetText(L::kMessageLine2), "two");
      EXPECT_EQ(Shown(d, L::kMessageLine3), c.mode != kMessageTextInput);
      EXPECT_EQ(Shown(d, L::kMessageLine4), c.line4);
      EXPECT_EQ(Shown(d, L::kMessageInput), c.input);
      EXPECT_EQ(Shown(d, L::kMessageProgressBar), c.bar);
      // Timer 1 drives the progress refresh, and no other mode may start it.
      EXPECT_EQ(d.TimerRunning(1), c.mode == kMessageProgress);
      if (c.mode == kMessageProgress) {
        EXPECT_EQ(d.TimerPeriod(1), 200u);
      }
      if (c.input) {
        EXPECT_EQ(d.GetText(L::kMessageInput), "start");
        EXPECT_EQ(d.Focus(), L::kMessageInput);
      }
      // Button 1 closes the dialog in all five modes and gives result 1, also in progress mode,
      // where its caption is "Cancel".
      d.Click(1);
    });
    EXPECT_EQ(RunMessageDialog(Messages(), nullptr), 1u);
    EXPECT_EQ(State().DialogResult, 1u);
    EXPECT_EQ(State().DialogOpen, 0u);
  }
}

TEST_F(MessageDialogTest, EscapeByMode) {
  // Escape reaches a dialog as command 2. What remains open afterwards is closed with button 1.
  struct Case {
    std::uint32_t mode;
    bool closes;
    std::uint32_t result;
  };
  // Plain, question and text input close with result 2. In the about and progress modes the dialog
  // survives Escape, so their result 1 comes from the click on button 1 that follows.
  const Case cases[] = {
      {kMessagePlain, true, 2},     {kMessageQuestion, true, 2},  {kMessageAbout, false, 1},
      {kMessageTextInput, true, 2}, {kMessageProgress, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    char buffer[300] = "kept";
    Messages().Set(c.mode, "line");
    if (c.mode == kMessageTextInput) Messages().SetInputBuffer(buffer);
    bool closedByEscape = false;
    platform_.QueueDialog([&](HeadlessWindow& d) {
      // The field now differs from the caller's buffer, so a cancel that still copied the text out
      // would turn "kept" into "typed".
      if (c.mode == kMessageTextInput) d.Type(L::kMessageInput, "typed");
      platform_.PressKey(keys::kEscape);
      // Read before the fallback click, since after that click the dialog has ended in every mode.
      closedByEscape = d.Ended();
      if (!d.Ended()) d.Click(1);
    });
    EXPECT_EQ(RunMessageDialog(Messages(), nullptr), c.result);
    EXPECT_EQ(closedByEscape, c.closes);
    EXPECT_EQ(State().DialogResult, c.result);
    // This check bears on text input alone. In the other modes the request is never given the
    // buffer.
    EXPECT_STREQ(buffer, "kept") << "a cancelled input leaves the caller's text";
  }
}

// While the about box is open, DialogResult doubles as the page marker: 0 on the about page, 1 on
// the contact page. Button 2 turns the page instead of closing, and its caption names the page it
// leads to.
TEST_F(MessageDialogTest, AboutBoxTurnsBetweenItsTwoPages) {
  platform_.QueueDialog([&](HeadlessWindow& d) {
    EXPECT_EQ(d.GetText(L::kMessageLine1), "Vantro 1.01");
    platform_.PressKey(keys::kEscape);  // as the "Contact" button
    EXPECT_FALSE(d.Ended());
    EXPECT_EQ(d.GetText(L::kMessageLine1), kContactLines[0]);
    EXPECT_EQ(d.GetText(L::kMessageLine2), kContactLines[1]);
    EXPECT_EQ(d.GetText(2), "About");
    EXPECT_EQ(State().DialogResult, 1u);
    d.Click(2);
    EXPECT_EQ(d.GetText(L::kMessageLine1), "Vantro 1.01");
    EXPECT_EQ(d.GetText(L::kMessageLine4), kAboutLines[3]);
    EXPECT_EQ(d.GetText(2), "Contact");
    EXPECT_EQ(State().DialogResult, 0u);
    // Clicked on the about page, where DialogResult has just gone back to 0, so the final 1 can
    // only come from this button and not from the page marker.
    d.Click(1);
  });
  ShowAbout(nullptr);
  EXPECT_EQ(State().DialogResult, 1u);
  EXPECT_EQ(State().DialogOpen, 0u);
}

// Two limits apply and the smaller one wins: 299 bytes of text, and the buffer's size less one for
// the terminator. A 600-byte buffer still receives 299 bytes, and a 10-byte buffer receives 9. The
// cut never splits a character: 298 bytes plus a two-byte one would make 300, so 298 remain.
TEST_F(MessageDialogTest, TypedTextIsCutTo299Bytes) {
  struct Case {
    std::string typed;
    std::size_t bufferSize;
    std::string expected;
  };
  const std::string e = "\xC3\xA9";  // a two-byte character
  std::string cutInside(298, 'a');
  const Case cases[] = {
      {std::string(400, 'x'), 300, std::string(299, 'x')},
      {std::string(400, 'x'), 600, std::string(299, 'x')},
      {"short", 300, "short"},
      {"", 300, ""},
      // 298 bytes and a two-byte character: the character would end past byte 299.
      {cutInside + e + "zz", 300, cutInside},
      {std::string(50, 'y'), 10, std::string(9, 'y')},
  };
  for (const Case& c : cases) {
    // The filler is not zero, so a missing terminator would show up as extra characters in the
    // comparison below. The zero in the first byte makes the field start empty.
    std::vector<char> buffer(c.bufferSize, '\x7f');
    buffer[0] = '\0';
    platform_.QueueDialog([&](HeadlessWindow& d) {
      d.Type(L::kMessageInput, c.typed);
      // Return confirms the input here, as a click on button 1 does in the next test.
      platform_.PressKey(keys::kReturn);
    });
    EXPECT_TRUE(AskText(nullptr, "Search for?", buffer));
    EXPECT_EQ(std::string(buffer.data()), c.expected);
  }
}

TEST_F(MessageDialogTest, TextInputOffersTheBufferAndReturnsItUnchangedWhenUntouched) {
  char buffer[300] = "Abba";
  platform_.QueueDialog([&](HeadlessWindow& d) {
    EXPECT_EQ(d.GetText(L::kMessageLine1), "Goto?");
    d.Click(1);
  });
  EXPECT_TRUE(AskText(nullptr, "Goto?", buffer));
  EXPECT_STREQ(buffer, "Abba");
}

// Closing resets the request to plain mode with four empty lines, so the text of one question
// cannot turn up in the next. The result is still returned to the caller, here 2 for the second
// button.
TEST_F(MessageDialogTest, ACloseEmptiesTheRequest) {
  Messages().Set(kMessageQuestion, "a", "b", "c", "d");
  platform_.QueueDialog([&](HeadlessWindow& d) { d.Click(2); });
  EXPECT_EQ(RunMessageDialog(Messages(), nullptr), 2u);
  EXPECT_EQ(Messages().Mode(), kMessagePlain);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(Messages().Line(i), "");
}

TEST_F(MessageDialogTest, ProgressShowsFinishedWithinOneRefreshAndWaitsForItsButton) {
  // A request of the test's own instead of the shared one. The script changes it while the dialog
  // is open, and the dialog picks up the changes at its next timer tick.
  MessageRequest request;
  request.Set(kMessageProgress, "Adding...", "/m/one.mp3");
  platform_.QueueDialog([&](HeadlessWindow& d) {
    request.SetLine(2, "/m/two.mp3");
    request.SetPercent(40);
    platform_.AdvanceTime(200);
    EXPECT_EQ(d.GetText(L::kMessageLine2), "/m/two.mp3");
    EXPECT_EQ(d.GetPosition(L::kMessageProgressBar), 40);
    EXPECT_EQ(d.GetText(1), "Cancel");

    request.SetLine(1, "Import Complete");
    request.SetPercent(100);
    // 199 ms is one short of the period, so the dialog must still show the old caption. The single
    // millisecond after it completes the 200 and brings the refresh.
    platform_.AdvanceTime(199);
    EXPECT_EQ(d.GetText(1), "Cancel");  // not yet: the refresh comes every 200 ms
    platform_.AdvanceTime(1);
    EXPECT_EQ(d.GetText(1), "Finished");
    EXPECT_EQ(d.GetText(L::kMessageLine1), "Import Complete");
    EXPECT_EQ(d.GetText(L::kMessageLine2), "");
    EXPECT_EQ(request.Line(2), "");
    EXPECT_EQ(d.GetPosition(L::kMessageProgressBar), 100);
    // Time for 25 more refreshes, none of which may end the dialog.
    platform_.AdvanceTime(5000);
    EXPECT_FALSE(d.Ended());  // it never closes by itself
    d.Click(1);
  });
  EXPECT_EQ(RunMessageDialog(request, nullptr), 1u);
  EXPECT_EQ(State().DialogResult, 1u);
  EXPECT_TRUE(request.Pressed());
}

// Stopping at 10 percent gives the same DialogResult and the same Pressed as closing a finished
// run. Those two values alone do not tell a caller whether the work was complete.
TEST_F(MessageDialogTest, ProgressButtonBeforeTheEndLeavesResultOne) {
  MessageRequest request;
  request.Set(kMessageProgress, "Adding...");
  platform_.QueueDialog([&](HeadlessWindow& d) {
    request.SetPercent(10);
    platform_.AdvanceTime(200);
    d.Click(1);
  });
  RunMessageDialog(request, nullptr);
  EXPECT_EQ(State().DialogResult, 1u);
  EXPECT_TRUE(request.Pressed());
  EXPECT_EQ(State().DialogOpen, 0u);
}

// The pad's result is the id of the button that was pressed, both as the return value and in
// DialogResult: button 1207 gives 1207, and cancel gives 2.
TEST_F(MessageDialogTest, RatingPadResults) {
  struct Case {
    platform::ControlId button;
    std::uint32_t result;
  };
  const Case cases[] = {{1207, 1207}, {1200, 1200}, {1210, 1210}, {1213, 1213}, {2, 2}};
  for (const Case& c : cases) {
    platform_.QueueDialog([&](HeadlessWindow& d) {
      EXPECT_EQ(d.TemplateId(), 1006u);
      EXPECT_EQ(State().DialogOpen, 1u);
      EXPECT_EQ(State().DialogResult, 0u);
      d.Click(c.button);
    });
    EXPECT_EQ(RunRatingPad(nullptr), c.result);
    EXPECT_EQ(State().DialogResult, c.result);
    EXPECT_EQ(State().DialogOpen, 0u);
  }
}

TEST_F(MessageDialogTest, RatingPadCarriesTheTunesNameAsItsCaption) {
  // Starts with a value no caption has, so the comparison fails if the script never runs.
  std::string title = "unset";
  platform_.QueueDialog([&](HeadlessWindow& d) {
    title = d.Title();
    d.Click(1205);
  });
  EXPECT_EQ(RunRatingPad(nullptr, "Morning Light \u2013 Ada Harbour"), 1205u);
  EXPECT_EQ(title, "Morning Light \u2013 Ada Harbour");
  EXPECT_EQ(platform_.Dialogs().back().caption, "Morning Light \u2013 Ada Harbour");
  // Copied now, because back() refers to the newest dialog and will mean the unnamed pad after the
  // next run.
  const platform::Rect named = platform_.Dialogs().back().Find(1210)->rect;
  // Without a name the pad keeps its own size; with one it grows around the same buttons.
  platform_.QueueDialog([](HeadlessWindow& d) { d.Click(2); });
  EXPECT_EQ(RunRatingPad(nullptr), 2u);
  EXPECT_EQ(platform_.Dialogs().back().caption, "");
  const platform::Rect plain = platform_.Dialogs().back().Find(1210)->rect;
  // With a caption the button sits further right but keeps its width and height: the pad is
  // widened around the buttons, and they are not scaled.
  EXPECT_GT(named.x, plain.x);
  EXPECT_EQ(named.w, plain.w);
  EXPECT_EQ(named.h, plain.h);
}

TEST_F(MessageDialogTest, RatingPadIgnoresOtherCommandsAndTakesEscapeAsCancel) {
  platform_.QueueDialog([&](HeadlessWindow& d) {
    d.PostCommand(1);  // "OK" has no meaning here
    d.PostCommand(1250);
    // The posted commands are delivered here, so the check that follows sees their effect. Neither
    // 1 nor 1250 may end the pad.
    platform_.Pump();
    EXPECT_FALSE(d.Ended());
    platform_.PressKey(keys::kEscape);
  });
  EXPECT_EQ(RunRatingPad(nullptr), 2u);
}

TEST_F(MessageDialogTest, AQuestionFromAnotherThreadRunsOnTheUserInterfaceThread) {
  // Atomic because the worker writes both while the test thread polls. The answer is stored before
  // done, so it is already there once done reads true.
  std::atomic<bool> done{false};
  std::atomic<bool> answer{false};
  bool onUiThread = false;
  platform_.QueueDialog([&](HeadlessWindow& d) {
    onUiThread = platform_.IsUiThread();
    EXPECT_EQ(d.GetText(L::kMessageLine2), "Confirm?");
    d.Click(1);
  });
  std::thread worker([&] {
    answer = AskQuestion(nullptr, "", "Confirm?");
    done = true;
  });
  // The test thread has to pump here, since the dialog runs on it. Joining first would block both
  // sides: the worker waits for its answer, and the thread that should show the question waits for
  // the worker.
  EXPECT_TRUE(platform_.PumpUntil([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_TRUE(onUiThread);
  EXPECT_TRUE(answer);
}

TEST_F(MessageDialogTest, ProgressDialogOnItsOwnThreadFollowsItsWorker) {
  // The progress dialog runs on a thread of its own here, so the platform has to start real
  // threads.
  platform_.SetThreadMode(platform::headless::ThreadMode::Real);
  ProgressDialog progress;
  bool sawFinished = false;
  platform_.QueueDialog([&](HeadlessWindow& d) {
    // The worker goes on while the dialog shows; its lines reach the dialog at each refresh.
    for (int i = 0; i < 5000 && d.GetText(1) != "Finished"; ++i) {
      // Each turn moves the platform's clock by one refresh period, while the sleep gives the
      // worker real time to go on. The count of 5000 keeps a worker that never finishes from
      // hanging the test.
      platform_.AdvanceTime(200);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sawFinished = d.GetText(1) == "Finished";
    EXPECT_EQ(d.GetText(L::kMessageLine1), "Import Complete");
    d.Click(1);
  });
  std::thread worker([&] {
    progress.Start("Adding...", "Looking for Files...");
    for (int i = 0; i < 20; ++i) {
      progress.Request().SetLine(2, "file " + std::to_string(i));
      // The highest value is 19 * 4 = 76, so the loop never reaches 100 and "Finished" can appear
      // only after Finish has been called.
      progress.Request().SetPercent(static_cast<std::uint32_t>(i * 4));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    progress.Finish("Import Complete");
  });
  // The join comes before any pumping on this thread, so Start and Finish must both return without
  // its help.
  worker.join();
  // Asked with a wait of zero, so that WaitClosed only polls and the pumping goes on between the
  // polls.
  EXPECT_TRUE(platform_.PumpUntil([&] { return progress.WaitClosed(0); }, 10000));
  EXPECT_TRUE(sawFinished);
  EXPECT_TRUE(progress.Pressed());
}

TEST_F(MessageDialogTest, FirstRunWelcomeIsAMessageDialogBeforeAnyWindow) {
  // The process id keeps parallel runs apart. The closing slash is needed because file names are
  // appended directly, as two lines below.
  const std::string dir =
      ::testing::TempDir() + "vantro-welcome-" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(dir);
  // The greeting belongs to a first run, so a settings file left over from an earlier run must be
  // gone before LoadSettings is called.
  std::filesystem::remove(dir + "dVantro.dat");
  SetFirstRunGreeting(&ShowWelcome);
  // Starts true, so the test fails if the greeting never opens and the script does not run.
  bool windowExisted = true;
  platform_.QueueDialog([&](HeadlessWindow& d) {
    windowExisted = platform_.MainWindow() != nullptr;
    EXPECT_EQ(d.Owner(), nullptr);
    EXPECT_EQ(d.GetText(L::kMessageLine1), "Thanks for trying Vantro. We hope you like it.");
    EXPECT_EQ(d.GetText(L::kMessageLine2), "");
    EXPECT_EQ(d.GetText(L::kMessageLine3),
              "Add music with Import: choose a source, then press '...'");
    EXPECT_EQ(d.GetText(L::kMessageLine4), "Help: choose 'Help' under View Mode, or press F1");
    EXPECT_EQ(d.GetText(1), "Continue");
    d.Click(1);
  });
  LoadSettings(dir);
  // The greeting hook is global. Left in place, it could open a dialog during a later test that
  // loads settings and has queued no script for it.
  SetFirstRunGreeting({});
  EXPECT_FALSE(windowExisted);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  // An ASSERT rather than an EXPECT, because the next line indexes the first dialog and must not
  // run on an empty list.
  ASSERT_EQ(platform_.Dialogs().size(), 1u);
  EXPECT_EQ(platform_.Dialogs()[0].templateId, 1005u);
  EXPECT_EQ(State().PrepareCount, 200u);  // the first-run values follow
  std::filesystem::remove_all(dir);
}

TEST_F(MessageDialogTest, ConfirmDeleteAsksOwnedByTheMainWindow) {
  // Button 1 must make ConfirmDelete return true and button 2 false, so a deletion goes ahead only
  // on an explicit OK.
  for (platform::ControlId button : {1u, 2u}) {
    platform_.QueueDialog([&](HeadlessWindow& d) {
      EXPECT_EQ(d.GetText(L::kMessageLine2), "Confirm?");
      EXPECT_EQ(d.GetText(1), "OK");
      d.Click(button);
    });
    EXPECT_EQ(ConfirmDelete(), button == 1);
  }
}

}  // namespace
}  // namespace vantro
