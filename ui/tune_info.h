// Tune Info: the record editor of the catalogue. Every action that reads or writes the catalogue
// waits for a 500 ms tick of the dialog and runs only once it holds BusyFlag; PriorityFlag keeps
// the stages from starting meanwhile.
//
// The number the dialog shows ("DB Idx", TuneInfoRecord) is the record's slot number, the number
// every other part of the program uses for it. "Goto" takes such a number: the record itself when
// it is live, else the next live record after it, or the last live record when none follows.
// "Search" begins at the record directly after the shown one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vantro {

// TuneInfoAction.
enum TuneInfoActionCode : std::uint32_t {
  kInfoClosed = 0,
  kInfoWaiting = 1,  // set by the opener while the catalogue is taken
  kInfoOpening = 2,
  kInfoIdle = 3,  // open, nothing pending
  kInfoLoad = 4,
  kInfoPrevious = 5,
  kInfoNext = 6,
  kInfoSave = 7,
  kInfoReload = 8,
  kInfoSearch = 9,
  kInfoDelete = 10,
};

inline constexpr std::uint32_t kTuneInfoTimer = 1;
inline constexpr std::uint32_t kTuneInfoPeriodMs = 500;

// Shows the dialog for TuneInfoRecord, modally, owned by owner; returns when it closes.
// User-interface thread.
void ShowTuneInfo(platform::Window& owner);

// The text "Search for..." offers next: the one last searched for, folded to lower case.
const std::string& TuneInfoSearchText();

}  // namespace vantro
