// What only the headless platform offers: inspection and the test's control over time,
// scripts and threads. Plus the interface's pure helpers.
#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"
#include "tests/platform/fixture.h"

namespace vantro::platform::test {
namespace {

using headless::HeadlessPlatform;
using headless::HeadlessWindow;

// googletest builds a new fixture for each test, so clock, queues and records start fresh with p.
// Clearing the current platform in TearDown comes before p is destroyed.
class Headless : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrent(&p); }
  void TearDown() override { SetCurrent(nullptr); }
  // The window gets a plain pointer to ev, so the recorder must live as long as events can arrive.
  // Returns the concrete window, which offers the inspection calls that Window lacks.
  HeadlessWindow* Main(Recorder& ev, int w = 122, int h = 55) {
    MainWindowSpec desc;
    desc.className = desc.title = "Vantro";
    desc.width = w;
    desc.height = h;
    desc.events = &ev;
    p.CreateMainWindow(desc);
    return p.Main();
  }
  HeadlessPlatform p;
};

TEST_F(Headless, TimeFiresDueTimersInOrderAfterPostedWork) {
  Recorder ev;
  HeadlessWindow* w = Main(ev);
  EXPECT_TRUE(w->DefaultPosition());
  w->SetTimer(1, 1000);
  w->SetTimer(2, 100);
  w->PostCommand(5);
  ev.onTimer = [&](Window&, std::uint32_t id) { ev.log.push_back("timer " + std::to_string(id)); };
  p.AdvanceTime(1000);
  // Twelve entries: the posted command, ten ticks of timer 2 at 100 to 1000 ms, and one tick of
  // timer 1 at 1000 ms.
  ASSERT_EQ(ev.log.size(), 12u);
  EXPECT_EQ(ev.log[0], "command 5:0") << "posted work runs before the first tick";
  EXPECT_EQ(ev.TimerCount(2), 10);
  EXPECT_EQ(ev.TimerCount(1), 1);
  EXPECT_EQ(p.TickCount(), 1000u);
  // Restarting a timer moves its deadline.
  w->SetTimer(1, 1000);
  // The restart at 1000 puts the deadline at 2000; the clock stops at 1999, one short of it.
  p.AdvanceTime(999);
  EXPECT_EQ(ev.TimerCount(1), 1);
  // Firing by hand works only for a running timer, needs no time to pass and leaves the timer
  // running, as the list below shows.
  EXPECT_TRUE(w->FireTimer(1));
  EXPECT_FALSE(w->FireTimer(3));
  EXPECT_EQ(w->RunningTimers(), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(Headless, TickCountWrapsAtThirtyTwoBits) {
  p.SetTickCount(0xFFFFFFF0u);
  // The start is 16 below the 32-bit limit, so 16 of the 32 ms reach zero and the other 16 remain.
  p.AdvanceTime(32);
  EXPECT_EQ(p.TickCount(), 16u);
}

TEST_F(Headless, DialogsAreRecordedAndUnansweredOnesCancelled) {
  Recorder mainEv;
  HeadlessWindow* w = Main(mainEv);
  static constexpr DialogControl kControls[] = {
      {1210, ControlKind::Button, "10", {1, 1, 13, 12}},
      {2, ControlKind::Button, "Cancel", {1, 53, 41, 12}}};
  DialogTemplate t;
  t.templateId = 1006;
  t.noCaption = true;
  t.width = 43;
  t.height = 66;
  t.font = FontSpec{true, 0, 14};
  t.controls = kControls;
  Recorder ev;
  // Ending with the command's own id lets the dialog result tell which control was used.
  ev.onCommand = [](Window& d, ControlId id, std::uint32_t) { d.EndDialog(static_cast<int>(id)); };
  // No script: cancelled as if by Escape.
  EXPECT_EQ(p.RunDialog(t, ev, w), 2);
  // A script that leaves the dialog open: it ends with -1.
  p.QueueDialog([](HeadlessWindow&) {});
  EXPECT_EQ(p.RunDialog(t, ev, w), -1);
  p.QueueDialog([](HeadlessWindow& d) { EXPECT_TRUE(d.Click(1210)); });
  // Run without an owner this time, so the record must hold a null owner beside the earlier one
  // that holds w.
  EXPECT_EQ(p.RunDialog(t, ev, nullptr), 1210);
  ASSERT_EQ(p.Dialogs().size(), 3u);
  EXPECT_FALSE(p.Dialogs()[0].scripted);
  EXPECT_TRUE(p.Dialogs()[1].leftOpen);
  EXPECT_EQ(p.Dialogs()[2].result, 1210);
  EXPECT_EQ(p.Dialogs()[2].owner, nullptr);
  EXPECT_EQ(p.Dialogs()[0].owner, w);
  EXPECT_EQ(p.Dialogs()[0].templateId, 1006u);
  // Rectangles follow the template's font: 14 points are 19 pixels, 8 of them a char width.
  const headless::Control* ten = p.Dialogs()[2].Find(1210);
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ten->rect, DialogUnitsToPixels({1, 1, 13, 12}, 9, 19));
  // Each run used up its script, so nothing is left to answer a later dialog by mistake.
  EXPECT_EQ(p.DialogScriptsLeft(), 0u);
}

TEST_F(Headless, KeysReachTheFocusedControlAsTyping) {
  Recorder ev;
  HeadlessWindow* w = Main(ev, 300, 200);
  w->CreateControl({10, ControlKind::Field, "", {0, 0, 50, 20}, kEditable | kNumberOnly});
  w->CreateControl({11, ControlKind::Field, "ro", {0, 30, 50, 20}});
  w->SetFocus(10);
  // The number-only field refuses the letter. Then 4 is typed, erased and replaced by 2, which
  // leaves "2".
  EXPECT_FALSE(p.PressKey('A'));
  EXPECT_FALSE(p.PressKey('4'));
  EXPECT_FALSE(p.PressKey(keys::kBackspace));
  EXPECT_FALSE(p.PressKey('2'));
  EXPECT_EQ(w->GetText(10), "2");
  w->SetFocus(11);
  p.PressKey('B');
  EXPECT_EQ(w->GetText(11), "ro");
  // Refused keys count as delivered too: four went to field 10 and one to the read-only field 11.
  // Only the 4, the backspace and the 2 changed text, hence three notices below.
  ASSERT_EQ(p.DeliveredKeys().size(), 5u);
  EXPECT_EQ(p.DeliveredKeys()[0].control, 10u);
  EXPECT_EQ(p.DeliveredKeys()[4].control, 11u);
  // Typing into the editable field sent its change notices.
  EXPECT_EQ(ev.commands.size(), 3u);
  EXPECT_EQ(ev.commands[0].code, kEditChange);
}

TEST_F(Headless, DeferredIdleThreadsRunWhenTheTestSays) {
  std::vector<int> order;
  p.StartIdleThread([&] { order.push_back(1); });
  p.StartIdleThread([&] {
    order.push_back(2);
    p.StartIdleThread([&] { order.push_back(3); });
  });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(p.IdleThreadsQueued(), 2u);
  // Work queued by running work is taken in the same call, so three run although two were waiting.
  EXPECT_EQ(p.RunIdleThreads(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(p.IdleThreadsStarted(), 3u);
}

TEST_F(Headless, FakePlayerFollowsTimeAndItsMedia) {
  Recorder ev;
  HeadlessWindow* w = Main(ev);
  p.SetMedia("/m/tune.mid", {3000, false, false});
  auto player = p.CreatePlayer(*w);
  ASSERT_TRUE(player->Open("/m/tune.mid"));
  player->PlayFrom(2000);  // MIDI cannot seek: it plays from the start
  p.AdvanceTime(500);
  EXPECT_EQ(player->Position(), 500u);
  p.AdvanceTime(5000);
  // 5500 ms have passed since the start, but the position stops at the media's length of 3000.
  EXPECT_EQ(player->Position(), 3000u);
  player->SetFullScreen(true);
  EXPECT_TRUE(player->IsFullScreen());
  player.reset();  // destroying closes it
  // The platform keeps the player's state after the player itself is gone, so it can still be read
  // here.
  headless::PlayerState* s = p.LastPlayer();
  EXPECT_TRUE(s->closed);
  // The log holds what was asked, so it shows 2000 although playing began at 0.
  EXPECT_EQ(s->log, (std::vector<std::string>{"Open /m/tune.mid", "PlayFrom 2000", "FullScreen 1",
                                              "Close"}));
}

TEST_F(Headless, DesktopAnswersAndRecords) {
  Recorder ev;
  HeadlessWindow* w = Main(ev);
  p.QueuePopupAnswer(2017);  // not offered: nothing chosen
  {
    // What was offered is recorded whole, though the caller's texts go.
    std::string help = "Help";
    const MenuEntry menu[] = {{2000, help}};
    // A queued answer counts only if the menu offers that id. This menu has 2000 alone, so 2017
    // gives 0.
    EXPECT_EQ(w->PopupMenu(menu), 0u);
    help = "gone";
  }
  ASSERT_EQ(p.PopupMenus().size(), 1u);
  EXPECT_EQ(p.PopupMenus()[0][0].text, "Help");
  p.TrayAdd("Vantro 1.01");
  p.TrayModify("x");
  p.TrayDelete();
  ASSERT_EQ(p.TrayOps().size(), 3u);
  EXPECT_EQ(p.TrayOps()[1].tip, "x");
  EXPECT_FALSE(p.TrayShown());
  EXPECT_TRUE(p.OpenDocument("/opt/vantro/ReadMe.htm"));
  EXPECT_EQ(p.OpenedDocuments(), std::vector<std::string>{"/opt/vantro/ReadMe.htm"});
  p.SetScreenSize({1920, 1080});
  w->Show(ShowCommand::Maximize);
  // The maximised frame takes the screen size set just above, starting at the origin.
  EXPECT_EQ(w->FrameRect(), (Rect{0, 0, 1920, 1080}));
  // Minimised from maximised, a restore brings back the maximised window.
  w->Show(ShowCommand::Minimize);
  w->Show(ShowCommand::Restore);
  EXPECT_TRUE(w->IsMaximized());
  // The restore is reported as Maximized, the state the window returns to, so three Show calls
  // give three events.
  EXPECT_EQ(ev.sizes, (std::vector<SizeEvent>{SizeEvent::Maximized, SizeEvent::Minimized,
                                              SizeEvent::Maximized}));
}

TEST_F(Headless, RunPumpsUntilQuit) {
  Recorder ev;
  HeadlessWindow* w = Main(ev);
  ev.onCommand = [&](Window&, ControlId id, std::uint32_t) {
    if (id == 2012) p.Quit(3);
  };
  // Run does not return before a quit, so the test acts from inside it: the script posts a
  // command, the loop delivers it, and the handler quits with 3.
  p.SetRunScript([&] { w->PostCommand(2012); });
  EXPECT_EQ(p.Run(), 3);
  HeadlessPlatform other;
  // With no run script the loop gives up with -1 rather than waiting for a quit that cannot come.
  EXPECT_EQ(other.Run(), -1);
}

TEST(PlatformHelpers, TipsAreCutWithoutSplittingCharacters) {
  EXPECT_EQ(CutTip("Vantro 1.01"), "Vantro 1.01");
  // 127 bytes is the longest tip kept whole; the 128th byte is dropped.
  std::string exact(127, 'a');
  EXPECT_EQ(CutTip(exact), exact);
  EXPECT_EQ(CutTip(exact + "b"), exact);
  // "é" is two bytes; at bytes 126 and 127 it would be split, so it goes whole.
  std::string accented = std::string(126, 'a') + "\xc3\xa9" + "z";
  EXPECT_EQ(CutTip(accented), std::string(126, 'a'));
  EXPECT_EQ(CutTip(""), "");
}

TEST(PlatformHelpers, DialogUnitsRoundToTheNearestPixel) {
  // Horizontal units are quarters of the first base number and vertical ones eighths of the
  // second. 85 * 6 / 4 = 127.5 gives 128, and 52 * 13 / 8 = 84.5 gives 85, so halves round up.
  EXPECT_EQ(DialogUnitsToPixels({85, 52, 50, 14}, 6, 13), (Rect{128, 85, 75, 23}));
  EXPECT_EQ(DialogUnitsToPixels({1, 1, 2, 3}, 6, 13), (Rect{2, 2, 3, 5}));
  // Negative positions scale the same way: -2 * 6 / 4 is exactly -3.
  EXPECT_EQ(DialogUnitsToPixels({-2, 0, 0, 0}, 6, 13), (Rect{-3, 0, 0, 0}));
  EXPECT_EQ(headless::MetricsOf(FontSpec{}).lineHeight, 13);
  // A height given in pixels is taken as the line height directly, with no conversion from points.
  EXPECT_EQ(headless::MetricsOf(FontSpec{true, 25, 0}).lineHeight, 25);
}

}  // namespace
}  // namespace vantro::platform::test
