// The three status text boxes of the "System" page, and the message a job leaves for them.
#pragma once

#include <string>
#include <string_view>

namespace vantro {

// Where the three lines are shown: the status text, the source line and the prepared count.
// Called on the user-interface thread.
using StatusLinesView = void (*)(std::string_view status, std::string_view source,
                                 std::string_view prepared);

// The program's view of the lines (nullptr: none, the lines are only worked out and dropped).
void SetStatusLinesView(StatusLinesView view) noexcept;

// Hands the three lines to the view while the "System" page is shown; on any other page, or
// without a view, it only drops a waiting message. May be called from any thread: the work
// is carried to the user-interface thread, which alone reads and writes StatusText.
void UpdateStatusLine() noexcept;

// Leaves a message for the status line: StatusText := text, StatusPending := 1, done on the
// user-interface thread so that no two threads ever write StatusText at once.
void SetStatusMessage(std::string_view text) noexcept;

// The same, but only when no message is waiting yet; true when this one was left.
bool SetStatusMessageIfNone(std::string_view text) noexcept;

// The first status line as the flags give it, ignoring a waiting message.
std::string StageStatusText();

}  // namespace vantro
