/*
 * Runs the modal dialog over the shared AppState. OnInitDialog copies the names, patterns and
 * count into the fields, and they stay there until OK copies them back. OK and Cancel both finish
 * in End, which records the result, refills the owner's lists and closes the dialog. The two check
 * boxes bypass AppState and go through OwnSetting and SetOwnSetting.
 */
#include "ui/database_options.h"

#include <string>
#include <utility>

#include "core/app_state.h"
#include "core/ids.h"
#include "core/own_settings.h"
#include "ui/database_options_table.h"
#include "ui/dialog_texts.h"
#include "ui/main_window_layout.h"

namespace vantro {

namespace {

using namespace database_options;

std::string TextOf(const NameText& text) { return std::string(text.data(), TextLen(text)); }

class OptionsEvents final : public platform::WindowEvents {
 public:
  explicit OptionsEvents(platform::Window& owner) : owner_(owner) {}

  void OnInitDialog(platform::Window& w) override {
    AppState& s = State();
    s.DialogOpen = 1;
    s.DialogResult = 0;
    for (platform::ControlId u = 0; u < kUserCount; ++u) {
      w.SetText(kUserNameFirst + u, TextOf(s.UserNames[u]));
      AddTooltip(w, kUserNameFirst + u, kUserNameTip);
    }
    // Mode k has its name in AltNames[k] but its pattern in UserPatterns[k - 1]. For k = 9 that is
    // AltNames[9] and UserPatterns[8], shown in controls 1176 and 1084. AltNames[0] is not edited
    // here.
    for (platform::ControlId k = 1; k <= kAltModesEdited; ++k) {
      w.SetText(kAltNameFirst + k - 1, TextOf(s.AltNames[k]));
      w.SetText(kPatternFirst + k - 1, TextOf(s.UserPatterns[k - 1]));
      AddTooltip(w, kAltNameFirst + k - 1, kAltNameTip);
      AddTooltip(w, kPatternFirst + k - 1, kPatternTip);
    }
    w.SetText(kPrepare, DecimalOf(s.PrepareCount));
    w.SetCheck(kReplayGainBox, OwnSetting(kReplayGainKey, true));
    w.SetCheck(kTagRatingsBox, OwnSetting(kTagRatingsKey, true));
    for (const DialogTip& tip : kTooltips) AddTooltip(w, tip.id, tip.text);
  }

  void OnCommand(platform::Window& w, platform::ControlId id, std::uint32_t code) override {
    if (code != platform::kClicked) return;
    AppState& s = State();
    switch (id) {
      // The fields are stored before End runs, because End refills the owner's lists.
      case kOk:
        for (platform::ControlId u = 0; u < kUserCount; ++u) {
          CopyCut(w.GetText(kUserNameFirst + u), s.UserNames[u].data(), kNameSize);
        }
        for (platform::ControlId k = 1; k <= kAltModesEdited; ++k) {
          CopyCut(w.GetText(kPatternFirst + k - 1), s.UserPatterns[k - 1].data(), kNameSize);
          CopyCut(w.GetText(kAltNameFirst + k - 1), s.AltNames[k].data(), kNameSize);
        }
        s.PrepareCount = UnsignedOf(w.GetText(kPrepare));
        // Written only when changed: most OKs leave no file behind.
        for (const auto& [box, key] : {std::pair{kReplayGainBox, kReplayGainKey},
                                       std::pair{kTagRatingsBox, kTagRatingsKey}}) {
          // The default of true has to match the one in OnInitDialog; otherwise an untouched box
          // could count as changed.
          if (w.IsChecked(box) != OwnSetting(key, true)) SetOwnSetting(key, w.IsChecked(box));
        }
        End(w, 1);
        break;
      case kCancel: End(w, 2); break;
      case kHelp: OpenHelpFile(); break;
      default: break;
    }
  }

 private:
  // Empties both lists before FillUserLists so that old entries do not stay beside the new ones.
  void End(platform::Window& w, int result) {
    AppState& s = State();
    s.DialogResult = static_cast<std::uint32_t>(result);
    owner_.ComboReset(ids::kAltModeCombo);
    owner_.ComboReset(ids::kUserCombo);
    FillUserLists(owner_);
    s.DialogOpen = 0;
    w.EndDialog(result);
  }
  platform::Window& owner_;
};

}  // namespace

void ShowDatabaseOptions(platform::Window& owner) {
  OptionsEvents events(owner);
  platform::Current().RunDialog(kTemplate, events, &owner);
  // Clears the flag again for a dialog that ended, or failed to start, without passing through
  // End.
  State().DialogOpen = 0;
}

}  // namespace vantro
