/*
 * Fills the caller's hooks, which main later passes to SetPlayCycleHooks, and writes the dialog
 * entries and first-run greeting straight into shared state.
 */
#include "app/dialog_jobs.h"

#include "app/choose_source.h"
#include "app/import_job.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "ui/dialog_entries.h"
#include "ui/message_dialog.h"

namespace vantro {

void WireDialogsAndJobs(PlayCycleHooks& hooks) {
  hooks.ConfirmDelete = &ConfirmDelete;
  hooks.ChooseSource = &ChooseSource;
  hooks.ImportJob = &ImportJob;
  DialogEntries& d = Dialogs();
  d.RatingPad = [](platform::Window& owner, std::string_view caption) {
    return RunRatingPad(&owner, caption);
  };
  d.About = [](platform::Window& owner) {
    // Does nothing while DialogOpen is nonzero, so About never opens over another counted dialog.
    if (State().DialogOpen == 0) ShowAbout(&owner);
  };
  SetFirstRunGreeting(&ShowWelcome);
}

}  // namespace vantro
