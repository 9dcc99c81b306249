// The "Open" command: asks for the folder or the file that the current source mode plays from
// and keeps it in SourcePath; the settings are saved at once.
#pragma once

namespace vantro {

// Deferred action 6, on the user-interface thread (the chooser's dialog runs its own modal
// loop). Holds BusyFlag while the dialog is open; NextStage becomes 0.
void ChooseSource();

}  // namespace vantro
