// The MessageDialog (a message, a question, the About box, a line of typed text, or the progress
// of a long job) and the rating pad, the two small dialogs the whole program shares.
//
// Threads: a dialog always runs on the user-interface thread. Called from another thread, the
// functions here carry the dialog there and wait until it closes; called on the user-interface
// thread they run it in place, in its own modal loop, while timers and posted work go on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vantro {

enum MessageMode : std::uint32_t {
  kMessagePlain = 0,     // "Continue" only
  kMessageQuestion = 1,  // "OK" and "Cancel"
  kMessageAbout = 2,     // "Continue" and "Contact", which turns the page
  kMessageTextInput = 7,
  kMessageProgress = 10,  // the worker writes the lines and the percent done
};

// The most a text input delivers, in bytes.
inline constexpr std::size_t kTypedTextMax = 299;

// What a MessageDialog shows. A worker writes the lines and the percent done while the dialog
// shows them: each line is replaced whole under the lock, and the dialog copies it out, so a
// line never reaches the screen half written.
class MessageRequest {
 public:
  // Fills the request afresh: the mode and four lines (empty for none); no input buffer, 0 %.
  void Set(std::uint32_t mode, std::string_view line1 = {}, std::string_view line2 = {},
           std::string_view line3 = {}, std::string_view line4 = {});
  void SetLine(int line, std::string_view text);  // line 1..4
  std::string Line(int line) const;

  std::uint32_t Mode() const noexcept { return mode_.load(std::memory_order_acquire); }
  void SetMode(std::uint32_t mode) noexcept { mode_.store(mode, std::memory_order_release); }

  // Text input: line 3 shows the buffer's text and the typed text comes back into it, cut to
  // kTypedTextMax bytes (and to what the buffer holds), never inside a UTF-8 character.
  void SetInputBuffer(std::span<char> buffer);
  void DeliverTypedText(std::string_view typed);
  bool HasInputBuffer() const;

  // Progress: 0..100, written by the worker; 100 means the job has finished.
  std::uint32_t Percent() const noexcept { return percent_.load(std::memory_order_acquire); }
  void SetPercent(std::uint32_t percent) noexcept;

  // Set when the progress dialog's button closed it: the worker's sign to stop.
  bool Pressed() const noexcept { return pressed_.load(std::memory_order_acquire); }
  void MarkPressed() noexcept { pressed_.store(true, std::memory_order_release); }
  // Asks an open progress dialog to close at its next refresh (a worker that must show
  // something else instead).
  void RequestDismiss() noexcept { dismiss_.store(true, std::memory_order_release); }
  bool DismissRequested() const noexcept { return dismiss_.load(std::memory_order_acquire); }

  // What every close does: mode 0, four empty lines, no input buffer. The results (Pressed)
  // stay for the caller to read.
  void Clear();

 private:
  mutable std::mutex lock_;  // protects lines_ and input_
  std::string lines_[4];
  std::span<char> input_;
  std::atomic<std::uint32_t> mode_{kMessagePlain};
  std::atomic<std::uint32_t> percent_{0};
  std::atomic<bool> pressed_{false};
  std::atomic<bool> dismiss_{false};
};

// The program's one request, which callers fill before they open the dialog.
MessageRequest& Messages() noexcept;

// Runs the MessageDialog for request, owned by owner (may be null). Returns how it closed:
// 1 for the first button, 2 for the second or Escape (also left in DialogResult).
std::uint32_t RunMessageDialog(MessageRequest& request, platform::Window* owner);

// Sets the mode of the program's request and opens it without a parent: the entry of a thread
// that shows a dialog while its caller goes on.
void ShowMessageDialog(std::uint32_t mode);

// The usual requests, on the program's request.
void ShowMessage(platform::Window* owner, std::string_view line1, std::string_view line2 = {},
                 std::string_view line3 = {}, std::string_view line4 = {});
bool AskQuestion(platform::Window* owner, std::string_view line1, std::string_view line2 = {},
                 std::string_view line3 = {}, std::string_view line4 = {});
// Mode 7: question on line 1, buffer's text offered; true when confirmed (always, as "Continue"
// is the only way out), the buffer then holding the typed text.
bool AskText(platform::Window* owner, std::string_view question, std::span<char> buffer);
// "Confirm?" with OK and Cancel, owned by the main window; true for OK.
bool ConfirmDelete();
// The About box (mode 2), and the first-run welcome (mode 0, before any window exists).
void ShowAbout(platform::Window* owner);
void ShowWelcome();

// The lines of the About box's two pages.
inline constexpr std::string_view kAboutLines[4] = {
    "Vantro 1.01", "The music player that picks the next tune for you", "",
    "Made by the Vantro developers"};
inline constexpr std::string_view kContactLines[4] = {
    "Contact", "Questions, bug reports and ideas are welcome", "",
    "on the Vantro project's issue tracker"};

// The rating pad: returns 2 for Cancel (or Escape) or the id of the button pressed, 1200 + n
// for "n" and 1213 for "D"; the result is also left in DialogResult.
// The caption names the tune being rated; with none the pad has no title bar.
std::uint32_t RunRatingPad(platform::Window* owner, std::string_view caption = {});

// A progress MessageDialog on a thread of its own, for a job working on another. The dialog
// stays open after the job finishes, showing "Finished", until its button is pressed.
class ProgressDialog {
 public:
  ProgressDialog();
  // Leaves a dialog that is still open showing; it ends when the user presses its button.
  ~ProgressDialog() = default;
  ProgressDialog(const ProgressDialog&) = delete;
  ProgressDialog& operator=(const ProgressDialog&) = delete;

  // DialogResult 0, percent 0, then the dialog opens on its own thread (no owner).
  void Start(std::string_view line1, std::string_view line2);
  MessageRequest& Request() noexcept;
  // The button was pressed: the user asks the job to stop.
  bool Pressed() const noexcept;
  // Line 1 becomes the text and the percent 100: the dialog shows that the job has finished.
  void Finish(std::string_view line1);
  // Closes the dialog if it is still open and waits (at most timeoutMs) until it has closed.
  // True when it is closed. Never call it on the user-interface thread.
  bool Dismiss(int timeoutMs = 10000);
  // Waits until the dialog has closed; true when it has.
  bool WaitClosed(int timeoutMs) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vantro
