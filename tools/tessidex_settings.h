// The settings the import and tag commands work with: a settings file named by --settings, or
// the program's first-run values.
#pragma once

namespace vantro::tessidex {

// Loads the file into AppState, or sets the first-run values when path is null. False (with a
// line on stderr naming command and file) when the file is not a settings file.
bool LoadToolSettings(const char* command, const char* path);

}  // namespace vantro::tessidex
