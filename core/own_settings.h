// The program's own options, beside the settings file whose fixed layout has no room for them:
// plain "key=value" lines in kOwnSettingsFileName. Keys this program does not know are kept as
// they were read, so that a newer program's options survive an older one; a damaged line (no
// '=', an empty or odd key, a line too long) is ignored and dropped at the next write.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantro {

inline constexpr char kOwnSettingsFileName[] = "vantro.ini";
// Longer lines are taken for damage rather than read in part.
inline constexpr std::size_t kOwnSettingsLineMax = 4096;

class OwnSettings {
 public:
  // The file's keys; none when it is missing or unreadable.
  static OwnSettings Load(const std::string& path);
  // The lines parsed from bytes as Load parses a file.
  static OwnSettings Parse(std::string_view bytes);
  // Every key in the order first read or set; true when the whole file was replaced safely.
  bool Save(const std::string& path) const;
  std::string Serialise() const;

  // A key is letters, digits, '_', '.' and '-'; values hold no line break. A set with a key or
  // a value that breaks these rules does nothing.
  std::optional<std::string> Text(std::string_view key) const;
  void SetText(std::string_view key, std::string_view value);
  // Numbers in the C locale's form; a value that is not wholly a finite number reads as none.
  std::optional<double> Number(std::string_view key) const;
  void SetNumber(std::string_view key, double value);
  // "1"/"0" (also "true"/"false" read); anything else reads as none.
  std::optional<bool> Flag(std::string_view key) const;
  void SetFlag(std::string_view key, bool value);

  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// The options of this run: loaded at start-up from the settings folder, written at exit.
OwnSettings& Own();
bool LoadOwnSettings(const std::string& programDir);
bool SaveOwnSettings(const std::string& programDir);

// Loudness levelling by the tunes' ReplayGain tags, on unless "0"; the gain in dB of a tune
// without a gain tag while it is on.
inline constexpr std::string_view kReplayGainKey = "replaygain";
inline constexpr std::string_view kReplayGainFallbackKey = "replaygain_fallback_db";
inline constexpr double kDefaultFallbackGainDb = -6.0;
// Ratings other players stored in the files, taken by an import for the first user; on unless
// "0".
inline constexpr std::string_view kTagRatingsKey = "import_tag_ratings";
// An audio tune that follows an audio tune starts without a gap; on unless "0".
inline constexpr std::string_view kGaplessKey = "gapless";

// ProgramDir + kOwnSettingsFileName.
std::string OwnSettingsPath();

// Read from the file at each call. The value of key ("1"/"0", "on"/"off", "true"/"false",
// "yes"/"no"), or fallback when the file has none or another word.
bool OwnSetting(std::string_view key, bool fallback);
// The text of key, or fallback.
std::string OwnText(std::string_view key, std::string_view fallback);
// Sets key in the file at once (whole, or not at all) and in Own(), so that the write at exit
// keeps it. False for a key or value the file cannot hold, or when it cannot be written.
bool SetOwnSetting(std::string_view key, bool value);
bool SetOwnText(std::string_view key, std::string_view value);

}  // namespace vantro
