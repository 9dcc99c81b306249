#include "app/commands.h"

#include "app/play_cycle.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "ui/main_window_layout.h"

namespace vantro {

namespace {

void PlayStopCommand(platform::Window& w, std::uint32_t) { PlayStop(w); }
void SkipCommand(platform::Window&, std::uint32_t) { Skip(); }
void BlitzBuildCommand(platform::Window& w, std::uint32_t) { BlitzBuild(w); }
void MaximiseCommand(platform::Window& w, std::uint32_t) { w.Show(platform::ShowCommand::Maximize); }

void AltModeCommand(platform::Window& w, std::uint32_t) {
  const int sel = w.ComboSelection(ids::kAltModeCombo);
  if (sel >= 0) State().AltMode = static_cast<std::uint32_t>(sel);
  ApplyViewAndMode(w);
}

void ViewCommand(platform::Window& w, std::uint32_t) {
  const int sel = w.ComboSelection(ids::kViewCombo);
  if (sel >= 0) State().ViewMode = static_cast<std::uint32_t>(sel);
  ApplyViewAndMode(w);
}

constexpr CommandRow kCommands[] = {
    {ids::kPlayStop, &PlayStopCommand},
    {ids::kSkip, &SkipCommand},
    {ids::kMaximise, &MaximiseCommand},
    {ids::kBlitzBuild, &BlitzBuildCommand},
    {ids::kAltModeCombo, &AltModeCommand},
    {ids::kViewCombo, &ViewCommand},
};

}  // namespace

std::span<const CommandRow> CommandTable() noexcept { return kCommands; }

bool RunCommand(platform::Window& window, platform::ControlId id, std::uint32_t code) {
  platform::AssertUiThread();
  for (const CommandRow& row : kCommands) {
    if (row.id == id) {
      row.run(window, code);
      return true;
    }
  }
  return false;
}

}  // namespace vantro
