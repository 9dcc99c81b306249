// The database functions as the main window runs them: "Go!" stores the chosen function in
// DatabaseFunction and the deferred action starts RunDatabaseFunction on an idle thread. It asks
// the function's inputs (rating pad, save dialog, "Start From"), asks "Confirm?", then runs the
// function of catalogue/maintenance.h over the catalogue at SourcePath and leaves its outcome on
// the status line.
#pragma once

#include <cstdint>
#include <string>

namespace vantro {

// The thread entry: one run of the function in DatabaseFunction. Returns at once while another
// database function or an import runs (JobRunning). Holds BusyFlag and JobRunning for the whole
// run; a refused input, a refused confirmation or a catalogue that cannot be opened ends it with
// nothing changed and StatusPending set.
void RunDatabaseFunction();

// The confirmation text of a function with its inputs (users 1..10, the playlist path).
std::string ConfirmationText(std::uint32_t function, std::uint32_t user1, std::uint32_t user2,
                             const std::string& playlist);

}  // namespace vantro
