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

inline constexpr char kOwnSettingsFileName[] = "dVantro.conf";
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

}  // namespace vantro
