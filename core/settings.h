// The settings file "dVantro.dat": the magic "VANT1010" followed by the 5000-byte image of the
// SettingsRecord, little-endian words and fixed texts at fixed offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/app_state.h"

namespace vantro {

inline constexpr char kSettingsMagic[8] = {'V', 'A', 'N', 'T', '1', '0', '1', '0'};
inline constexpr std::size_t kSettingsRecordSize = 5000;
inline constexpr std::size_t kSettingsFileSize = 8 + kSettingsRecordSize;
inline constexpr const char* kSettingsFileName = "dVantro.dat";

// Writes the record's fields at their offsets into out (kSettingsRecordSize bytes); every byte no
// field covers is zero.
void EncodeSettingsRecord(const SettingsRecord& record, std::uint8_t* out) noexcept;

// Reads the fields covered by the first `size` bytes of `bytes` (at most kSettingsRecordSize);
// fields beyond them are set to zero, and a field cut by the end keeps only the bytes present.
void DecodeSettingsRecord(const std::uint8_t* bytes, std::size_t size,
                          SettingsRecord& record) noexcept;

// The first-run values of every persisted field; everything else zero.
void SetFirstRunDefaults(SettingsRecord& record) noexcept;

// RatingValues 1, 2, 4 … 512 and TargetValue 1000; ImportValue is left alone.
void SetDefaultRatingValues(SettingsRecord& record) noexcept;

// Reads a settings file into record. True when the magic matched (however many record bytes
// followed); false for a missing, unreadable or unrecognised file, leaving record untouched.
bool LoadSettingsFile(const std::string& path, SettingsRecord& record) noexcept;

// Writes magic and record to a temporary file beside path, syncs it, then renames it over path,
// so an interrupted save leaves the old file whole. False when any step failed.
bool WriteSettingsFile(const std::string& path, const SettingsRecord& record) noexcept;

// The directory of the running executable with its trailing '/'; for an installed program, or
// when that directory cannot be written, the per-user configuration directory
// ($XDG_CONFIG_HOME/vantro/, by default ~/.config/vantro/), made when missing.
std::string FindProgramDir();

// The choice FindProgramDir makes, from what it found: exeDir when it is writable and not an
// installed program; otherwise the configuration directory named by xdgConfigHome (when
// absolute) or home; exeDir (or "./") when neither is set.
std::string ChooseProgramDir(const std::string& exeDir, bool writable, bool installed,
                             const char* xdgConfigHome, const char* home);

// exeDir + "../share/vantro/" when that directory exists, else empty.
std::string InstalledDataDir(const std::string& exeDir);

// True for an executable in a "bin" folder with share/vantro/ beside it.
bool IsInstalledProgram(const std::string& exeDir);

// Where a file the program ships ("ReadMe.htm", "Cover.bmp") is read from: ProgramDir when it
// holds one (the user's own), else the executable's folder, else the installed data directory;
// ProgramDir + name when none has it.
std::string ProgramFile(const char* name);
// The same for a given ProgramDir and executable folder (both with their trailing '/').
std::string FindProgramFile(const std::string& programDir, const std::string& exeDir,
                            const char* name);

// ProgramDir + "dVantro.dat".
std::string SettingsPath();

// Start-up's load: sets ProgramDir, then reads the file; on a first run shows the welcome message
// (before any window exists) and sets the first-run defaults.
void LoadSettings(const std::string& programDir);

// What a first run shows as its welcome: the program's MessageDialog, given at start-up by the
// part that builds it. Without one a plain platform message box shows the same lines.
void SetFirstRunGreeting(std::function<void()> greet);

// The first run's greeting, line by line: what it names is on the window as it is.
inline constexpr std::string_view kWelcomeLines[4] = {
    "Thanks for trying Vantro. We hope you like it.",
    "",
    "Add music with Import: choose a source, then press '...'",
    "Help: choose 'Help' under View Mode, or press F1",
};

// Writes AppState's settings to the file. The column widths and the window's corner are the
// ones AppState holds: the program hands in the live window's before it saves.
void SaveSettings();

// The window-corner rule of the save: an edge below 5000 is stored; otherwise the stored value is
// kept when it is at most 5000 and becomes 0 when larger.
std::uint32_t ClampSavedEdge(std::int32_t edge, std::uint32_t stored) noexcept;

}  // namespace vantro
