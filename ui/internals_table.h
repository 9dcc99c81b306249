// The Internals dialog (template 1009): its controls in dialog units and the tooltips.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

#include "ui/dialog_template.h"

namespace vantro::internals {

using platform::ControlId;

inline constexpr std::uint32_t kTemplateId = 1009;
inline constexpr std::string_view kCaption = "Vantro Internals";
inline constexpr int kWidth = 169;
inline constexpr int kHeight = 186;

// The dialog code reaches these edits as kRatingValueFirst + r with r counted from 0, so r = 4 is
// id 1057, the edit beside label "5". The ten ids must stay consecutive and in label order, and
// kTarget follows directly: an eleventh edit would land on 1063 and collide with it.
inline constexpr ControlId kRatingValueFirst = 1053;  // rating numbers 1..10: 1053..1062
inline constexpr ControlId kTarget = 1063;
inline constexpr ControlId kImport = 1064;
inline constexpr ControlId kHelp = 9;
inline constexpr ControlId kReset = 10;
inline constexpr ControlId kCancel = 2;
// OK and Cancel close the dialog with results 1 and 2, the same numbers as their ids, but
// OnCommand passes those results as literals; renumbering a button here would not change
// DialogResult.
inline constexpr ControlId kOk = 1;

namespace detail {
using K = platform::ControlKind;
using namespace platform;  // the style bits
// Each rectangle is x, y, width, height. Rating rows are 16 units apart: the edit for index r has
// y = 17 + 16 * r, and its label sits 2 units lower. The last edit, r = 9, starts at 161 and ends
// at 175, inside the group box, which ends at 182. Captions and the group share id 0 because no
// code addresses them; a control that is read, filled or given a tooltip needs an id of its own.
inline constexpr platform::DialogControl kControls[] = {
    {0, K::Group, "Rating Values", {4, 2, 79, 180}, kStyleNone},
    {0, K::Label, "1", {12, 19, 12, 8}, kStyleNone},
    {0, K::Label, "2", {12, 35, 12, 8}, kStyleNone},
    {0, K::Label, "3", {12, 51, 12, 8}, kStyleNone},
    {0, K::Label, "4", {12, 67, 12, 8}, kStyleNone},
    {0, K::Label, "5", {12, 83, 12, 8}, kStyleNone},
    {0, K::Label, "6", {12, 99, 12, 8}, kStyleNone},
    {0, K::Label, "7", {12, 115, 12, 8}, kStyleNone},
    {0, K::Label, "8", {12, 131, 12, 8}, kStyleNone},
    {0, K::Label, "9", {12, 147, 12, 8}, kStyleNone},
    {0, K::Label, "10", {12, 163, 12, 8}, kStyleNone},
    {kRatingValueFirst + 0,
     K::Field,
     std::string_view{},
     {26, 17, 50, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingValueFirst + 1,
     K::Field,
     std::string_view{},
     {26, 33, 50, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingValueFirst + 2,
     K::Field,
     std::string_view{},
     {26, 49, 50, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingValueFirst + 3,
     K::Field,
     std::string_view{},
     {26, 65, 50, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingValueFirst + 4,
     K::Field,
     std::string_view{},
     {26, 81, 50, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingValueFirst + 5,
     K::Field,
     std::string_view{},
     {26, 97, 50, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingValueFirst + 6,
     K::Field,
     std::string_view{},
     {26, 113, 50, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingValueFirst + 7,
     K::Field,
     std::string_view{},
     {26, 129, 50, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingValueFirst + 8,
     K::Field,
     std::string_view{},
     {26, 145, 50, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingValueFirst + 9,
     K::Field,
     std::string_view{},
     {26, 161, 50, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {0, K::Label, "Target Value", {85, 8, 42, 8}, kStyleNone},
    {kTarget,
     K::Field,
     std::string_view{},
     {131, 5, 36, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {0, K::Label, "Default Import", {85, 23, 45, 8}, kStyleNone},
    {kImport,
     K::Field,
     std::string_view{},
     {131, 21, 36, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kHelp, K::Button, "Help", {87, 146, 35, 14}, kTabStop},
    {kReset, K::Button, "Reset", {128, 146, 35, 14}, kTabStop},
    {kCancel, K::Button, "Cancel", {87, 166, 35, 14}, kTabStop},
    {kOk, K::Button, "OK", {128, 166, 35, 14}, kTabStop | kDefaultButton},
};
}  // namespace detail
// The span takes its length from the array, so a new row needs no separate count. It only refers
// to the rows, which is sound because the array has static storage.
inline constexpr std::span<const platform::DialogControl> kControls = detail::kControls;

// One text serves all the rating edits: OnInitDialog attaches it in a loop over their ids, which
// is why they have no rows in kTooltips.
inline constexpr std::string_view kRatingValueTip =
    "Scores which set the importance of each rating number";
inline constexpr DialogTip kTooltips[] = {
    {kTarget, "Target that must be achieved for a tunes to be played"},
    {kImport, "Value (not rating) that is assigned to imported tunes"},
    {kReset, "Resets values on this window to default"},
    {kHelp, "Quick Help file access"},
    {kOk, "Save all data for this entry"},
    {kCancel, "Close window. (Does not save data)"},
};

// Built at compile time from the constants above. The size does not adjust itself to the rows: the
// target and import edits already reach x = 167 of the 169 units of width, so a wider edit there
// needs a larger kWidth.
inline constexpr platform::DialogTemplate kTemplate =
    MakeDialogTemplate(kTemplateId, kCaption, kWidth, kHeight, kControls);

}  // namespace vantro::internals
