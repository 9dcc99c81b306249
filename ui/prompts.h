// The questions, text inputs and progress displays that the record editor and the database
// functions show, all through the MessageDialog. Callers on any thread: the dialog itself lives
// on the user-interface thread and the caller waits for its answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "ui/message_dialog.h"

namespace vantro {

// A question with OK and Cancel is AskQuestion of the MessageDialog; a line of typed text, offered
// with initial; at most 299 bytes, cut at a character boundary. nullopt when the input was not
// closed with OK.
std::optional<std::string> AskText(platform::Window* owner, std::string_view question,
                                   std::string_view initial);

// The progress of a database function. Lines and percent are read by the display while the
// worker writes them.
class ProgressDisplay {
 public:
  ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;
  ~ProgressDisplay();

  // Opens the progress MessageDialog on a thread of its own.
  void Open();
  // Line 1, line 2 and the percent done (100: finished).
  void Set(std::string_view line1, std::string_view line2, std::uint32_t percent);
  // True once the user pressed the display's button before the work was done.
  bool StopAsked() const;

  // What it shows now, for tests.
  std::string Line1() const;
  std::string Line2() const;
  std::uint32_t Percent() const;

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace vantro
