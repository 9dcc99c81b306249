// The Database Options dialog (template 1007): its controls in tab order, in dialog units, and
// the tooltips.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

#include "ui/dialog_template.h"

namespace vantro::database_options {

using platform::ControlId;

// Goes into the template as its own number; the controls are addressed by the separate ids below.
inline constexpr std::uint32_t kTemplateId = 1007;
inline constexpr std::string_view kCaption = "Database Options";
// The right edges of the contents reach 220 (the Alt Modes group, 82 + 138), which leaves a margin
// of 4 units.
inline constexpr int kWidth = 224;
// The lowest row is the check boxes, ending at 203 + 10 = 213, so 5 units stay free below. Another
// row needs a larger height.
inline constexpr int kHeight = 218;

// A plain text field: the dialog fills it with DecimalOf and reads it back through UnsignedOf on
// OK.
inline constexpr ControlId kPrepare = 1011;
// The ids have to stay consecutive, because the dialog code reaches user u, counted from 0, as
// kUserNameFirst + u. The tab order may split the fields, as it does after the second user,
// without touching this rule.
inline constexpr ControlId kUserNameFirst = 1059;  // users 1..10: 1059..1068
// Mode k, counted from 1, is at kPatternFirst + k - 1, so mode 4 is 1079. The ids have to stay
// consecutive for the loops in the dialog code.
inline constexpr ControlId kPatternFirst = 1076;   // Alt modes 1..9: 1076..1084
// Follows the same rule as the patterns: mode 4 is 1171. Name and pattern of one mode are 92
// apart, but the code computes each from its own first id.
inline constexpr ControlId kAltNameFirst = 1168;   // Alt modes 1..9: 1168..1176
// This box and the next start checked when their key has no stored value, since the dialog reads
// both with a default of true.
inline constexpr ControlId kReplayGainBox = 1190;  // kept in vantro.ini, not in the record
inline constexpr ControlId kTagRatingsBox = 1191;
// Opens the help file and leaves the dialog open, unlike the two buttons below.
inline constexpr ControlId kHelp = 9;
// Cancel and OK have the same numbers as the dialog results 2 and 1, but the dialog code writes
// those results as literals. Changing an id here does not change what DialogResult receives.
inline constexpr ControlId kCancel = 2;
inline constexpr ControlId kOk = 1;
// Bounds the loops that fill and read the Alt mode fields, which run from 1 to this number
// inclusive. Raising it also needs a label, a name field and a pattern field in the control table
// for the new mode, with ids that continue both ranges.
inline constexpr int kAltModesEdited = 9;

namespace detail {
using K = platform::ControlKind;
using namespace platform;  // the style bits
// The template's order is the tab order: the first two user names, the Prepare count, the other
// user names, the Alt mode names, the patterns, the buttons.
inline constexpr platform::DialogControl kControls[] = {
    {0, K::Group, "Users", {3, 3, 75, 180}, kStyleNone},
    {0, K::Label, "1", {10, 20, 12, 8}, kStyleNone},
    {0, K::Label, "2", {10, 36, 12, 8}, kStyleNone},
    {0, K::Label, "3", {10, 52, 12, 8}, kStyleNone},
    {0, K::Label, "4", {10, 68, 12, 8}, kStyleNone},
    {0, K::Label, "5", {10, 84, 12, 8}, kStyleNone},
    {0, K::Label, "6", {10, 100, 12, 8}, kStyleNone},
    {0, K::Label, "7", {10, 116, 12, 8}, kStyleNone},
    {0, K::Label, "8", {10, 132, 12, 8}, kStyleNone},
    {0, K::Label, "9", {10, 148, 12, 8}, kStyleNone},
    {0, K::Label, "10", {10, 164, 12, 8}, kStyleNone},
    {kUserNameFirst + 0,
     K::Field,
     std::string_view{},
     {24, 18, 50, 14},
     kEditable | kBorder | kTabStop},
    {kUserNameFirst + 1,
     K::Field,
     std::string_view{},
     {24, 34, 50, 14},
     kEditable | kBorder | kTabStop},
    {0, K::Label, "Prepare", {4, 188, 26, 8}, kStyleNone},
    {kPrepare, K::Field, std::string_view{}, {30, 186, 30, 14}, kEditable | kBorder | kTabStop},
    {kUserNameFirst + 2,
     K::Field,
     std::string_view{},
     {24, 50, 50, 14},
     kEditable | kBorder | kTabStop},
    {kUserNameFirst + 3,
     K::Field,
     std::string_view{},
     {24, 66, 50, 14},
     kEditable | kBorder | kTabStop},
    {kUserNameFirst + 4,
     K::Field,
     std::string_view{},
     {24, 82, 50, 14},
     kEditable | kBorder | kTabStop},
    {kUserNameFirst + 5,
     K::Field,
     std::string_view{},
     {24, 98, 50, 14},
     kEditable | kBorder | kTabStop},
    {kUserNameFirst + 6,
     K::Field,
     std::string_view{},
     {24, 114, 50, 14},
     kEditable | kBorder | kTabStop},
    {kUserNameFirst + 7,
     K::Field,
     std::string_view{},
     {24, 130, 50, 14},
     kEditable | kBorder | kTabStop},
    {kUserNameFirst + 8,
     K::Field,
     std::string_view{},
     {24, 146, 50, 14},
     kEditable | kBorder | kTabStop},
    {kUserNameFirst + 9,
     K::Field,
     std::string_view{},
     {24, 162, 50, 14},
     kEditable | kBorder | kTabStop},
    {0, K::Group, "Alt Modes", {82, 3, 138, 180}, kStyleNone},
    {0, K::Label, "Names", {118, 20, 23, 8}, kStyleNone},
    {0, K::Label, "Pattern", {177, 20, 24, 8}, kStyleNone},
    {0, K::Label, "1", {88, 37, 10, 8}, kStyleNone},
    {0, K::Label, "2", {88, 53, 10, 8}, kStyleNone},
    {0, K::Label, "3", {88, 69, 10, 8}, kStyleNone},
    {0, K::Label, "4", {88, 85, 10, 8}, kStyleNone},
    {0, K::Label, "5", {88, 101, 10, 8}, kStyleNone},
    {0, K::Label, "6", {88, 117, 10, 8}, kStyleNone},
    {0, K::Label, "7", {88, 133, 10, 8}, kStyleNone},
    {0, K::Label, "8", {88, 149, 10, 8}, kStyleNone},
    {0, K::Label, "9", {88, 165, 10, 8}, kStyleNone},
    {kAltNameFirst + 0,
     K::Field,
     std::string_view{},
     {102, 34, 55, 14},
     kEditable | kBorder | kTabStop},
    {kAltNameFirst + 1,
     K::Field,
     std::string_view{},
     {102, 50, 55, 14},
     kEditable | kBorder | kTabStop},
    {kAltNameFirst + 2,
     K::Field,
     std::string_view{},
     {102, 66, 55, 14},
     kEditable | kBorder | kTabStop},
    {kAltNameFirst + 3,
     K::Field,
     std::string_view{},
     {102, 82, 55, 14},
     kEditable | kBorder | kTabStop},
    {kAltNameFirst + 4,
     K::Field,
     std::string_view{},
     {102, 98, 55, 14},
     kEditable | kBorder | kTabStop},
    {kAltNameFirst + 5,
     K::Field,
     std::string_view{},
     {102, 114, 55, 14},
     kEditable | kBorder | kTabStop},
    {kAltNameFirst + 6,
     K::Field,
     std::string_view{},
     {102, 130, 55, 14},
     kEditable | kBorder | kTabStop},
    {kAltNameFirst + 7,
     K::Field,
     std::string_view{},
     {102, 146, 55, 14},
     kEditable | kBorder | kTabStop},
    {kAltNameFirst + 8,
     K::Field,
     std::string_view{},
     {102, 162, 55, 14},
     kEditable | kBorder | kTabStop},
    {kPatternFirst + 0,
     K::Field,
     std::string_view{},
     {159, 34, 55, 14},
     kEditable | kBorder | kTabStop},
    {kPatternFirst + 1,
     K::Field,
     std::string_view{},
     {159, 50, 55, 14},
     kEditable | kBorder | kTabStop},
    {kPatternFirst + 2,
     K::Field,
     std::string_view{},
     {159, 66, 55, 14},
     kEditable | kBorder | kTabStop},
    {kPatternFirst + 3,
     K::Field,
     std::string_view{},
     {159, 82, 55, 14},
     kEditable | kBorder | kTabStop},
    {kPatternFirst + 4,
     K::Field,
     std::string_view{},
     {159, 98, 55, 14},
     kEditable | kBorder | kTabStop},
    {kPatternFirst + 5,
     K::Field,
     std::string_view{},
     {159, 114, 55, 14},
     kEditable | kBorder | kTabStop},
    {kPatternFirst + 6,
     K::Field,
     std::string_view{},
     {159, 130, 55, 14},
     kEditable | kBorder | kTabStop},
    {kPatternFirst + 7,
     K::Field,
     std::string_view{},
     {159, 146, 55, 14},
     kEditable | kBorder | kTabStop},
    {kPatternFirst + 8,
     K::Field,
     std::string_view{},
     {159, 162, 55, 14},
     kEditable | kBorder | kTabStop},
    {kHelp, K::Button, "Help", {64, 186, 50, 14}, kTabStop},
    {kCancel, K::Button, "Cancel", {117, 186, 50, 14}, kTabStop},
    {kOk, K::Button, "OK", {169, 186, 50, 14}, kTabStop | kDefaultButton},
    {kReplayGainBox, K::Check, "Even loudness (ReplayGain)", {4, 203, 100, 10}, kStyleNone},
    {kTagRatingsBox, K::Check, "Import ratings from tags", {110, 203, 110, 10}, kStyleNone},
};
}  // namespace detail
// A view of the table above, which owns the entries. Rows are 16 units apart: user u, counted from
// 0, has its field at y = 18 + 16u and its label 2 units lower, so user 10 is at 162 and 164. Alt
// mode fields start at 34, which puts mode 9 at 162, level with user 10. Labels and groups have id
// 0 because the dialog code does not address them. The fields have no text here; OnInitDialog
// fills them. Since position decides the tab order, a new control goes where tabbing should reach
// it.
inline constexpr std::span<const platform::DialogControl> kControls = detail::kControls;

// This tip and the next two each serve a whole run of fields, so OnInitDialog attaches them in its
// loops and they are not in kTooltips.
inline constexpr std::string_view kUserNameTip = "Name for each user";
inline constexpr std::string_view kAltNameTip = "Name for each Alt pattern";
// A pattern names each user by a single digit, which is why ten needs the 0: by this rule "120"
// stands for users 1, 2 and 10.
inline constexpr std::string_view kPatternTip = "Programmable Pattern of Users ('0' is ten)";
// Tips for controls that occur once. OnInitDialog walks the table, so an entry added here needs no
// further code, provided its id is in the control table.
inline constexpr DialogTip kTooltips[] = {
    {kPrepare, "Maximum numbers of Tunes to pre-select on the list"},
    {kHelp, "Quick Help file access"},
    {kCancel, "Close without saving"},
    {kOk, "Close and save"},
    {kReplayGainBox, "Play every tune at the loudness its ReplayGain tags ask for"},
    {kTagRatingsBox, "New tunes take the ratings other players stored in their files"},
};

// Built at compile time from the constants above and passed to RunDialog by ShowDatabaseOptions. A
// change to the caption, the size or a control takes effect through this object, with no second
// copy to keep in step.
inline constexpr platform::DialogTemplate kTemplate =
    MakeDialogTemplate(kTemplateId, kCaption, kWidth, kHeight, kControls);

}  // namespace vantro::database_options
