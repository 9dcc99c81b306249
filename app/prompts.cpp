/*
 * Asks the user a question or for a line of text in a modal dialog, and keeps a job's progress
 * texts where other threads can read them. Both prompts run one template; MessageEvents adapts it
 * when the dialog opens, mirrors its state in AppState, and ends it with the number RunDialog
 * hands back. The progress part is separate: its fields sit behind a mutex, and a finished job's
 * first line also goes to the status line.
 */
#include "app/prompts.h"

#include <mutex>

#include "catalogue/text_codec.h"
#include "core/app_state.h"
#include "core/status_line.h"

namespace vantro {

namespace {

// The MessageDialog's controls as its questions and text inputs use them.
constexpr platform::ControlId kLine1 = 850;
constexpr platform::ControlId kInput = 1001;
constexpr platform::ControlId kFirstButton = 1;
constexpr platform::ControlId kSecondButton = 2;

using K = platform::ControlKind;
using namespace platform;  // the style bits
constexpr platform::DialogControl kMessageControls[] = {
    {0, K::Icon, "500", {5, 10, 20, 20}, kStyleNone},
    {0, K::Icon, "501", {5, 40, 20, 20}, kStyleNone},
    {600, K::Rule, {}, {30, 5, 1, 65}, kStyleNone},
    {850, K::Field, {}, {34, 8, 156, 12}, kCentred},
    {851, K::Field, {}, {34, 16, 156, 12}, kCentred},
    {852, K::Field, {}, {34, 28, 156, 12}, kCentred},
    {853, K::Field, {}, {34, 36, 156, 12}, kCentred},
    {kInput, K::Field, {}, {33, 33, 156, 12}, kHidden | kEditable | kBorder | kTabStop},
    {kFirstButton, K::Button, "Continue", {85, 52, 50, 14}, kTabStop | kDefaultButton},
    {kSecondButton, K::Button, "Cancel", {138, 52, 50, 14}, kHidden | kTabStop},
};

constexpr platform::DialogTemplate kMessageTemplate{1005, "Vantro 1.01", false, 190, 72, {},
                                                    kMessageControls};

class MessageEvents final : public platform::WindowEvents {
 public:
  MessageEvents(bool input, std::string_view l1, std::string_view l2, std::string_view l3,
                std::string_view l4)
      : input_(input), lines_{std::string(l1), std::string(l2), std::string(l3), std::string(l4)} {}
  void OnInitDialog(platform::Window& w) override {
    State().DialogOpen = 1;
    // Stays 0 until Close stores 1 or 2, so an earlier dialog's answer cannot be taken for this
    // one's.
    State().DialogResult = 0;
    w.SetTopMost(true);
    if (input_) {
      // The input spans y 33 to 45 and would overlap both fields, at 28 to 40 and 36 to 48.
      w.ShowControl(852, false);
      w.ShowControl(853, false);
      w.ShowControl(kInput, true);
      w.SetText(kInput, lines_[2]);
      w.SetFocus(kInput);
    } else {
      w.SetText(kFirstButton, "OK");
      w.ShowControl(kSecondButton, true);
    }
    // Relies on the ids 850 to 853 being consecutive. For a text input, i = 2 writes the initial
    // text to the hidden 852 as well.
    for (int i = 0; i < 4; ++i) w.SetText(kLine1 + static_cast<platform::ControlId>(i), lines_[i]);
  }
  void OnCommand(platform::Window& w, platform::ControlId id, std::uint32_t code) override {
    if (code != platform::kClicked) return;
    if (id == kFirstButton) {
      // Copied before Close ends the dialog, since AskText reads it only after RunDialog returns.
      if (input_) typed_ = w.GetText(kInput);
      Close(w, 1);
    } else if (id == kSecondButton && !input_) {
      Close(w, 2);
    }
  }
  const std::string& typed() const { return typed_; }

 private:
  void Close(platform::Window& w, int result) {
    State().DialogResult = static_cast<std::uint32_t>(result);
    State().DialogOpen = 0;
    w.EndDialog(result);
  }
  bool input_;
  std::string lines_[4];
  std::string typed_;
};

}  // namespace

bool AskQuestion(platform::Window* owner, std::string_view line1, std::string_view line2,
                 std::string_view line3, std::string_view line4) {
  MessageEvents events(false, line1, line2, line3, line4);
  return platform::Current().RunDialog(kMessageTemplate, events, owner) == 1;
}

std::optional<std::string> AskText(platform::Window* owner, std::string_view question,
                                   std::string_view initial) {
  // The initial text travels as the third line, which OnInitDialog puts into the input field.
  MessageEvents events(true, question, {}, initial, {});
  // An empty input confirmed with Continue is still an answer: it gives an empty string, not
  // nullopt.
  if (platform::Current().RunDialog(kMessageTemplate, events, owner) != 1) return std::nullopt;
  std::string text = events.typed();
  text.resize(Utf8CutLength(text, kTypedTextMax));
  return text;
}

struct ProgressDisplay::Shared {
  mutable std::mutex lock;  // protects the three fields below
  std::string line1, line2;
  std::uint32_t percent = 0;
};

ProgressDisplay::ProgressDisplay() : shared_(std::make_unique<Shared>()) {}
// Defined here because unique_ptr needs the complete Shared to delete it.
ProgressDisplay::~ProgressDisplay() = default;

void ProgressDisplay::Open() {}

void ProgressDisplay::Set(std::string_view line1, std::string_view line2, std::uint32_t percent) {
  {
    // One lock covers all three fields, but each getter locks by itself: Line1 and Percent read in
    // turn may come from different Set calls.
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->line1 = line1;
    shared_->line2 = line2;
    shared_->percent = percent;
  }
  // Runs after the lock is released; 99 sends nothing, 100 or more sends line1 on each call.
  if (percent >= 100) SetStatusMessage(line1);
}

bool ProgressDisplay::StopAsked() const { return false; }

std::string ProgressDisplay::Line1() const {
  // The returned copy is made before the lock is released.
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->line1;
}
std::string ProgressDisplay::Line2() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->line2;
}
std::uint32_t ProgressDisplay::Percent() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->percent;
}

}  // namespace vantro
