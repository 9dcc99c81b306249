// The program's hooks for core and the selection, served by whichever platform is current when
// each is called.
#pragma once

namespace vantro {

void HookProgramToPlatform();

}  // namespace vantro
