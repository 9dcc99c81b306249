/*
 * Runs a modal dialog that loads numbers from the shared AppState into edits and writes them back
 * on OK. Cancel leaves the edits unread, but does not undo an earlier Reset, which has already
 * changed AppState. DialogOpen is set when the dialog initialises and cleared when it closes,
 * while DialogResult goes from 0 to the closing value.
 */
#include "ui/internals.h"

#include "core/app_state.h"
#include "core/settings.h"
#include "ui/dialog_texts.h"
#include "ui/internals_table.h"
#include "ui/main_window_layout.h"

namespace vantro {

namespace {

using namespace internals;

class InternalsEvents final : public platform::WindowEvents {
 public:
  void OnInitDialog(platform::Window& w) override {
    AppState& s = State();
    s.DialogOpen = 1;
    s.DialogResult = 0;
    Fill(w);
    for (platform::ControlId r = 0; r < kUserCount; ++r) {
      AddTooltip(w, kRatingValueFirst + r, kRatingValueTip);
    }
    for (const DialogTip& tip : kTooltips) AddTooltip(w, tip.id, tip.text);
  }

  void OnCommand(platform::Window& w, platform::ControlId id, std::uint32_t code) override {
    if (code != platform::kClicked) return;
    AppState& s = State();
    switch (id) {
      case kOk:
        for (platform::ControlId r = 0; r < kUserCount; ++r) {
          // An edit left blank is stored as 0; the previous value is not kept.
          s.RatingValues[r] = UnsignedOf(w.GetText(kRatingValueFirst + r));
        }
        s.TargetValue = UnsignedOf(w.GetText(kTarget));
        s.ImportValue = UnsignedOf(w.GetText(kImport));
        End(w, 1);
        break;
      case kCancel: End(w, 2); break;
      case kReset:
        SetDefaultRatingValues(s);
        // Rewrites every edit from AppState, so numbers typed but not yet confirmed are lost, the
        // import value included.
        Fill(w);
        break;
      case kHelp: OpenHelpFile(); break;
      default: break;
    }
  }

 private:
  static void Fill(platform::Window& w) {
    const AppState& s = State();
    for (platform::ControlId r = 0; r < kUserCount; ++r) {
      w.SetText(kRatingValueFirst + r, DecimalOf(s.RatingValues[r]));
    }
    w.SetText(kTarget, DecimalOf(s.TargetValue));
    w.SetText(kImport, DecimalOf(s.ImportValue));
  }
  static void End(platform::Window& w, int result) {
    AppState& s = State();
    // Stored before EndDialog, so the result is in place by the time the dialog closes.
    s.DialogResult = static_cast<std::uint32_t>(result);
    s.DialogOpen = 0;
    w.EndDialog(result);
  }
};

}  // namespace

void ShowInternals(platform::Window& owner) {
  InternalsEvents events;
  platform::Current().RunDialog(kTemplate, events, &owner);
  // Also clears the flag when the dialog ends without passing through End.
  State().DialogOpen = 0;
}

}  // namespace vantro
