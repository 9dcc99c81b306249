#include "app/choose_source.h"

#include "app/play_cycle.h"
#include "catalogue/file_dialog.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "ui/main_window_layout.h"

namespace vantro {

namespace {
constexpr std::uint32_t kChooserRetryMs = 100;
}

void ChooseSource() {
  platform::AssertUiThread();
  AppState& s = State();
  platform::Platform& p = platform::Current();
  platform::Window* main = p.MainWindow();
  // The timer found BusyFlag clear; a stage that took it since then finishes first.
  if (!ClaimFlag(s.BusyFlag)) {
    if (main != nullptr) RequestDeferredAction(*main, kActionChooseSource, kChooserRetryMs);
    return;
  }
  PathText chooser = s.SourcePath;
  bool chosen = false;
  if (s.SourceMode == kModeDirectory) {
    const auto folder = p.ChooseFolder(main, "Choose Folder");
    // A folder whose path does not fit would be cut to the name of another.
    if (folder && !folder->empty() && folder->size() < kPathSize) {
      SetText(chooser, folder->c_str());
      chosen = true;
    }
  } else {
    const std::uint32_t filter = s.SourceMode == kModeDataBase ? 3 : 2;
    chosen = FileDialog(main, chooser, filter, kOpenDialog) != 0;
  }
  if (chosen) {
    s.SourcePath = chooser;
    if (main != nullptr) main->SetText(ids::kSourcePathField, chooser.data());
  }
  s.NextStage = kNextNone;
  ReleaseFlag(s.BusyFlag);
  SaveSettingsOf(main);
}

}  // namespace vantro
