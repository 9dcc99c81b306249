// The Tune Info dialog (template 1008): its controls in creation order, in dialog units, the
// O-Scale items and the tooltips.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

#include "ui/dialog_template.h"

namespace vantro::tune_info {

using platform::ControlId;

inline constexpr std::uint32_t kTemplateId = 1008;
inline constexpr std::string_view kCaption = "Tune Info";
// The rows must fit inside this size: the rightmost edge is 252 of 255 (Save, 202 + 50) and the
// lowest is 238 of 241 (224 + 14).
inline constexpr int kWidth = 255;
inline constexpr int kHeight = 241;

// The combo's index is the level itself. Save treats a negative index, nothing selected, as level
// 0.
inline constexpr ControlId kOScale = 1000;
inline constexpr ControlId kAlbum = 1012;
// Save cuts this text to kPathLimit bytes, while name, artist, album and comment are cut to 63,
// each at a character boundary.
inline constexpr ControlId kPath = 1014;
inline constexpr ControlId kName = 1015;
inline constexpr ControlId kArtist = 1021;
inline constexpr ControlId kComment = 1022;
// Measured on disk at each Show from the stored path, not from the text being typed, so an edited
// path counts only after Save. It reads 0 when the file cannot be opened or is not a regular file.
inline constexpr ControlId kFileSize = 1030;
// Display only: Show fills it and Save does not write it back.
inline constexpr ControlId kPlayCount = 1031;
// The two boxes enable their edits. A cleared box makes Save store 0 whatever its edit holds, and
// a stored 0 is shown as a cleared box with the edit disabled.
inline constexpr ControlId kStartBox = 1033;
inline constexpr ControlId kEndBox = 1034;
inline constexpr ControlId kStartEdit = 1035;
inline constexpr ControlId kEndEdit = 1036;
// Reached as kRatingFirst + u with u counted from 0, so user 3 is u = 2 and has field 1041 and
// spin 1133. The run must stay unbroken and cannot grow in place: an eleventh user would land on
// 1049, which is kRecordNumber.
inline constexpr ControlId kRatingFirst = 1039;  // users 1..10: 1039..1048
inline constexpr ControlId kRecordNumber = 1049;
// Going back from the first tune wraps to the last live one, because slot 1 is the blank record;
// kNext wraps from the last to the first.
inline constexpr ControlId kPrevious = 1050;
// The text is asked for before the action is queued, so the catalogue is not held while the user
// types.
inline constexpr ControlId kSearch = 1051;
inline constexpr ControlId kNext = 1052;
// Puts the shown record in BackHistory[0] and posts kBack to the main window; this dialog stays
// open.
inline constexpr ControlId kPlay = 1053;
inline constexpr ControlId kGoto = 1054;
// Does nothing on record 1 or below, and asks for confirmation before the delete is queued.
inline constexpr ControlId kDelete = 1055;
// Not just a fresh display: it writes the reloaded song data into the record, so the store is
// opened for writing.
inline constexpr ControlId kLoadId = 1056;
// Empty in the table; ShowWhenItComes fills it each time a record is shown.
inline constexpr ControlId kWhenItComes = 1057;
inline constexpr ControlId kStartSpin = 1129;
inline constexpr ControlId kEndSpin = 1130;
// Runs in step with kRatingFirst: OnInitDialog sets the range of kRatingSpinFirst + u for the same
// u.
inline constexpr ControlId kRatingSpinFirst = 1131;  // 1131..1140
inline constexpr ControlId kHelp = 9;
// Besides the button, Run posts this id when a delete leaves no tune to show, so both ways out
// stop the timer and end the dialog in the same handler.
inline constexpr ControlId kClose = 2;
inline constexpr ControlId kSave = 1;

// Top of the range for both point spins. The bottom is 0, which stands for no point set.
inline constexpr int kPointSpinMax = 32767;
// The fields hold ratings, not stored values: Save converts them with ValueFromRating and Show
// converts back with RatingFromValue.
inline constexpr int kRatingSpinMax = 10;

// The order is data: an item's index is the level kept in the record, so "Dirty" is level 2.
// Reordering or inserting items would change what existing records show. Show selects the stored
// number modulo kOffensiveLevels, so each remainder needs an item here.
inline constexpr std::string_view kOScaleItems[] = {"Clean", "Muddy", "Dirty", "Really Dirty"};

namespace detail {
using K = platform::ControlKind;
using namespace platform;  // the style bits
// Row order is creation order. Id 0 marks fixed rows that no handler addresses, and the X texts
// stand only until the first load replaces them. Rating columns are 24 units apart: for u = 2 the
// field starts at 7 + 48 = 55 and its spin at 19 + 48 = 67. Each rating spin covers the last 10
// units of its field, so both must move together.
inline constexpr platform::DialogControl kControls[] = {
    {0, K::Label, "Name", {6, 7, 20, 8}, kStyleNone},
    {kName, K::Field, std::string_view{}, {51, 4, 200, 14}, kEditable | kBorder | kTabStop},
    {0, K::Label, "Artist", {6, 23, 16, 8}, kStyleNone},
    {kArtist, K::Field, std::string_view{}, {51, 20, 200, 14}, kEditable | kBorder | kTabStop},
    {0, K::Label, "Album", {6, 39, 20, 8}, kStyleNone},
    {kAlbum, K::Field, std::string_view{}, {51, 36, 200, 14}, kEditable | kBorder | kTabStop},
    {0, K::Label, "Filename", {6, 55, 29, 8}, kStyleNone},
    {kPath, K::Field, std::string_view{}, {51, 52, 200, 14}, kEditable | kBorder | kTabStop},
    {0, K::Label, "Comment", {6, 71, 30, 8}, kStyleNone},
    {kComment, K::Field, std::string_view{}, {51, 68, 200, 14}, kEditable | kBorder | kTabStop},
    {0, K::Label, "FileSize", {6, 110, 25, 8}, kStyleNone},
    {kFileSize, K::Label, "XXXXXXXXXX", {37, 110, 35, 8}, kStyleNone},
    {0, K::Label, "Bytes   Play Count", {80, 110, 60, 8}, kStyleNone},
    {kPlayCount, K::Label, "XXXX", {143, 110, 20, 8}, kStyleNone},
    {0, K::Label, "DB Idx", {190, 110, 22, 8}, kStyleNone},
    {kRecordNumber, K::Label, "XXXXX", {221, 110, 24, 8}, kStyleNone},
    {kStartBox, K::Check, "Set Start Point", {6, 125, 61, 10}, kTabStop},
    {kStartEdit,
     K::Field,
     std::string_view{},
     {73, 123, 40, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kStartSpin, K::UpDown, std::string_view{}, {112, 123, 10, 14}, kStyleNone},
    {kEndBox, K::Check, "Set End Point", {125, 125, 59, 10}, kTabStop},
    {kEndEdit,
     K::Field,
     std::string_view{},
     {190, 123, 40, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kEndSpin, K::UpDown, std::string_view{}, {229, 123, 10, 14}, kStyleNone},
    {0, K::Label, "O-Scale", {5, 145, 26, 8}, kStyleNone},
    {kOScale, K::Combo, std::string_view{}, {36, 143, 68, 65}, kTabStop},
    {0, K::Group, "Ratings", {4, 160, 248, 43}, kStyleNone},
    {0, K::Label, "1", {17, 171, 10, 8}, kStyleNone},
    {0, K::Label, "2", {39, 171, 10, 8}, kStyleNone},
    {0, K::Label, "3", {64, 171, 10, 8}, kStyleNone},
    {0, K::Label, "4", {88, 171, 10, 8}, kStyleNone},
    {0, K::Label, "5", {112, 171, 10, 8}, kStyleNone},
    {0, K::Label, "6", {137, 171, 10, 8}, kStyleNone},
    {0, K::Label, "7", {159, 171, 10, 8}, kStyleNone},
    {0, K::Label, "8", {183, 171, 10, 8}, kStyleNone},
    {0, K::Label, "9", {208, 171, 10, 8}, kStyleNone},
    {0, K::Label, "10", {230, 171, 10, 8}, kStyleNone},
    {kRatingFirst + 0,
     K::Field,
     std::string_view{},
     {7, 184, 22, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingSpinFirst + 0, K::UpDown, std::string_view{}, {19, 184, 10, 14}, kStyleNone},
    {kRatingFirst + 1,
     K::Field,
     std::string_view{},
     {31, 184, 22, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingSpinFirst + 1, K::UpDown, std::string_view{}, {43, 184, 10, 14}, kStyleNone},
    {kRatingFirst + 2,
     K::Field,
     std::string_view{},
     {55, 184, 22, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingSpinFirst + 2, K::UpDown, std::string_view{}, {67, 184, 10, 14}, kStyleNone},
    {kRatingFirst + 3,
     K::Field,
     std::string_view{},
     {79, 184, 22, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingSpinFirst + 3, K::UpDown, std::string_view{}, {91, 184, 10, 14}, kStyleNone},
    {kRatingFirst + 4,
     K::Field,
     std::string_view{},
     {103, 184, 22, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingSpinFirst + 4, K::UpDown, std::string_view{}, {115, 184, 10, 14}, kStyleNone},
    {kRatingFirst + 5,
     K::Field,
     std::string_view{},
     {127, 184, 22, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingSpinFirst + 5, K::UpDown, std::string_view{}, {139, 184, 10, 14}, kStyleNone},
    {kRatingFirst + 6,
     K::Field,
     std::string_view{},
     {151, 184, 22, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingSpinFirst + 6, K::UpDown, std::string_view{}, {163, 184, 10, 14}, kStyleNone},
    {kRatingFirst + 7,
     K::Field,
     std::string_view{},
     {175, 184, 22, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingSpinFirst + 7, K::UpDown, std::string_view{}, {187, 184, 10, 14}, kStyleNone},
    {kRatingFirst + 8,
     K::Field,
     std::string_view{},
     {199, 184, 22, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingSpinFirst + 8, K::UpDown, std::string_view{}, {211, 184, 10, 14}, kStyleNone},
    {kRatingFirst + 9,
     K::Field,
     std::string_view{},
     {223, 184, 22, 14},
     kEditable | kNumberOnly | kBorder | kTabStop},
    {kRatingSpinFirst + 9, K::UpDown, std::string_view{}, {235, 184, 10, 14}, kStyleNone},
    {kPrevious, K::Button, "<", {4, 208, 15, 14}, kTabStop},
    {kNext, K::Button, ">", {21, 208, 15, 14}, kTabStop},
    {kDelete, K::Button, "Delete", {43, 208, 50, 14}, kTabStop},
    {kGoto, K::Button, "Goto", {96, 208, 50, 14}, kTabStop},
    {kSearch, K::Button, "Search", {149, 208, 50, 14}, kTabStop},
    {kPlay, K::Button, "Play", {202, 208, 50, 14}, kTabStop},
    {kLoadId, K::Button, "Load ID", {43, 224, 50, 14}, kTabStop},
    {kHelp, K::Button, "Help", {96, 224, 50, 14}, kTabStop},
    {kClose, K::Button, "Close", {149, 224, 50, 14}, kTabStop},
    {kSave, K::Button, "Save", {202, 224, 50, 14}, kTabStop | kDefaultButton},
    // Added last so that the controls above keep their places in the creation order.
    {kWhenItComes, K::Label, std::string_view{}, {6, 91, 245, 8}, kStyleNone},
};
}  // namespace detail
// The array stays in detail so that its using directive for the style bits does not spill into
// code that uses this namespace. The span only refers to the array, which has static storage and
// outlives it.
inline constexpr std::span<const platform::DialogControl> kControls = detail::kControls;

// OnInitDialog adds one tip per row by id, so the order here is free. A tip belongs to a single
// id, which is why the ten rating fields repeat the same text; the spins have none.
inline constexpr DialogTip kTooltips[] = {
    {kOScale, "Is this a naughty or nice tune?"},
    {kPath, "Tune file name and path"},
    {kName, "Tune Name"},
    {kArtist, "Tune Artist"},
    {kAlbum, "Tune Album"},
    {kComment, "Notes and comments on tune"},
    {kFileSize, "Tune file size in bytes"},
    {kPlayCount, "How often tune has been played"},
    {kRecordNumber, "Tune number in database"},
    {kWhenItComes, "The current user's score against the target, and how often the tune comes"},
    {kStartBox, "Enable start point setting"},
    {kEndBox, "Enable end point setting"},
    {kStartEdit, "Starting frame for tune"},
    {kEndEdit, "Finishing frame for tune"},
    {kRatingFirst + 0, "Ratings for this tune by each user"},
    {kRatingFirst + 1, "Ratings for this tune by each user"},
    {kRatingFirst + 2, "Ratings for this tune by each user"},
    {kRatingFirst + 3, "Ratings for this tune by each user"},
    {kRatingFirst + 4, "Ratings for this tune by each user"},
    {kRatingFirst + 5, "Ratings for this tune by each user"},
    {kRatingFirst + 6, "Ratings for this tune by each user"},
    {kRatingFirst + 7, "Ratings for this tune by each user"},
    {kRatingFirst + 8, "Ratings for this tune by each user"},
    {kRatingFirst + 9, "Ratings for this tune by each user"},
    {kPrevious, "Previous tune in database (Does not save data)"},
    {kNext, "Next tune in database (Does not save data)"},
    {kPlay, "Play this tune now"},
    {kGoto, "Goto database entry"},
    {kDelete, "Delete currnent tune"},
    {kLoadId, "Reload ID3 data for tune, if any"},
    {kSearch, "Search for a tune"},
    {kHelp, "Quick Help file access"},
    {kSave, "Save all data for this entry"},
    {kClose, "Close window. (Does not save data)"},
};

// Built at compile time from the constants above, and what ShowTuneInfo passes to RunDialog.
inline constexpr platform::DialogTemplate kTemplate =
    MakeDialogTemplate(kTemplateId, kCaption, kWidth, kHeight, kControls);

}  // namespace vantro::tune_info
