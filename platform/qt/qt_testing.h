// What tests need to act as the user on the Qt platform. Names no Qt type, so test programs
// need no Qt headers. Every function runs on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vantro::platform::qt_testing {

// Processes events for ms of real time (timers fire, queued work runs).
void ProcessEvents(int ms);
// Processes events until done() holds or timeoutMs passes; returns done().
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs);
// Runs f from the event loop after ms (a single-shot timer), also inside modal loops.
void After(int ms, std::function<void()> f);

// The innermost modal dialog the platform runs, or null.
Window* ActiveDialog();
// A number that names that dialog for as long as the platform lives (addresses are reused once
// a dialog's window is freed); 0 when none runs.
std::uint64_t ActiveDialogSerial();
// How many windows the platform holds (see QtPlatform::WindowCount) and how many dialog
// widgets exist: both stay flat however many dialogs have run and ended.
std::size_t WindowCount();
std::size_t DialogWidgetCount();
// A key press (and release) sent to the focused widget of the active window, as the keyboard
// would; the main window's focused control when no window is active.
void PressKey(std::uint32_t virtualKey);
// The user's actions on a control; false when it is missing, hidden or disabled.
bool Click(Window& w, ControlId id);
bool ChooseItem(Window& w, ControlId id, int index);
bool MoveSlider(Window& w, ControlId id, int position);
// The left button pressed on a slider's groove at a fraction (0..1) of its width, moved to
// another, then let go (each step is skipped when the fraction is negative).
bool PressSliderAt(Window& w, ControlId id, double fraction);
bool DragSliderTo(Window& w, ControlId id, double fraction);
bool ReleaseSliderAt(Window& w, ControlId id, double fraction);
// Local paths (or any URLs, when they hold "://") dropped on the middle of the main window, as
// a file manager drops them; false when the window did not take them.
bool DropOnWindow(Window& w, const std::vector<std::string>& paths);
bool Spin(Window& w, ControlId id, int steps);
bool DoubleClickRow(Window& w, ControlId id, int row);
bool RightClick(Window& w, ControlId id);
// The frame's close button.
void UserClose(Window& w);
// True when the control has the keyboard focus.
bool HasFocus(Window& w, ControlId id);
// Pixel size and serif-ness of the font the control shows.
bool ControlFont(Window& w, ControlId id, int* pixelHeight, bool* serif);
// Whether the control's widget is really visible on screen (its window shown).
bool ControlShownOnScreen(Window& w, ControlId id);

// The control's widget as it really stands, not as the window remembers placing it: its
// geometry in the client area of the window, and whether it shows whenever that window shows
// (itself and every parent up to the window unhidden). nullopt when the control has no widget.
struct WidgetState {
  Rect geometry;
  bool visible = false;
};
std::optional<WidgetState> RealWidget(Window& w, ControlId id);

// The average character width and line height of a dialog's font, from which its dialog units
// are converted; false when w is no dialog.
bool DialogBaseUnitsOf(Window& w, int* avgCharWidth, int* lineHeight);

// The texts of the window's shown controls that their widgets cannot show whole, one line each;
// empty when every text fits.
std::vector<std::string> UnfitTexts(Window& w);
// Makes the desktop's font this many points, for windows made from now on.
void SetDesktopFontSize(int pointSize);
// Writes a picture of the window's client area as it paints now (PNG by the name's ending).
bool SaveWindowPicture(Window& w, const std::string& path);

// The colour (0xRRGGBB) of a client pixel of the window as it paints now.
long PixelAt(Window& w, int x, int y);

// The picture window as it paints now, at the screen's pixel ratio: its size in pixels, how many
// of them have the colour (0xRRGGBB), and (when png is not empty) the picture saved as a PNG
// file. false when no picture window shows.
// Where the one video picture shown now stands, in screen coordinates (a child's place mapped
// to the screen; a window's client area), and whether what draws the picture inside it covers
// it whole; nullopt when no picture or more than one shows.
std::optional<Rect> ShownVideo(bool* filled);
bool GrabPictureWindow(int* width, int* height, long colour, int* pixels, const std::string& png);

// Answers the message box / file dialog / folder chooser / popup menu now showing; false when
// none shows. A file answer of nullopt cancels. The text of a message box is returned.
bool AnswerMessageBox(std::string* text);
bool AnswerFileDialog(const std::optional<std::string>& path);
bool AnswerPopupMenu(std::uint32_t id);  // 0 closes the menu with no choice
// The entries of the popup menu now showing, as the user sees them; nullopt when none shows.
struct MenuItemShown {
  std::uint32_t id = 0;
  std::string text;
  bool checked = false;
  bool separator = false;
};
std::optional<std::vector<MenuItemShown>> PopupMenuShowing();
// Writes a picture of the popup menu now showing; false when none shows.
bool SavePopupPicture(const std::string& path);

// The tray icon's tip as last set, and whether the icon object is shown.
std::string TrayTip();
bool TrayVisible();

}  // namespace vantro::platform::qt_testing
