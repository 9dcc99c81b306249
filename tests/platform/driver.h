// One face for driving either platform implementation in the contract tests: the user's
// actions, the passing of time and the answers to dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace vantro::platform::test {

class Driver {
 public:
  virtual ~Driver() = default;
  virtual std::string Name() const = 0;
  virtual Platform& P() = 0;

  // Lets queued work run (posted commands, calls from other threads).
  virtual void Pump() = 0;
  // Pumps until done() holds, at most timeoutMs of real time; returns done().
  virtual bool PumpUntil(const std::function<bool()>& done, int timeoutMs) = 0;
  // Lets ms of time pass: timers fire and playing media moves on.
  virtual void Pass(int ms) = 0;

  virtual void PressKey(std::uint32_t virtualKey) = 0;
  virtual bool Click(Window& w, ControlId id) = 0;
  virtual bool ChooseItem(Window& w, ControlId id, int index) = 0;
  virtual bool MoveSlider(Window& w, ControlId id, int position) = 0;
  virtual bool Spin(Window& w, ControlId id, int steps) = 0;
  virtual bool DoubleClickRow(Window& w, ControlId id, int row) = 0;
  virtual bool RightClick(Window& w, ControlId id) = 0;
  // Paths dropped on the main window from a file manager; false when it did not take them.
  virtual bool DropPaths(Window& w, const std::vector<std::string>& paths) = 0;
  virtual void UserClose(Window& w) = 0;

  // Scripts for the dialogs that open next, in order. A script runs inside the dialog's own loop
  // once it is up and must end it.
  virtual void WhenDialogOpens(std::function<void(Window& dialog)> script) = 0;
  // The next message box is answered with OK after seen(text) ran.
  virtual void WhenMessageBoxOpens(std::function<void(const std::string& text)> seen) = 0;
  virtual void AnswerOpenFile(std::optional<std::string> path) = 0;
  virtual void AnswerSaveFile(std::optional<std::string> path) = 0;
  virtual void AnswerFolder(std::optional<std::string> path) = 0;
  virtual void AnswerPopup(std::uint32_t id) = 0;

  virtual std::string TrayTip() = 0;
  // The headless player knows only the media it is told of; the Qt one plays the real file.
  virtual void ProvideMedia(const std::string& path, std::uint32_t durationMs) = 0;
  // The system offers no working sound device to the players made from now on (until Reset);
  // false when that cannot be arranged here (a sound card the player would find).
  virtual bool TakeAwaySound() = 0;
  // Idle threads start as real threads from now on (the headless one defers them by default).
  virtual void UseRealThreads() = 0;
  // The colour (0xRRGGBB) the window shows at a client pixel, after painting; -1 unknown.
  virtual long PixelAt(Window& w, int x, int y) = 0;
  // Where the open media's picture is seen, in screen coordinates, and whether it fills that
  // rectangle; nullopt when none is seen. Only a platform with a screen can tell: supported()
  // says whether this one can.
  virtual std::optional<Rect> VideoOnScreen(bool* filled, bool* supported) = 0;
  // How many windows (and, on Qt, dialog widgets) the platform holds now.
  virtual std::size_t WindowsHeld() = 0;

  // Ends what a test left behind: the main window goes, the platform stays usable.
  virtual void Reset() = 0;
};

std::unique_ptr<Driver> MakeHeadlessDriver();
// The process-wide Qt platform's driver; null when the build has no Qt platform.
Driver* QtDriver();
// Ends the Qt platform (at the end of the test program).
void EndQtDriver();

}  // namespace vantro::platform::test
