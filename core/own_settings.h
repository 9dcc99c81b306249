// "vantro.ini" beside dVantro.dat: the settings the fixed-size settings record has no room
// for, one "key=value" a line. Lines the program does not know are kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace vantro {

inline constexpr const char* kOwnSettingsFileName = "vantro.ini";

// Loudness levelling by the tunes' ReplayGain tags, on unless "0"; the gain in dB of a tune
// without a gain tag while it is on.
inline constexpr std::string_view kReplayGainKey = "replaygain";
inline constexpr std::string_view kReplayGainFallbackKey = "replaygain_fallback_db";
inline constexpr double kDefaultFallbackGainDb = -6.0;
// Ratings other players stored in the files, taken by an import for the first user; on unless
// "0".
inline constexpr std::string_view kTagRatingsKey = "import_tag_ratings";

// ProgramDir + "vantro.ini".
std::string OwnSettingsPath();

// The value of key ("1"/"0", "on"/"off", "true"/"false"), or fallback when the file has none
// or another word.
bool OwnSetting(std::string_view key, bool fallback);
// The text of key, or fallback.
std::string OwnText(std::string_view key, std::string_view fallback);
// Sets key and writes the file at once (whole, or not at all). False when it cannot be written.
bool SetOwnSetting(std::string_view key, bool value);
bool SetOwnText(std::string_view key, std::string_view value);

}  // namespace vantro
