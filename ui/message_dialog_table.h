// The two small dialogs every part of the program uses, as data: the MessageDialog (template
// 1005) and the rating pad (template 1006). Rectangles are in dialog units of each dialog's font.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace vantro::layout {

inline constexpr std::uint32_t kMessageTemplate = 1005;
inline constexpr std::uint32_t kRatingPadTemplate = 1006;

inline constexpr std::string_view kMessageCaption = "Vantro 1.01";
inline constexpr int kMessageWidth = 190;
inline constexpr int kMessageHeight = 72;
inline constexpr platform::FontSpec kMessageFont{};  // the system sans face at 8 points

// Control ids of the MessageDialog.
inline constexpr platform::ControlId kMessageRule = 600;
inline constexpr platform::ControlId kMessageLine1 = 850;
inline constexpr platform::ControlId kMessageLine2 = 851;
inline constexpr platform::ControlId kMessageLine3 = 852;
inline constexpr platform::ControlId kMessageLine4 = 853;
// The bar a progress dialog shows where line 4 would stand.
inline constexpr platform::ControlId kMessageProgressBar = 854;
inline constexpr platform::ControlId kMessageInput = 1001;
inline constexpr platform::ControlId kMessageFirstButton = 1;
inline constexpr platform::ControlId kMessageSecondButton = 2;

namespace message_rows {
using K = platform::ControlKind;
using platform::kBorder;
using platform::kCentred;
using platform::kDefaultButton;
using platform::kEditable;
using platform::kHidden;
using platform::kTabStop;

inline constexpr std::array<platform::DialogControl, 11> kMessageControls{{
    {0, K::Icon, "500", {5, 10, 20, 20}},
    {0, K::Icon, "501", {5, 40, 20, 20}},
    {kMessageRule, K::Rule, "", {30, 5, 1, 65}},
    {kMessageLine1, K::Field, "", {34, 8, 156, 12}, kCentred},
    {kMessageLine2, K::Field, "", {34, 16, 156, 12}, kCentred},
    {kMessageLine3, K::Field, "", {34, 28, 156, 12}, kCentred},
    {kMessageLine4, K::Field, "", {34, 36, 156, 12}, kCentred},
    {kMessageInput, K::Field, "", {33, 33, 156, 12}, kEditable | kBorder | kHidden | kTabStop},
    {kMessageFirstButton, K::Button, "Continue", {85, 52, 50, 14}, kDefaultButton | kTabStop},
    {kMessageSecondButton, K::Button, "Cancel", {138, 52, 50, 14}, kHidden | kTabStop},
    {kMessageProgressBar, K::Progress, "", {40, 41, 140, 8}, kHidden},
}};
}  // namespace message_rows

using message_rows::kMessageControls;

inline constexpr int kPadWidth = 43;
inline constexpr int kPadHeight = 66;
inline constexpr platform::FontSpec kPadFont{false, 0, 14};  // the desktop's face at 14 points

inline constexpr platform::ControlId kPadCancel = 2;
inline constexpr platform::ControlId kPadDelete = 1213;
// Ratings 0 to 10 are buttons 1200 to 1210.
inline constexpr platform::ControlId kPadRating0 = 1200;

namespace pad_rows {
using K = platform::ControlKind;
inline constexpr std::array<platform::DialogControl, 13> kPadControls{{
    {1210, K::Button, "10", {1, 1, 13, 12}},
    {1209, K::Button, "9", {15, 1, 13, 12}},
    {1208, K::Button, "8", {29, 1, 13, 12}},
    {1207, K::Button, "7", {1, 14, 13, 12}},
    {1206, K::Button, "6", {15, 14, 13, 12}},
    {1205, K::Button, "5", {29, 14, 13, 12}},
    {1204, K::Button, "4", {1, 27, 13, 12}},
    {1203, K::Button, "3", {15, 27, 13, 12}},
    {1202, K::Button, "2", {29, 27, 13, 12}},
    {1201, K::Button, "1", {1, 40, 13, 12}},
    {1200, K::Button, "0", {15, 40, 13, 12}},
    {kPadDelete, K::Button, "D", {29, 40, 13, 12}},
    {kPadCancel, K::Button, "Cancel", {1, 53, 41, 12}},
}};
}  // namespace pad_rows

using pad_rows::kPadControls;

// The templates the platform runs.
inline constexpr platform::DialogTemplate kMessageDialogTemplate{
    kMessageTemplate, kMessageCaption, false,           kMessageWidth,
    kMessageHeight,   kMessageFont,    kMessageControls};
inline constexpr platform::DialogTemplate kRatingPadDialogTemplate{
    kRatingPadTemplate, {}, true, kPadWidth, kPadHeight, kPadFont, kPadControls};

}  // namespace vantro::layout
