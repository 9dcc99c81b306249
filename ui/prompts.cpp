/*
 * Puts typed text and progress in front of the user through the MessageDialog. ProgressDisplay
 * keeps its own copy of the lines and percent under a mutex, for its readers and for Open, and
 * hands the same values to the dialog's request.
 */
#include "ui/prompts.h"

#include <mutex>
#include <span>

#include "catalogue/text_codec.h"
#include "core/app_state.h"
#include "core/status_line.h"

namespace vantro {

std::optional<std::string> AskText(platform::Window* owner, std::string_view question,
                                   std::string_view initial) {
  // One byte more than the longest text and zeroed, because copy() writes no terminator.
  char buffer[kTypedTextMax + 1] = {};
  initial = initial.substr(0, Utf8CutLength(initial, kTypedTextMax));
  initial.copy(buffer, initial.size());
  if (!AskText(owner, question, std::span<char>(buffer))) return std::nullopt;
  return std::string(buffer);
}

struct ProgressDisplay::Shared {
  ProgressDialog dialog;
  mutable std::mutex lock;  // protects the three fields below
  std::string line1, line2;
  std::uint32_t percent = 0;
};

ProgressDisplay::ProgressDisplay() : shared_(std::make_unique<Shared>()) {}
// Defined here because unique_ptr needs the complete Shared to destroy it.
ProgressDisplay::~ProgressDisplay() = default;

void ProgressDisplay::Open() {
  std::string line1, line2;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    line1 = shared_->line1;
    line2 = shared_->line2;
  }
  // Starts from copies, after the lock is released, with whatever lines an earlier Set left.
  shared_->dialog.Start(line1, line2);
}

void ProgressDisplay::Set(std::string_view line1, std::string_view line2, std::uint32_t percent) {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->line1 = line1;
    shared_->line2 = line2;
    shared_->percent = percent;
  }
  MessageRequest& r = shared_->dialog.Request();
  r.SetLine(1, line1);
  r.SetLine(2, line2);
  r.SetPercent(percent);
  if (percent >= 100) SetStatusMessage(line1);
}

bool ProgressDisplay::StopAsked() const { return shared_->dialog.Pressed(); }

std::string ProgressDisplay::Line1() const {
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
