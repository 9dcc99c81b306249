// The same cases on the headless and the Qt platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/platform/fixture.h"

namespace vantro::platform::test {
namespace {

using Cmd = Recorder::Command;

// One window gets a control of nearly every kind, and each is then read and changed through its
// id. The recorder keeps the commands the window sends, so the test can tell a change made by the
// program, which sends none, from a click, which sends one.
TEST_P(Contract, ControlsAreReadAndChangedById) {
  Recorder ev;
  Window* w = MakeMain(ev, 700, 400);
  ASSERT_TRUE(
      w->CreateControl({1000, ControlKind::Button, "Play", {3, 3, 55, 25}, kBorder | kTabStop}));
  ASSERT_TRUE(
      w->CreateControl({5381, ControlKind::Check, "Cover Art", {115, 130, 100, 20}, kTabStop}));
  ASSERT_TRUE(w->CreateControl({5360, ControlKind::Group, "FileTypes", {8, 110, 300, 70}}));
  ASSERT_TRUE(w->CreateControl({5347, ControlKind::Label, "Note", {8, 190, 40, 20}}));
  ASSERT_TRUE(w->CreateControl({5313, ControlKind::Field, "/music/a.mp3", {8, 210, 200, 20}}));
  ASSERT_TRUE(w->CreateControl({5202, ControlKind::Button, "Disc", {400, 50, 55, 55}, kHidden}));
  ASSERT_TRUE(
      w->CreateControl({1001, ControlKind::Field, "", {8, 240, 100, 20}, kEditable | kDisabled}));
  ASSERT_TRUE(w->CreateControl({600, ControlKind::Rule, "", {30, 5, 1, 65}}));
  ASSERT_TRUE(w->CreateControl({601, ControlKind::Icon, "500", {5, 10, 20, 20}}));
  // A second control with an id already taken: lookups find the first.
  ASSERT_TRUE(w->CreateControl({5347, ControlKind::Label, "Mode", {3, 300, 40, 20}}));

  EXPECT_EQ(w->GetText(1000), "Play");
  EXPECT_EQ(w->GetText(5381), "Cover Art");
  EXPECT_EQ(w->GetText(5360), "FileTypes");
  EXPECT_EQ(w->GetText(5313), "/music/a.mp3");
  EXPECT_EQ(w->GetText(5347), "Note");
  w->SetText(1000, "Stop");
  // The two escaped bytes are the UTF-8 form of an accented e; the text has to come back byte for
  // byte.
  w->SetText(5313, "Caf\xc3\xa9");
  EXPECT_EQ(w->GetText(1000), "Stop");
  EXPECT_EQ(w->GetText(5313), "Caf\xc3\xa9");

  EXPECT_TRUE(w->IsControlVisible(1000));
  EXPECT_FALSE(w->IsControlVisible(5202));
  w->ShowControl(5202, true);
  w->ShowControl(5347, false);
  EXPECT_TRUE(w->IsControlVisible(5202));
  EXPECT_FALSE(w->IsControlVisible(5347));
  // Hiding a control leaves its rectangle readable. The answer is that of the first 5347, at 8,
  // 190, and not of the second, at 3, 300.
  EXPECT_EQ(w->ControlRect(5347), (Rect{8, 190, 40, 20}));

  EXPECT_FALSE(w->IsControlEnabled(1001));
  w->EnableControl(1001, true);
  EXPECT_TRUE(w->IsControlEnabled(1001));
  w->EnableControl(1000, false);
  // A click on a disabled button is refused and must send nothing, which the comparison of the
  // whole command list further down also proves. The button is enabled again because that later
  // click has to succeed.
  EXPECT_FALSE(d().Click(*w, 1000));
  w->EnableControl(1000, true);

  EXPECT_EQ(w->ControlRect(1000), (Rect{3, 3, 55, 25}));
  w->MoveControl(1000, {10, 12, 60, 26});
  EXPECT_EQ(w->ControlRect(1000), (Rect{10, 12, 60, 26}));

  FontSpec big{true, 25, 0};
  w->SetFont(5313, big);
  EXPECT_EQ(w->GetFont(5313), big);
  // The font belongs to one control: setting it on 5313 leaves 1000 with the default.
  EXPECT_EQ(w->GetFont(1000), FontSpec{});
  w->SetTooltip(1000, "Start/Stop Vantro");
  EXPECT_EQ(w->GetTooltip(1000), "Start/Stop Vantro");

  // Clicking: a button sends its command; a check box toggles, then sends its command.
  w->SetCheck(5381, true);
  EXPECT_TRUE(w->IsChecked(5381));
  EXPECT_TRUE(d().Click(*w, 1000));
  EXPECT_TRUE(d().Click(*w, 5381));
  EXPECT_FALSE(w->IsChecked(5381));
  // The list is compared whole: two clicks, two commands, in the order of the clicks. The box was
  // set before its click, so the toggle took it from checked to unchecked.
  EXPECT_EQ(ev.commands, (std::vector<Cmd>{{1000, kClicked}, {5381, kClicked}}));
  // Setting a check from the program sends nothing.
  w->SetCheck(5381, true);
  EXPECT_EQ(ev.commands.size(), 2u);

  // Missing ids answer empty and do no harm.
  EXPECT_FALSE(w->HasControl(4242));
  // The rule has no text, yet it counts as a control and is found by its id.
  EXPECT_TRUE(w->HasControl(600));
  EXPECT_EQ(w->GetText(4242), "");
  EXPECT_FALSE(w->IsChecked(4242));
  EXPECT_EQ(w->ControlRect(4242), Rect{});
  w->SetText(4242, "x");
  w->ShowControl(4242, false);
  EXPECT_FALSE(d().Click(*w, 4242));
}

// Items are counted from 0 and a selection of -1 means none. The program's own calls stay silent;
// only a choice made as the user would make it, through the driver, sends a command.
TEST_P(Contract, CombosHoldItemsAndSelection) {
  Recorder ev;
  Window* w = MakeMain(ev, 400, 300);
  ASSERT_TRUE(
      w->CreateControl({7000, ControlKind::Combo, "", {100, 80, 110, 180}, kBorder | kTabStop}));
  const char* views[] = {"Tune", "File", "Filter", "Misc", "System", "Help"};
  for (int i = 0; i < 6; ++i) w->ComboInsert(7000, i, views[i]);
  EXPECT_EQ(w->ComboCount(7000), 6);
  // Filling the combo selects nothing by itself.
  EXPECT_EQ(w->ComboSelection(7000), -1);
  EXPECT_EQ(w->ComboItem(7000, 4), "System");
  EXPECT_EQ(w->ComboItem(7000, 6), "");
  w->ComboSelect(7000, 4);
  EXPECT_EQ(w->ComboSelection(7000), 4);
  w->ComboSelect(7000, 10);  // one past the items and beyond: no selection
  EXPECT_EQ(w->ComboSelection(7000), -1);
  // The out-of-range call above already left no selection, so an item is selected first; otherwise
  // clearing with -1 would prove nothing.
  w->ComboSelect(7000, 2);
  w->ComboSelect(7000, -1);
  EXPECT_EQ(w->ComboSelection(7000), -1);
  // An index of -1 appends: with items 0 to 5 present, the new one becomes item 6.
  w->ComboInsert(7000, -1, "Last");
  EXPECT_EQ(w->ComboItem(7000, 6), "Last");
  EXPECT_TRUE(ev.commands.empty()) << "the program's own changes send no command";

  ASSERT_TRUE(d().ChooseItem(*w, 7000, 5));
  EXPECT_EQ(w->ComboSelection(7000), 5);
  EXPECT_EQ(ev.commands, (std::vector<Cmd>{{7000, kSelChange}}));

  // Item 5 is still selected here, so the reset has both items and a selection to drop.
  w->ComboReset(7000);
  EXPECT_EQ(w->ComboCount(7000), 0);
  EXPECT_EQ(w->ComboSelection(7000), -1);
}

// Rows and columns are counted from 0. Reads outside the list answer empty, 0 or -1, and writes
// outside it change nothing, so callers may pass an index that has gone stale.
TEST_P(Contract, ReportListRowsCellsAndColumns) {
  Recorder ev;
  Window* w = MakeMain(ev, 800, 500);
  constexpr ControlId kList = 5500;
  ASSERT_TRUE(w->CreateControl({kList, ControlKind::ListView, "", {0, 100, 800, 300}}));
  const char* titles[] = {"Title", "Artist", "Album", "FileName", "Type"};
  const int widths[] = {200, 200, 250, 120, 60};  // wider than their titles, and than the list
  // The widths add up to 830 in a list 800 wide. Each must be read back as given, neither shrunk
  // to fit the list nor cut to the title.
  for (int c = 0; c < 5; ++c) w->ListAddColumn(kList, c, titles[c], widths[c]);
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(w->ListColumnTitle(kList, c), titles[c]);
    EXPECT_EQ(w->ListColumnWidth(kList, c), widths[c]);
  }
  EXPECT_EQ(w->ListColumnWidth(kList, 5), 0);

  for (int r = 0; r < 3; ++r) {
    // The call returns the index where the row really landed, and the cells are written through
    // that index, since a requested index past the end is not the one used.
    int at = w->ListInsertRow(kList, r, "T" + std::to_string(r));
    EXPECT_EQ(at, r);
    w->ListSetCell(kList, at, 3, "/m/" + std::to_string(r) + ".mp3");
    w->ListSetCell(kList, at, 4, "Audio");
  }
  EXPECT_EQ(w->ListInsertRow(kList, 99, "end"), 3);  // past the end appends
  EXPECT_EQ(w->ListRowCount(kList), 4);
  EXPECT_EQ(w->ListCell(kList, 1, 0), "T1");
  EXPECT_EQ(w->ListCell(kList, 2, 3), "/m/2.mp3");
  // Row 3 was given only its first cell; a cell never set reads as empty.
  EXPECT_EQ(w->ListCell(kList, 3, 3), "");
  EXPECT_EQ(w->ListCell(kList, 7, 0), "");
  w->ListSetCell(kList, 0, 9, "ignored");  // no such column
  EXPECT_EQ(w->ListCell(kList, 0, 9), "");

  EXPECT_EQ(w->ListSelectedRow(kList), -1);
  w->ListSelectRow(kList, 2);
  EXPECT_EQ(w->ListSelectedRow(kList), 2);
  // The rows are T0, T1, T2 and end, with T2 selected at index 2. Once T0 is gone, T2 stands at
  // index 1 and the selected index has to follow it.
  w->ListDeleteRow(kList, 0);  // the selection stays with its row
  EXPECT_EQ(w->ListRowCount(kList), 3);
  EXPECT_EQ(w->ListCell(kList, 0, 0), "T1");
  EXPECT_EQ(w->ListSelectedRow(kList), 1);
  // Deleting the selected row clears the selection; it does not pass to a neighbour.
  w->ListDeleteRow(kList, 1);
  EXPECT_EQ(w->ListSelectedRow(kList), -1);
  w->ListEnsureVisible(kList, 0);
  w->ListDeleteRow(kList, 5);  // no such row
  EXPECT_EQ(w->ListRowCount(kList), 2);

  // Nothing was selected before, so the selection of row 1 checked below comes from the double
  // click itself.
  ASSERT_TRUE(d().DoubleClickRow(*w, kList, 1));
  EXPECT_EQ(ev.doubleClicks, std::vector<ControlId>{kList});
  EXPECT_EQ(w->ListSelectedRow(kList), 1);
  ASSERT_TRUE(d().RightClick(*w, kList));
  EXPECT_EQ(ev.contextMenus, std::vector<ControlId>{kList});

  w->ListClear(kList);
  EXPECT_EQ(w->ListRowCount(kList), 0);
  EXPECT_EQ(w->ListSelectedRow(kList), -1);
}

// Both controls keep a position within a range. The trackbar holds its own, while the up-down
// takes its position from the text of the field beside it, so the two can never disagree.
TEST_P(Contract, TrackbarAndUpDownPositions) {
  Recorder ev;
  Window* w = MakeMain(ev, 600, 400);
  ASSERT_TRUE(w->CreateControl({5210, ControlKind::Trackbar, "", {0, 200, 300, 20}}));
  w->SetRange(5210, 0, 100);
  w->SetPosition(5210, 40);
  EXPECT_EQ(w->GetPosition(5210), 40);
  // A position outside the range is brought to its nearest end: 150 in 0 to 100 becomes 100.
  w->SetPosition(5210, 150);
  EXPECT_EQ(w->GetPosition(5210), 100);
  EXPECT_TRUE(ev.sliders.empty());
  // Only a move by the user reports to the recorder; the two positions set by the program above
  // left its list empty.
  ASSERT_TRUE(d().MoveSlider(*w, 5210, 30));
  EXPECT_EQ(ev.sliders, (std::vector<std::pair<ControlId, int>>{{5210, 30}}));
  EXPECT_EQ(w->GetPosition(5210), 30);

  // An up-down sits at the right edge of the field made just before it and writes into it.
  ASSERT_TRUE(w->CreateControl(
      {1035, ControlKind::Field, "12", {73, 123, 60, 14}, kEditable | kNumberOnly | kBorder}));
  ASSERT_TRUE(w->CreateControl({1129, ControlKind::UpDown, "", {112, 123, 15, 14}}));
  // The field was asked for at x 73 with a width of 60, so its right edge is 133. The up-down
  // takes the last 15 of that, from 118, and the field shrinks to 45. The x of 112 given for the
  // up-down is not used.
  Rect field = w->ControlRect(1035), spin = w->ControlRect(1129);
  EXPECT_EQ(field.x, 73);
  EXPECT_EQ(field.w, 45);
  EXPECT_EQ(spin, (Rect{118, 123, 15, 14}));
  w->SetRange(1129, 0, 32767);
  EXPECT_EQ(w->GetPosition(1129), 12);
  w->SetPosition(1129, 300);
  EXPECT_EQ(w->GetText(1035), "300");
  ASSERT_TRUE(d().Spin(*w, 1129, +1));
  EXPECT_EQ(w->GetText(1035), "301");
  // The command carries the id of the up-down, not of the field whose text it changed.
  EXPECT_EQ(ev.commands.back(), (Cmd{1129, kSpinChange}));
  w->SetText(1035, "5");
  EXPECT_EQ(w->GetPosition(1129), 5);
  ASSERT_TRUE(d().Spin(*w, 1129, -1));
  EXPECT_EQ(w->GetText(1035), "4");
  // Narrowing the range does not stop the field from holding a larger number. The limit is applied
  // when the position is read: a text of 50 gives 10.
  w->SetRange(1129, 0, 10);
  w->SetText(1035, "50");
  EXPECT_EQ(w->GetPosition(1129), 10);
}

// Timers are known by an id within their window. Killing one that does not run is allowed, and a
// period of 0 means that no such timer runs.
TEST_P(Contract, TimersByIdFireAtTheirPeriod) {
  Recorder ev;
  Window* w = MakeMain(ev);
  w->SetTimer(1, 1000);
  EXPECT_TRUE(w->TimerRunning(1));
  EXPECT_EQ(w->TimerPeriod(1), 1000u);
  w->SetTimer(1, 100);  // setting it again restarts it with the new period
  EXPECT_EQ(w->TimerPeriod(1), 100u);
  w->KillTimer(1);
  EXPECT_FALSE(w->TimerRunning(1));
  EXPECT_EQ(w->TimerPeriod(1), 0u);
  w->KillTimer(1);

  w->SetTimer(2, 20);
  w->SetTimer(3, 2000);
  // A period of 20 ms has room for about ten ticks in 200 ms. Asking for only three keeps a slow
  // machine from failing the test, while the timer of 2000 ms is far from due.
  d().Pass(200);
  EXPECT_GE(ev.TimerCount(2), 3);
  EXPECT_EQ(ev.TimerCount(3), 0);

  // A timer killed by its own tick does not come again.
  ev.onTimer = [](Window& win, std::uint32_t id) {
    if (id == 2) win.KillTimer(2);
  };
  int before = ev.TimerCount(2);
  d().Pass(150);
  // The count was taken after the handler was set and before the loop ran again, so exactly one
  // more tick may come, although 150 ms would hold seven.
  EXPECT_EQ(ev.TimerCount(2), before + 1);
  EXPECT_FALSE(w->TimerRunning(2));
}

// Posting only queues. The order is checked on the log, which mixes commands and button events in
// one sequence; the command list alone could not show where the right button fell.
TEST_P(Contract, PostedWorkRunsLaterInOrder) {
  Recorder ev;
  Window* w = MakeMain(ev);
  ev.onCommand = [](Window& win, ControlId id, std::uint32_t) {
    if (id == 1) win.PostCommand(9);  // posted from a handler: runs after the earlier posts
  };
  w->PostCommand(1);
  w->PostCommand(5000, kSelChange);
  w->PostRightButtonUp();
  w->PostCommand(3);
  EXPECT_TRUE(ev.log.empty()) << "nothing runs before the loop does";
  // The four commands awaited are 1, 5000, 3 and 9. The last is posted only while 1 is being
  // handled, so the loop has to take work added during its run, and 9 must come after 3.
  d().PumpUntil([&] { return ev.commands.size() >= 4; }, 2000);
  EXPECT_EQ(ev.log, (std::vector<std::string>{"command 1:0", "command 5000:1", "rbuttonup",
                                              "command 3:0", "command 9:0"}));
}

// The hook is shown every key pressed here and answers true to consume it. The test checks both
// sides: what the hook saw, and what was left for the field.
TEST_P(Contract, KeyHookSeesKeysBeforeTheFocusedControl) {
  Recorder ev;
  Window* w = MakeMain(ev, 400, 300);
  ASSERT_TRUE(w->CreateControl(
      {1001, ControlKind::Field, "", {8, 8, 200, 20}, kEditable | kBorder | kTabStop}));
  w->Show(ShowCommand::Normal);
  d().Pump();
  std::vector<std::uint32_t> seen;
  p().SetKeyHook([&](std::uint32_t vk) {
    seen.push_back(vk);
    return vk == 'U' || vk == keys::kF1;
  });
  w->SetFocus(1001);
  d().PressKey('U');
  d().PressKey('X');
  d().PressKey('7');
  d().PressKey(keys::kF1);
  d().PressKey(keys::kNumpad0 + 3);
  d().Pump();
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{'U', 'X', '7', keys::kF1, keys::kNumpad0 + 3}));
  // Consumed keys never reach the field; the others are typed into it.
  EXPECT_EQ(w->GetText(1001), "x73");
  // The hook refers to the local list of keys, so it is taken off before that list goes out of
  // scope.
  p().SetKeyHook(nullptr);
}

namespace {

// A dialog as the program writes them: a constexpr table.
constexpr DialogControl kMessageControls[] = {
    {0, ControlKind::Icon, "500", {5, 10, 20, 20}},
    {600, ControlKind::Rule, "", {30, 5, 1, 65}},
    {850, ControlKind::Field, "", {34, 8, 156, 12}, kCentred},
    {1001, ControlKind::Field, "", {33, 33, 156, 12}, kEditable | kBorder | kTabStop},
    {1, ControlKind::Button, "Continue", {85, 52, 50, 14}, kDefaultButton | kTabStop},
    {2, ControlKind::Button, "Cancel", {138, 52, 50, 14}, kHidden | kTabStop},
    {3, ControlKind::Button, "More", {5, 52, 50, 14}, kTabStop},
};
// The size, like the rectangles in the table, is in dialog units, which are turned into pixels by
// the dialog's font.
constexpr DialogTemplate kMessage{1005, "Vantro 1.01", false, 190, 72, {}, kMessageControls};

DialogTemplate MessageTemplate() { return kMessage; }

// Ends the dialog with the id of button 1 or 2.
void EndOnButtons(Recorder& ev) {
  // The handler captures nothing, so it stays valid after this function returns. Button 3 is left
  // out on purpose of use: a click on it leaves the dialog open, and a test may give it another
  // task.
  ev.onCommand = [](Window& dlg, ControlId id, std::uint32_t) {
    if (id == 1 || id == 2) dlg.EndDialog(static_cast<int>(id));
  };
}

}  // namespace

// RunDialog does not return until the dialog has ended, so all that happens inside is prepared
// beforehand: the init handler fills the dialog, then the script given to the driver acts as the
// user and makes the checks while the dialog's loop runs.
TEST_P(Contract, DialogRunsItsOwnLoopWhileTheWindowGoesOn) {
  Recorder mainEv;
  Window* w = MakeMain(mainEv);
  w->Show(ShowCommand::Normal);
  w->SetTimer(1, 20);
  Recorder ev;
  EndOnButtons(ev);
  ev.onInit = [](Window& dlg) {
    dlg.SetText(850, "Confirm?");
    dlg.SetTimer(1, 20);
  };
  bool scripted = false;
  d().WhenDialogOpens([&](Window& dlg) {
    scripted = true;
    EXPECT_EQ(dlg.GetText(850), "Confirm?");
    EXPECT_FALSE(dlg.IsControlVisible(2));
    // Rectangles follow the dialog font: two 50-unit buttons are as wide as each other, and
    // the 53 units between their left edges are 53/50 of that width.
    Rect b1 = dlg.ControlRect(1), b2 = dlg.ControlRect(2);
    EXPECT_GT(b1.w, 20);
    EXPECT_EQ(b1.w, b2.w);
    // The left edges are at 85 and 138 units, 53 apart. With buttons 75 pixels wide, 75 * 53 / 50
    // gives 79; a difference of 2 is allowed because each edge is rounded to pixels separately.
    EXPECT_NEAR(b2.x - b1.x, b1.w * 53 / 50, 2);
    EXPECT_GT(b1.h, 10);
    w->PostCommand(77);
    d().Pass(200);
    // Both windows use timer id 1. Each recorder gets only its own ticks, so the ids do not clash
    // between windows.
    EXPECT_GE(ev.TimerCount(1), 2) << "the dialog's timer runs";
    EXPECT_GE(mainEv.TimerCount(1), 2) << "the main window's timer runs meanwhile";
    EXPECT_EQ(mainEv.commands, (std::vector<Cmd>{{77, kClicked}})) << "posted work runs";
    dlg.SetText(1001, "typed");
    EXPECT_TRUE(d().Click(dlg, 1));
  });
  int result = p().RunDialog(MessageTemplate(), ev, w);
  // Shows that the script ran; without this the checks inside it could be skipped unnoticed.
  EXPECT_TRUE(scripted);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ev.commands, (std::vector<Cmd>{{1, kClicked}}));
  // After the dialog ended its timer is gone; the main window's goes on.
  int dialogTicks = ev.TimerCount(1);
  d().Pass(100);
  EXPECT_EQ(ev.TimerCount(1), dialogTicks);
  EXPECT_TRUE(w->TimerRunning(1));
}

// Each case acts on a fresh dialog, and the result tells which command arrived, because the
// handler ends the dialog with the id of the button.
TEST_P(Contract, DialogKeysAndCloseSendTheirCommands) {
  Recorder mainEv;
  Window* w = MakeMain(mainEv);
  std::vector<std::uint32_t> hooked;
  p().SetKeyHook([&](std::uint32_t vk) {
    hooked.push_back(vk);
    // The hook claims every key. Were it asked during a dialog, the key would be lost to the
    // dialog as well as listed.
    return true;
  });
  struct Case {
    const char* name;
    std::function<void(Window&)> act;
    int result;
  };
  // Escape and closing the frame both stand for button 2, even though that button is hidden;
  // Return in a field stands for the default button, 1.
  std::vector<Case> cases = {
      {"escape", [&](Window&) { d().PressKey(keys::kEscape); }, 2},
      {"return on a field",
       [&](Window& dlg) {
         dlg.SetFocus(1001);
         d().PressKey(keys::kReturn);
       },
       1},
      {"frame closed", [&](Window& dlg) { d().UserClose(dlg); }, 2},
  };
  for (const Case& c : cases) {
    Recorder ev;
    EndOnButtons(ev);
    d().WhenDialogOpens(c.act);
    EXPECT_EQ(p().RunDialog(MessageTemplate(), ev, w), c.result) << c.name;
  }
  // Keys typed in a dialog go to its control, never to the hook.
  Recorder ev;
  EndOnButtons(ev);
  std::string typed;
  d().WhenDialogOpens([&](Window& dlg) {
    dlg.SetFocus(1001);
    d().PressKey('U');
    d().PressKey('2');
    d().Pump();
    typed = dlg.GetText(1001);
    // No button has the id 5, so a result of 5 shows that this call ended the dialog, and not one
    // of the keys.
    dlg.EndDialog(5);
  });
  EXPECT_EQ(p().RunDialog(MessageTemplate(), ev, nullptr), 5);
  EXPECT_EQ(typed, "u2");
  EXPECT_TRUE(hooked.empty());
  p().SetKeyHook(nullptr);
}

// A dialog may open another from its own handler. The outer handler then waits inside RunDialog
// until the inner one has ended, and only after that ends its own dialog.
TEST_P(Contract, NestedDialogsAndEndingBeforeTheLoop) {
  Recorder mainEv;
  Window* w = MakeMain(mainEv);
  Recorder outer, inner;
  EndOnButtons(inner);
  int innerResult = 0;
  outer.onCommand = [&](Window& dlg, ControlId id, std::uint32_t) {
    if (id == 3) {
      innerResult = p().RunDialog(MessageTemplate(), inner, &dlg);
      dlg.EndDialog(innerResult + 10);
    }
  };
  // The scripts are used in the order they are given, one for each dialog that opens. The first
  // clicks 3 in the outer dialog, which opens the inner; the second clicks 1 there. The inner
  // result is 1, and the 10 added to it makes the outer 11, so the two results cannot be confused.
  d().WhenDialogOpens([&](Window& dlg) { EXPECT_TRUE(d().Click(dlg, 3)); });
  d().WhenDialogOpens([&](Window& dlg) { EXPECT_TRUE(d().Click(dlg, 1)); });
  EXPECT_EQ(p().RunDialog(MessageTemplate(), outer, w), 11);
  EXPECT_EQ(innerResult, 1);

  // A dialog that ends while it starts never runs its loop.
  Recorder quick;
  quick.onInit = [](Window& dlg) { dlg.EndDialog(42); };
  EXPECT_EQ(p().RunDialog(MessageTemplate(), quick, w), 42);
}

// Windows held by the platform are counted before, during and after three dialogs. The count must
// rise while one runs and return to its start, so repeated dialogs do not pile up.
TEST_P(Contract, EndedDialogsAreFreedAndLateWorkForThemIsDropped) {
  Recorder mainEv;
  Window* w = MakeMain(mainEv);
  w->Show(ShowCommand::Normal);
  const std::size_t before = d().WindowsHeld();
  Recorder ev;
  EndOnButtons(ev);
  std::vector<std::size_t> during;
  for (int i = 0; i < 3; ++i) {
    d().WhenDialogOpens([&](Window& dlg) {
      during.push_back(d().WindowsHeld());
      dlg.SetTimer(1, 10);
      // The click ends the dialog, but the script is still running inside it, which is why the
      // dialog can be used for the two posts that follow.
      EXPECT_TRUE(d().Click(dlg, 1));
      // Work queued for the dialog after it ended runs once the dialog is gone: dropped.
      dlg.PostCommand(77);
      dlg.PostRightButtonUp();
    });
    EXPECT_EQ(p().RunDialog(MessageTemplate(), ev, w), 1);
    // Gives the dropped posts and the timer of 10 ms time to show themselves if they had outlived
    // the dialog.
    d().Pass(30);
  }
  ASSERT_EQ(during.size(), 3u);
  for (std::size_t n : during) EXPECT_GT(n, before) << "a running dialog holds its window";
  EXPECT_EQ(d().WindowsHeld(), before) << "ended dialogs hold nothing";
  // One click for each of the three dialogs and nothing else: no 77 got through.
  EXPECT_EQ(ev.commands, (std::vector<Cmd>(3, Cmd{1, kClicked})));
  EXPECT_TRUE(ev.timers.empty()) << "an ended dialog's timer is gone with it";
  EXPECT_EQ(std::count(ev.log.begin(), ev.log.end(), "rbuttonup"), 0);
  // The owner may be a dialog that has ended: a later box with it as owner is shown unowned.
  Window* gone = nullptr;
  Recorder quick;
  quick.onInit = [&](Window& dlg) {
    gone = &dlg;
    dlg.EndDialog(9);
  };
  EXPECT_EQ(p().RunDialog(MessageTemplate(), quick, w), 9);
  std::string shown;
  d().WhenMessageBoxOpens([&](const std::string& text) { shown = text; });
  // The pointer is only handed over as owner; the test does not read through it once its dialog
  // has ended.
  p().MessageBox(gone, "Vantro", "Vantro");
  EXPECT_EQ(shown, "Vantro");
}

// These calls block until they are answered, so each answer is given to the driver before the call
// that uses it. An empty answer stands for a cancelled dialog and comes back as no value.
TEST_P(Contract, MessageBoxFileDialogsAndPopupMenuAreAnswered) {
  Recorder ev;
  Window* w = MakeMain(ev);
  w->Show(ShowCommand::Normal);
  std::string shown;
  d().WhenMessageBoxOpens([&](const std::string& text) { shown = text; });
  p().MessageBox(w, "Thanks for trying Vantro.", "Vantro");
  EXPECT_EQ(shown, "Thanks for trying Vantro.");

  // The process id in the name keeps test programs running at the same time out of each other's
  // folder.
  auto dir =
      std::filesystem::temp_directory_path() / ("vantro_contract_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string existing = (dir / "list.m3u").string();
  std::ofstream(existing) << "a.mp3\r\n";
  FileDialogRequest request;
  request.title = "Open";
  request.filters = {{"Playlist (*.m3u)", "*.m3u"}, {"All files (*.*)", "*"}};
  request.filterIndex = 1;
  d().AnswerOpenFile(existing);
  auto opened = p().OpenFileDialog(w, request);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->path, existing);
  EXPECT_EQ(opened->filterIndex, 1);
  d().AnswerOpenFile(std::nullopt);
  EXPECT_FALSE(p().OpenFileDialog(w, request).has_value());

  // Unlike the file to open, this one is never created: a save dialog must accept a name that does
  // not exist yet.
  const std::string fresh = (dir / "Playlist.m3u").string();
  request.title = "Save As";
  request.proposedName = "Playlist.m3u";
  d().AnswerSaveFile(fresh);
  auto saved = p().SaveFileDialog(w, request);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->path, fresh);

  d().AnswerFolder(dir.string());
  auto folder = p().ChooseFolder(w, "Choose Folder");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(std::filesystem::path(*folder), dir);
  d().AnswerFolder(std::nullopt);
  EXPECT_FALSE(p().ChooseFolder(w, "Choose Folder").has_value());
  std::filesystem::remove_all(dir);

  std::vector<MenuEntry> menu = {{2000, "Help"},
                                 {2006, "About"},
                                 {2008, "On Top", true},
                                 {0, "", false, true},
                                 {1000, "Play"}};
  d().AnswerPopup(2006);
  EXPECT_EQ(w->PopupMenu(menu), 2006u);
  // A menu left without a choice returns 0, so 0 cannot serve as the id of an entry that can be
  // chosen.
  d().AnswerPopup(0);
  EXPECT_EQ(w->PopupMenu(menu), 0u);
}

// With no tray to show an icon, the calls still keep their state, and the tip can be read back.
// Deleting is allowed before the first add and twice in a row.
TEST_P(Contract, TrayWorksWithoutAHost) {
  Recorder ev;
  MakeMain(ev);
  EXPECT_FALSE(p().TrayAvailable());
  p().TrayDelete();  // harmless with no icon
  p().TrayAdd("Vantro 1.01");
  EXPECT_EQ(d().TrayTip(), "Vantro 1.01");
  std::string path = "/music/" + std::string(200, 'a') + ".mp3";
  p().TrayModify(path);
  // The tip is cut to 127 characters. The path has 7 + 200 + 4 = 211, so its start and 120 of the
  // repeated letters remain.
  EXPECT_EQ(d().TrayTip(), path.substr(0, 127));
  p().TrayDelete();
  p().TrayDelete();
}

// The window is reused under the same title: a second drawing replaces the first, and a text that
// is no drawing at all leaves the window open.
TEST_P(Contract, PictureWindowShowsAndReplacesItsDrawing) {
  Recorder ev;
  MakeMain(ev);
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"32\">"
      "<rect width=\"32\" height=\"32\" fill=\"#d9822b\"/></svg>";
  p().ShowPicture("Chart", svg);
  EXPECT_TRUE(d().PumpUntil([&] { return p().PictureShown(); }, 2000));
  p().ShowPicture("Chart", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\"/>");
  p().ShowPicture("Chart", "not a drawing at all");  // an empty window, quietly
  d().Pump();
  EXPECT_TRUE(p().PictureShown());
}

// One drop is one event holding all its paths. The names have a space and accented letters, which
// must arrive unchanged.
TEST_P(Contract, DroppedPathsArriveInTheirOrder) {
  Recorder ev;
  Window* w = MakeMain(ev);
  w->Show(ShowCommand::Normal);
  d().Pump();
  const std::vector<std::string> paths{"/music/One Folder", "/music/b \u00e9t\u00e9.mp3"};
  ASSERT_TRUE(d().DropPaths(*w, paths));
  d().Pump();
  ASSERT_EQ(ev.drops.size(), 1u);
  EXPECT_EQ(ev.drops[0], paths);
  EXPECT_FALSE(d().DropPaths(*w, {})) << "nothing to drop is no drop";
  d().Pump();
  EXPECT_EQ(ev.drops.size(), 1u);
}

// A window manager may carry out a change of state or place some time after it is asked. Each step
// therefore pumps the loop until the change shows or two seconds pass, and checks afterwards, so a
// timeout appears as a failed check.
TEST_P(Contract, WindowStatesAndPosition) {
  Recorder ev;
  Window* w = MakeMain(ev);
  EXPECT_FALSE(w->IsShown());
  w->Show(ShowCommand::Normal);
  // The outer size is the one asked for, once a window manager has told its frame.
  d().PumpUntil([&] { return w->FrameRect().w == 122 && w->FrameRect().h == 55; }, 2000);
  EXPECT_TRUE(w->IsShown());
  EXPECT_FALSE(w->IsMaximized());
  EXPECT_EQ(w->FrameRect().w, 122);
  EXPECT_EQ(w->FrameRect().h, 55);
  w->Move(40, 60);
  d().PumpUntil([&] { return w->FrameRect().x == 40 && w->FrameRect().y == 60; }, 2000);
  EXPECT_EQ(w->FrameRect().x, 40);
  EXPECT_EQ(w->FrameRect().y, 60);

  Size screen = p().ScreenSize();
  ASSERT_GT(screen.w, 200);
  ASSERT_GT(screen.h, 200);
  // Cleared so that the events looked at next come from maximizing and not from the first showing.
  // Only the last one is compared, since sizes may be reported on the way.
  ev.sizes.clear();
  w->Show(ShowCommand::Maximize);
  d().PumpUntil([&] { return w->ClientSize().w > 122; }, 2000);
  EXPECT_TRUE(w->IsMaximized());
  // More than half the screen is enough, as panels of the desktop can take part of it.
  EXPECT_GT(w->ClientSize().w, screen.w / 2);
  ASSERT_FALSE(ev.sizes.empty());
  EXPECT_EQ(ev.sizes.back(), SizeEvent::Maximized);

  w->Show(ShowCommand::Restore);
  d().PumpUntil([&] { return w->FrameRect().w == 122 && !w->IsMaximized(); }, 2000);
  EXPECT_FALSE(w->IsMaximized());
  EXPECT_EQ(w->FrameRect().w, 122);
  EXPECT_EQ(ev.sizes.back(), SizeEvent::Restored);

  w->Show(ShowCommand::Minimize);
  d().PumpUntil([&] { return w->IsMinimized(); }, 2000);
  EXPECT_TRUE(w->IsMinimized());
  EXPECT_EQ(ev.sizes.back(), SizeEvent::Minimized);
  w->Show(ShowCommand::Hide);
  EXPECT_FALSE(w->IsShown());
  // The window was minimized when it was hidden. One restore has to undo both.
  w->Show(ShowCommand::Restore);
  d().PumpUntil([&] { return w->IsShown() && !w->IsMinimized(); }, 2000);
  EXPECT_TRUE(w->IsShown());
  EXPECT_FALSE(w->IsMinimized());

  w->SetTopMost(true);
  EXPECT_TRUE(w->IsTopMost());
  // Qt hides a window when its flags are changed, so being on top must not cost the window its
  // place on the screen.
  EXPECT_TRUE(w->IsShown());
  w->SetTopMost(false);
  EXPECT_FALSE(w->IsTopMost());

  {
    // The window keeps its own copy: the caller's texts may go at once.
    std::vector<std::string> texts = {"", "Play", "Skip"};
    std::vector<MenuEntry> entries = {{0, texts[0], false, true}, {1, texts[1]}, {3, texts[2]}};
    w->SetSystemMenuEntries(entries);
    // Overwrites the texts the entries were made from. A window that had kept references to them
    // would now answer with a row of x.
    texts.assign(3, std::string(40, 'x'));
  }
  ASSERT_EQ(w->SystemMenuEntries().size(), 3u);
  EXPECT_EQ(w->SystemMenuEntries()[1].text, "Play");
  EXPECT_EQ(w->SystemMenuEntries()[2].text, "Skip");
}

// A saved corner comes from the settings file as a 32-bit word and may hold anything: the
// window still lands on the screen, and nothing on the way overflows (run under the sanitizers).
TEST_P(Contract, SavedCornersAnyValueKeepTheWindowOnTheScreen) {
  struct Case {
    const char* name;
    int corner;
    int expected;  // -1: anywhere on the screen
  };
  // The corner is used for x and y alike. Turned into an int, the word 0xFFFFFFFF is -1, so it
  // must end at 0 just as the second case does, and 0x80000000 is the lowest int. The largest int
  // lies beyond any screen, so there only the bounds are checked.
  const Case cases[] = {
      {"0", 0, 0},
      {"-1", -1, 0},
      {"2^31-1", 2147483647, -1},
      {"2^32-1 from the settings word", static_cast<int>(std::uint32_t{0xFFFFFFFFu}), 0},
      {"-2^31", static_cast<int>(std::uint32_t{0x80000000u}), 0},
  };
  const Size screen = p().ScreenSize();
  ASSERT_GT(screen.w, 122);
  ASSERT_GT(screen.h, 55);
  auto onScreen = [&](const Rect& f, const Case& c, const char* how) {
    EXPECT_GE(f.x, 0) << c.name << how;
    EXPECT_GE(f.y, 0) << c.name << how;
    // Added as long long because an x near 2147483647 plus a width of 122 would overflow an int
    // inside the check itself.
    EXPECT_LE(static_cast<long long>(f.x) + f.w, screen.w) << c.name << how;
    EXPECT_LE(static_cast<long long>(f.y) + f.h, screen.h) << c.name << how;
    if (c.expected >= 0) {
      EXPECT_EQ(f.x, c.expected) << c.name << how;
      EXPECT_EQ(f.y, c.expected) << c.name << how;
    }
  };
  for (const Case& c : cases) {
    Recorder ev;
    MainWindowSpec desc;
    desc.className = desc.title = "Vantro";
    desc.x = c.corner;
    desc.y = c.corner;
    desc.width = 122;
    desc.height = 55;
    desc.events = &ev;
    Window* w = p().CreateMainWindow(desc);
    ASSERT_NE(w, nullptr) << c.name;
    w->Show(ShowCommand::Normal);
    d().PumpUntil([&] { return w->FrameRect().w == 122 && w->FrameRect().h == 55; }, 2000);
    onScreen(w->FrameRect(), c, " (created)");
    // The window is first put at a known place, so that the move under test has something to
    // change and its arrival can be seen by x leaving 40.
    w->Move(40, 60);
    d().PumpUntil([&] { return w->FrameRect().x == 40; }, 2000);
    w->Move(c.corner, c.corner);
    // For a corner of 40 that wait could never be met, so it would get no time at all.
    d().PumpUntil([&] { return w->FrameRect().x != 40; }, c.corner == 40 ? 0 : 2000);
    onScreen(w->FrameRect(), c, " (moved)");
    // The window reports to a recorder that lives for one round of the loop, so it is destroyed
    // before that recorder goes.
    w->Destroy();
  }
}

// A close by the user is only a notice, and the program decides. Destroy is what ends the window,
// and it is reported once however often it is called.
TEST_P(Contract, CloseAsksAndDestroyEnds) {
  Recorder ev;
  Window* w = MakeMain(ev);
  ASSERT_TRUE(w->CreateControl({1000, ControlKind::Button, "Play", {3, 3, 55, 25}}));
  w->Show(ShowCommand::Normal);
  EXPECT_EQ(p().MainWindow(), w);
  d().UserClose(*w);
  EXPECT_EQ(ev.closed, 1);
  EXPECT_TRUE(w->IsShown()) << "closing leaves the window to the program";
  // Queued while the window still lives, so that destroying it has something to drop.
  w->PostCommand(5);
  w->Destroy();
  EXPECT_EQ(ev.destroyed, 1);
  EXPECT_EQ(p().MainWindow(), nullptr);
  // A destroyed window answers empty and drops what was posted to it.
  EXPECT_EQ(w->GetText(1000), "");
  w->SetText(1000, "x");
  w->SetTimer(1, 10);
  EXPECT_FALSE(w->TimerRunning(1));
  // Long enough for the queued command or a timer of 10 ms to arrive, had either been kept.
  d().Pass(50);
  EXPECT_TRUE(ev.commands.empty());
  w->Destroy();
  EXPECT_EQ(ev.destroyed, 1);
}

TEST_P(Contract, PaintingDrawsImagesPixelForPixel) {
  Recorder ev;
  Window* w = MakeMain(ev, 200, 150);
  w->Show(ShowCommand::Normal);
  // A 2 × 2 picture stretched onto 40 × 40 pixels: each source pixel fills a 20 × 20 square.
  Image image{2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}};
  // The handler is set before the area is invalidated, because the drawing happens later, when the
  // loop runs.
  ev.onPaint = [&](Window&, Painter& painter) {
    painter.FillButtonFace({0, 0, 200, 150});
    painter.DrawImage(image, {10, 10, 40, 40});
    painter.DrawIcon(kIconProgram, {60, 10, 16, 16});
  };
  w->Invalidate({0, 0, 200, 150});
  d().Pump();
  // The colours are stored as alpha, red, green, blue, row by row, and read back without alpha.
  // Point 45, 15 lies 35 and 5 inside the picture; divided by 20 that is column 1, row 0, which is
  // green. Point 49, 49 is the last one covered and must still be pure white, with no blending at
  // the edge.
  EXPECT_EQ(d().PixelAt(*w, 15, 15), 0xFF0000);
  EXPECT_EQ(d().PixelAt(*w, 45, 15), 0x00FF00);
  EXPECT_EQ(d().PixelAt(*w, 15, 45), 0x0000FF);
  EXPECT_EQ(d().PixelAt(*w, 49, 49), 0xFFFFFF);
  EXPECT_GT(ev.paints, 0);
}

TEST_P(Contract, TickCountFollowsTime) {
  std::uint32_t a = p().TickCount();
  d().Pass(60);
  std::uint32_t b = p().TickCount();
  // The difference is taken in 32 bits, so it stays right if the counter wraps in between: from
  // 0xFFFFFFF0 to 0x2C is 60. The lower limit is under the 60 ms passed to allow for a coarse
  // clock.
  EXPECT_GE(static_cast<std::uint32_t>(b - a), 50u);
  EXPECT_LT(static_cast<std::uint32_t>(b - a), 5000u);
}

// The command is posted before Run, which blocks until the quit is reached. Command 4 is posted
// after the call to Quit and still has to be handled before Run returns 3.
TEST_P(Contract, RunEndsWithTheCodeGivenToQuit) {
  Recorder ev;
  Window* w = MakeMain(ev);
  ev.onCommand = [&](Window& win, ControlId id, std::uint32_t) {
    if (id == 2012) {
      p().Quit(3);
      win.PostCommand(4);  // the quit comes after the work already queued
    }
  };
  w->PostCommand(2012);
  EXPECT_EQ(p().Run(), 3);
  EXPECT_EQ(ev.commands, (std::vector<Cmd>{{2012, kClicked}, {4, kClicked}}));
}

// Cases written with TEST_P run only once their suite is given its parameters, which this does for
// all those above.
VANTRO_ON_BOTH_PLATFORMS(Contract);

}  // namespace
}  // namespace vantro::platform::test
