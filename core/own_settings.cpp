#include "core/own_settings.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/app_state.h"
#include "core/replace_file.h"

namespace vantro {

namespace {

std::mutex g_lock;  // one reader or writer of the file at a time

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of key on a "key=value" line; false for another key, a comment or no '='.
bool ValueOf(std::string_view line, std::string_view key, std::string_view& value) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos || Trim(line).substr(0, 1) == "#") return false;
  if (Trim(line.substr(0, eq)) != key) return false;
  value = Trim(line.substr(eq + 1));
  return true;
}

bool Usable(std::string_view key) {
  return !key.empty() && key.find_first_of("=\r\n#") == std::string_view::npos;
}

}  // namespace

std::string OwnSettingsPath() {
  return std::string(State().ProgramDir.data()) + kOwnSettingsFileName;
}

std::string OwnText(std::string_view key, std::string_view fallback) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::string found(fallback);
  for (const std::string& line : ReadLines(OwnSettingsPath())) {
    std::string_view value;
    if (ValueOf(line, key, value)) found = std::string(value);  // the last one counts
  }
  return found;
}

bool OwnSetting(std::string_view key, bool fallback) {
  const std::string v = OwnText(key, "");
  if (v == "1" || v == "on" || v == "true" || v == "yes") return true;
  if (v == "0" || v == "off" || v == "false" || v == "no") return false;
  return fallback;
}

bool SetOwnText(std::string_view key, std::string_view value) {
  if (!Usable(key) || value.find_first_of("\r\n") != std::string_view::npos) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  const std::string path = OwnSettingsPath();
  std::ostringstream out;
  bool written = false;
  for (const std::string& line : ReadLines(path)) {
    std::string_view old;
    if (ValueOf(line, key, old)) {
      if (written) continue;  // one line per key from now on
      out << key << '=' << value << '\n';
      written = true;
    } else {
      out << line << '\n';
    }
  }
  if (!written) out << key << '=' << value << '\n';
  const std::string bytes = out.str();
  return ReplaceFile(path, bytes.data(), bytes.size());
}

bool SetOwnSetting(std::string_view key, bool value) { return SetOwnText(key, value ? "1" : "0"); }

}  // namespace vantro
