// The claim every stage makes on entry, and its release on leaving.
#pragma once

#include "core/app_state.h"

namespace vantro {

// Claims BusyFlag and the stage's own flag, each with one exchange, unless PriorityFlag or the
// stage's flag is already set; false (and nothing held) when the stage may not run now.
inline bool ClaimStage(Word& ownFlag) noexcept {
  AppState& s = State();
  if (s.PriorityFlag != 0 || ownFlag != 0) return false;
  if (!ClaimFlag(s.BusyFlag)) return false;
  if (!ClaimFlag(ownFlag)) {
    ReleaseFlag(s.BusyFlag);
    return false;
  }
  return true;
}

// The stage's flag goes first, so that whoever next finds BusyFlag clear finds the stage done.
inline void ReleaseStage(Word& ownFlag) noexcept {
  ReleaseFlag(ownFlag);
  ReleaseFlag(State().BusyFlag);
}

}  // namespace vantro
