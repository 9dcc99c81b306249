/*
 * Runs two modal dialogs, a message box with several modes and a rating pad, and lets a job on
 * another thread show its progress. A caller fills a MessageRequest and runs the dialog; the event
 * handler copies the request's text into the controls, and its Close records the result, clears
 * the request and ends the dialog. In progress mode the worker touches only the request, under its
 * lock or through atomics, and a timer on the dialog's side polls it. ProgressDialog keeps that
 * request in shared state that the dialog's thread also holds, so either side may end first. Open
 * state and results also go to the program-wide State().
 */
#include "ui/message_dialog.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/settings.h"
#include "ui/message_dialog_table.h"

namespace vantro {

namespace {

namespace L = layout;

constexpr std::uint32_t kRefreshTimer = 1;
constexpr int kPadMaxWidth = 130;  // dialog units: the pad with a caption grows to this at most
constexpr std::uint32_t kRefreshMs = 200;
// Index i holds the control for request line i + 1, since lines are numbered from 1.
constexpr platform::ControlId kLineIds[4] = {L::kMessageLine1, L::kMessageLine2, L::kMessageLine3,
                                             L::kMessageLine4};

// Cut to at most max bytes without splitting a UTF-8 character.
std::string_view CutText(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  // text[n] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut would
  // fall inside a character, so n moves back to that character's lead byte. With "aé" (61 C3 A9)
  // and max 2, text[2] is A9, n becomes 1, and "a" is left.
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

class MessageDialogEvents final : public platform::WindowEvents {
 public:
  explicit MessageDialogEvents(MessageRequest& request) : request_(request) {}

  void OnInitDialog(platform::Window& w) override {
    AppState& s = State();
    s.DialogOpen = 1;
    s.DialogResult = 0;
    w.SetTopMost(true);
    // Kept as a copy because Close sets the request's mode back to plain; the handlers go on using
    // the mode the dialog opened with.
    mode_ = request_.Mode();
    switch (mode_) {
      case kMessageQuestion:
        w.SetText(L::kMessageFirstButton, "OK");
        w.ShowControl(L::kMessageSecondButton, true);
        break;
      case kMessageAbout:
        w.SetText(L::kMessageSecondButton, "Contact");
        w.ShowControl(L::kMessageSecondButton, true);
        break;
      case kMessageTextInput:
        w.ShowControl(L::kMessageLine3, false);
        w.ShowControl(L::kMessageLine4, false);
        w.ShowControl(L::kMessageInput, true);
        // A typed text can be given up: Cancel and Escape leave the caller's text as it was.
        w.ShowControl(L::kMessageSecondButton, true);
        // With an input buffer set, Line(3) returns the buffer's text, so the field opens with
        // what the caller put there.
        w.SetText(L::kMessageInput, request_.Line(3));
        w.SetFocus(L::kMessageInput);
        break;
      case kMessageProgress:
        w.SetText(L::kMessageFirstButton, "Cancel");
        // The bar stands where line 4 would.
        w.ShowControl(L::kMessageLine4, false);
        w.ShowControl(L::kMessageProgressBar, true);
        w.SetRange(L::kMessageProgressBar, 0, 100);
        // The worker never calls into the window; its changes are picked up here, five times a
        // second.
        w.SetTimer(kRefreshTimer, kRefreshMs);
        break;
      default: break;
    }
    for (int i = 0; i < 4; ++i) w.SetText(kLineIds[i], request_.Line(i + 1));
    // Fills the bar without waiting for the first tick, and closes the dialog at once if a
    // dismissal was requested before it opened.
    if (mode_ == kMessageProgress) Refresh(w);
  }

  void OnTimer(platform::Window& w, std::uint32_t timerId) override {
    if (timerId == kRefreshTimer && mode_ == kMessageProgress) Refresh(w);
  }

  void OnCommand(platform::Window& w, platform::ControlId id, std::uint32_t) override {
    // Other controls, such as the input field, may send commands too; only the two buttons act.
    if (id != L::kMessageFirstButton && id != L::kMessageSecondButton) return;
    switch (mode_) {
      case kMessagePlain:
      // The control id itself becomes the result, so AskQuestion's comparison with 1 depends on
      // the first button having id 1.
      case kMessageQuestion: Close(w, id); return;
      case kMessageAbout:
        if (id == L::kMessageFirstButton) {
          Close(w, 1);
        } else {
          TurnAboutPage(w);
        }
        return;
      case kMessageTextInput:
        if (id == L::kMessageFirstButton) {
          // Must come before Close, which drops the request's view of the caller's buffer.
          request_.DeliverTypedText(w.GetText(L::kMessageInput));
          Close(w, 1);
        } else {
          Close(w, 2);
        }
        return;
      case kMessageProgress:
        if (id == L::kMessageFirstButton) {
          // Set before Close so that a worker which sees the dialog closed can already read why.
          // Clear leaves this flag alone.
          request_.MarkPressed();
          Close(w, 1);
        }
        // The second button is ignored here, so it neither closes the dialog nor stops the job.
        return;
      default:
        // A mode no caller uses: any button closes it, as in a plain message.
        Close(w, id);
        return;
    }
  }

  std::uint32_t result() const noexcept { return result_; }

 private:
  // The worker's changes reach the screen: lines 1 to 3 and the bar; at 100 % the button
  // reads "Finished" and line 2 is dropped.
  void Refresh(platform::Window& w) {
    if (request_.DismissRequested()) {
      // Same result as the button, but without MarkPressed: the worker's own dismissal is not
      // taken for a user's request to stop.
      Close(w, 1);
      return;
    }
    const std::uint32_t percent = request_.Percent();
    // Line 4 stands where the bar does: it shows once the work is finished, if the job left one.
    int lines = 3;
    if (percent >= 100) {
      w.SetText(L::kMessageFirstButton, "Finished");
      request_.SetLine(2, "");
      if (!request_.Line(4).empty()) {
        lines = 4;
        w.ShowControl(L::kMessageProgressBar, false);
        w.ShowControl(kLineIds[3], true);
      }
    }
    for (int i = 0; i < lines; ++i) {
      std::string line = request_.Line(i + 1);
      // Only changed lines are written, which spares the controls a rewrite on every tick.
      if (line != shown_[i]) {
        w.SetText(kLineIds[i], line);
        shown_[i] = std::move(line);
      }
    }
    w.SetPosition(L::kMessageProgressBar, static_cast<int>(percent > 100 ? 100 : percent));
  }

  void TurnAboutPage(platform::Window& w) {
    AppState& s = State();
    contactPage_ = !contactPage_;
    const std::string_view* lines = contactPage_ ? kContactLines : kAboutLines;
    for (int i = 0; i < 4; ++i) w.SetText(kLineIds[i], lines[i]);
    // The button names the page it leads to, not the one on screen.
    w.SetText(L::kMessageSecondButton, contactPage_ ? "About" : "Contact");
    // 1 marks the contact page, 0 the About page.
    s.DialogResult = contactPage_ ? 1 : 0;
  }

  // The one way out for every mode. The request is cleared here, so callers must fill it again
  // before the next dialog, and anything to be delivered through it has to be done first.
  void Close(platform::Window& w, std::uint32_t result) {
    AppState& s = State();
    result_ = result;
    s.DialogResult = result;
    s.DialogOpen = 0;
    request_.Clear();
    w.KillTimer(kRefreshTimer);
    w.EndDialog(static_cast<int>(result));
  }

  MessageRequest& request_;
  std::uint32_t mode_ = kMessagePlain;
  std::uint32_t result_ = 2;  // a dialog the platform ended without us counts as cancelled
  bool contactPage_ = false;
  // The text Refresh last wrote to each line. It starts empty, so the first Refresh writes each
  // non-empty line it covers.
  std::string shown_[4];
};

// Handles the rating pad, where any accepted button ends the dialog at once with its own control
// id as the result. If the platform ends the dialog without a command, the result stays Cancel.
class RatingPadEvents final : public platform::WindowEvents {
 public:
  void OnInitDialog(platform::Window&) override {
    State().DialogOpen = 1;
    State().DialogResult = 0;
  }
  void OnCommand(platform::Window& w, platform::ControlId id, std::uint32_t) override {
    // Accepts Cancel and the ids from kPadRating0 up to 1249, both ends included; other commands
    // leave the pad open.
    if (id != L::kPadCancel && (id < L::kPadRating0 || id > 1249)) return;
    result_ = id;
    State().DialogResult = id;
    State().DialogOpen = 0;
    w.EndDialog(static_cast<int>(id));
  }
  std::uint32_t result() const noexcept { return result_; }

 private:
  std::uint32_t result_ = L::kPadCancel;
};

}  // namespace

void MessageRequest::Set(std::uint32_t mode, std::string_view line1, std::string_view line2,
                         std::string_view line3, std::string_view line4) {
  {
    std::lock_guard<std::mutex> g(lock_);
    lines_[0].assign(line1);
    lines_[1].assign(line2);
    lines_[2].assign(line3);
    lines_[3].assign(line4);
    input_ = {};
  }
  percent_.store(0, std::memory_order_release);
  pressed_.store(false, std::memory_order_release);
  dismiss_.store(false, std::memory_order_release);
  // Stored last, with release order: a thread that reads the new mode also sees the lines and the
  // reset flags.
  SetMode(mode);
}

void MessageRequest::SetLine(int line, std::string_view text) {
  if (line < 1 || line > 4) return;
  std::lock_guard<std::mutex> g(lock_);
  lines_[line - 1].assign(text);
}

std::string MessageRequest::Line(int line) const {
  if (line < 1 || line > 4) return {};
  std::lock_guard<std::mutex> g(lock_);
  if (line == 3 && !input_.empty()) {
    // The length is bounded by the buffer's size, so a buffer filled to the end without a
    // terminator is not read past.
    return std::string(input_.data(), ::strnlen(input_.data(), input_.size()));
  }
  return lines_[line - 1];
}

void MessageRequest::SetInputBuffer(std::span<char> buffer) {
  std::lock_guard<std::mutex> g(lock_);
  // Only the view is kept; the caller's memory must stay valid until the dialog closes and Clear
  // drops it.
  input_ = buffer;
}

bool MessageRequest::HasInputBuffer() const {
  std::lock_guard<std::mutex> g(lock_);
  return !input_.empty();
}

void MessageRequest::DeliverTypedText(std::string_view typed) {
  std::lock_guard<std::mutex> g(lock_);
  // Besides dropping text nobody asked for, this keeps size() - 1 below from wrapping around.
  if (input_.empty()) return;
  // One byte is reserved for the terminator: a buffer of 16 takes at most 15 bytes, one of 512
  // takes 299, and one of 1 receives just the terminator.
  std::size_t max = kTypedTextMax < input_.size() - 1 ? kTypedTextMax : input_.size() - 1;
  // Stops at an embedded zero; with none, find gives npos and substr keeps the whole text.
  typed = typed.substr(0, typed.find('\0'));
  typed = CutText(typed, max);
  std::memcpy(input_.data(), typed.data(), typed.size());
  input_[typed.size()] = '\0';
}

void MessageRequest::SetPercent(std::uint32_t percent) noexcept {
  percent_.store(percent > 100 ? 100 : percent, std::memory_order_release);
}

void MessageRequest::Clear() {
  {
    std::lock_guard<std::mutex> g(lock_);
    for (std::string& line : lines_) line.clear();
    input_ = {};
  }
  SetMode(kMessagePlain);
}

// As there is one request for the program, filling it while a dialog still shows it changes that
// dialog's request, and the first of two to close clears it for both.
MessageRequest& Messages() noexcept {
  static MessageRequest request;
  return request;
}

std::uint32_t RunMessageDialog(MessageRequest& request, platform::Window* owner) {
  MessageDialogEvents events(request);
  platform::Current().RunDialog(L::kMessageDialogTemplate, events, owner);
  return events.result();
}

void ShowMessageDialog(std::uint32_t mode) {
  // Just the mode is set; lines, input buffer and flags stay as the caller left them.
  Messages().SetMode(mode);
  RunMessageDialog(Messages(), nullptr);
}

void ShowMessage(platform::Window* owner, std::string_view line1, std::string_view line2,
                 std::string_view line3, std::string_view line4) {
  Messages().Set(kMessagePlain, line1, line2, line3, line4);
  RunMessageDialog(Messages(), owner);
}

bool AskQuestion(platform::Window* owner, std::string_view line1, std::string_view line2,
                 std::string_view line3, std::string_view line4) {
  Messages().Set(kMessageQuestion, line1, line2, line3, line4);
  return RunMessageDialog(Messages(), owner) == 1;
}

bool AskText(platform::Window* owner, std::string_view question, std::span<char> buffer) {
  // Without room for even a terminator no dialog is opened, and the answer counts as cancelled.
  if (buffer.empty()) return false;
  Messages().Set(kMessageTextInput, question);
  Messages().SetInputBuffer(buffer);
  return RunMessageDialog(Messages(), owner) == 1;
}

bool ConfirmDelete() { return AskQuestion(platform::Current().MainWindow(), "", "Confirm?"); }

void ShowAbout(platform::Window* owner) {
  Messages().Set(kMessageAbout, kAboutLines[0], kAboutLines[1], kAboutLines[2], kAboutLines[3]);
  RunMessageDialog(Messages(), owner);
}

void ShowWelcome() {
  ShowMessage(nullptr, kWelcomeLines[0], kWelcomeLines[1], kWelcomeLines[2], kWelcomeLines[3]);
}

std::uint32_t RunRatingPad(platform::Window* owner, std::string_view caption) {
  RatingPadEvents events;
  platform::DialogTemplate pad = L::kRatingPadDialogTemplate;
  pad.caption = caption;
  pad.noCaption = caption.empty();
  // Wide enough for the window manager to show the tune's name beside its buttons (about three
  // units a character, a third of the pad's font), the buttons kept in the middle.
  std::vector<platform::DialogControl> controls(pad.controls.begin(), pad.controls.end());
  if (!caption.empty()) {
    // Capped at 40 bytes before the cast, so a huge caption cannot overflow int. A caption of 20
    // bytes asks for 20 * 3 + 34 = 94 units; from 32 bytes on the request reaches the limit of
    // 130.
    const int wanted = static_cast<int>(std::min<std::size_t>(caption.size(), 40)) * 3 + 34;
    const int width = std::clamp(wanted, pad.width, kPadMaxWidth);
    // Uses the template's width, so it must run before pad.width is replaced. Half of the added
    // width goes to the left of the buttons.
    for (platform::DialogControl& c : controls) c.rect.x += (width - pad.width) / 2;
    pad.width = width;
    // The vector is declared outside this block so that it outlives RunDialog, even if the
    // template merely refers to its controls.
    pad.controls = controls;
  }
  platform::Current().RunDialog(pad, events, owner);
  return events.result();
}

// ---------------------------------------------------------------------------------------------

struct ProgressDialog::Shared {
  MessageRequest request;
  mutable std::mutex lock;  // protects started, closed
  mutable std::condition_variable closedChanged;
  bool started = false;
  // True until Start, so waiting on a dialog that was never started returns at once.
  bool closed = true;

  void MarkClosed() {
    std::lock_guard<std::mutex> g(lock);
    closed = true;
    closedChanged.notify_all();
  }
};

namespace {
// Marks the dialog closed when its thread ends, and also when the thread never ran (the
// platform drops a job it could not start, releasing what it holds).
struct CloseMark {
  std::function<void()> mark;
  ~CloseMark() {
    if (mark) mark();
  }
};
}  // namespace

ProgressDialog::ProgressDialog() : shared_(std::make_shared<Shared>()) {}

MessageRequest& ProgressDialog::Request() noexcept { return shared_->request; }

void ProgressDialog::Start(std::string_view line1, std::string_view line2) {
  State().DialogResult = 0;
  // Also resets the pressed and dismiss flags, so it must precede the thread; otherwise a
  // dismissal left from an earlier run would close the new dialog.
  shared_->request.Set(kMessageProgress, line1, line2);
  {
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->started = true;
    // Set before the thread is requested, so a WaitClosed right after Start does not mistake a
    // dialog yet to open for a closed one.
    shared_->closed = false;
  }
  std::shared_ptr<Shared> shared = shared_;
  auto mark = std::make_shared<CloseMark>();
  mark->mark = [shared] { shared->MarkClosed(); };
  // The job holds both pointers: shared keeps the request alive if the ProgressDialog is destroyed
  // first, and mark fires when the last copy of the job is gone.
  platform::Current().StartIdleThread(
      [shared, mark] { RunMessageDialog(shared->request, nullptr); });
}

bool ProgressDialog::Pressed() const noexcept { return shared_->request.Pressed(); }

void ProgressDialog::Finish(std::string_view line1) {
  // The text goes first, because the percent is what tells Refresh that the job has finished.
  shared_->request.SetLine(1, line1);
  shared_->request.SetPercent(100);
}

bool ProgressDialog::Dismiss(int timeoutMs) {
  // The flag stays set after a timeout, so the dialog still closes at a later refresh although
  // this call returned false.
  shared_->request.RequestDismiss();
  return WaitClosed(timeoutMs);
}

bool ProgressDialog::WaitClosed(int timeoutMs) const {
  std::unique_lock<std::mutex> g(shared_->lock);
  // The predicate is checked before waiting and after each wake-up, so a close that came earlier
  // is not missed and a spurious wake-up does not count. A timeout of 0 just tests the state.
  return shared_->closedChanged.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                         [&] { return shared_->closed; });
}

}  // namespace vantro
