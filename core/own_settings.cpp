/*
 * Keeps options as an ordered list of key and value texts and moves them between memory and a
 * small line-based file. Parse and SetText apply the same checks, and the typed getters and
 * setters convert to and from that text. Own() holds one copy for the run, while OwnText and
 * SetOwnText go to the file at each call under g_fileLock. SetOwnText also updates Own(), since
 * SaveOwnSettings writes that copy over the whole file.
 */
#include "core/own_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>

#include "core/app_state.h"
#include "core/replace_file.h"

namespace vantro {

namespace {

std::mutex g_fileLock;  // one reader or writer of the file at a time through the calls below

bool ValidKey(std::string_view key) {
  return !key.empty() && key.size() <= 128 && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
  });
}

// The length 3 is given because the set contains a NUL, at which a plain literal would end. An
// empty value passes.
bool ValidValue(std::string_view value) {
  return value.size() < kOwnSettingsLineMax &&
         value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The '\r' of a CRLF line goes here; left on, it would make ValidValue refuse the line.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

OwnSettings OwnSettings::Parse(std::string_view bytes) {
  OwnSettings settings;
  while (!bytes.empty()) {
    const std::size_t eol = bytes.find('\n');
    std::string_view line = bytes.substr(0, eol);
    // With "a=1\nb=2" eol is 3 and four bytes go; the last line has no '\n', so all the rest goes
    // and the loop ends.
    bytes.remove_prefix(eol == std::string_view::npos ? bytes.size() : eol + 1);
    if (line.size() >= kOwnSettingsLineMax) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (!ValidKey(key) || !ValidValue(value)) continue;
    // A key written twice: the last line holds, as for a person editing the file.
    settings.SetText(key, value);
  }
  return settings;
}

OwnSettings OwnSettings::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // A settings file is small; one far larger is not ours to read whole.
  constexpr std::size_t kLimit = 1 << 20;
  std::string bytes(kLimit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(kLimit));
  // gcount holds what was read even when a short file ends the read with a failure; the zero
  // padding after it must not reach Parse.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return Parse(bytes);
}

std::string OwnSettings::Serialise() const {
  std::string out;
  for (const auto& [key, value] : entries_) out += key + "=" + value + "\n";
  return out;
}

bool OwnSettings::Save(const std::string& path) const {
  const std::string bytes = Serialise();
  return ReplaceFile(path, bytes.data(), bytes.size());
}

std::optional<std::string> OwnSettings::Text(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (k == key) return v;
  }
  return std::nullopt;
}

void OwnSettings::SetText(std::string_view key, std::string_view value) {
  if (!ValidKey(key) || !ValidValue(value)) return;
  for (auto& [k, v] : entries_) {
    if (k == key) {
      v = std::string(value);
      return;
    }
  }
  entries_.emplace_back(std::string(key), std::string(value));
}

std::optional<double> OwnSettings::Number(std::string_view key) const {
  const std::optional<std::string> text = Text(key);
  if (!text || text->empty()) return std::nullopt;
  double value = 0;
  const char* end = text->data() + text->size();
  // from_chars stops at the first character it cannot use: "12ab" leaves ptr at 'a', short of end,
  // and gives none. It also accepts "inf" and "nan", hence the isfinite test.
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

void OwnSettings::SetNumber(std::string_view key, double value) {
  if (!std::isfinite(value)) return;
  char buf[64];
  // Writes the shortest text that reads back as the same double, so -6.0 becomes "-6".
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return;
  SetText(key, std::string_view(buf, static_cast<std::size_t>(ptr - buf)));
}

std::optional<bool> OwnSettings::Flag(std::string_view key) const {
  const std::optional<std::string> text = Text(key);
  if (!text) return std::nullopt;
  if (*text == "1" || *text == "true") return true;
  if (*text == "0" || *text == "false") return false;
  return std::nullopt;
}

void OwnSettings::SetFlag(std::string_view key, bool value) { SetText(key, value ? "1" : "0"); }

OwnSettings& Own() {
  static OwnSettings settings;
  return settings;
}

bool LoadOwnSettings(const std::string& programDir) {
  // Replaces whatever Own() held, with an empty set if the file cannot be opened. The name is
  // appended as is, so programDir must end in a separator.
  Own() = OwnSettings::Load(programDir + kOwnSettingsFileName);
  return true;
}

bool SaveOwnSettings(const std::string& programDir) {
  return Own().Save(programDir + kOwnSettingsFileName);
}

std::string OwnSettingsPath() {
  return std::string(State().ProgramDir.data()) + kOwnSettingsFileName;
}

std::string OwnText(std::string_view key, std::string_view fallback) {
  std::lock_guard<std::mutex> hold(g_fileLock);
  const std::optional<std::string> text = OwnSettings::Load(OwnSettingsPath()).Text(key);
  return text ? *text : std::string(fallback);
}

bool OwnSetting(std::string_view key, bool fallback) {
  const std::string v = OwnText(key, "");
  if (v == "1" || v == "on" || v == "true" || v == "yes") return true;
  if (v == "0" || v == "off" || v == "false" || v == "no") return false;
  return fallback;
}

bool SetOwnText(std::string_view key, std::string_view value) {
  // Checked first because SetText drops a bad pair silently, and the save would then report
  // success.
  if (!ValidKey(key) || !ValidValue(value)) return false;
  std::lock_guard<std::mutex> hold(g_fileLock);
  const std::string path = OwnSettingsPath();
  // The change goes into a fresh copy of the file, so unsaved changes in Own() stay out of it;
  // Own() follows only once the save has succeeded.
  OwnSettings file = OwnSettings::Load(path);
  file.SetText(key, value);
  if (!file.Save(path)) return false;
  Own().SetText(key, value);
  return true;
}

bool SetOwnSetting(std::string_view key, bool value) { return SetOwnText(key, value ? "1" : "0"); }

}  // namespace vantro
