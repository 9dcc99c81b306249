// Helpers for the tag and import tests: a temporary folder, files written from bytes, ID3
// frames built by hand for the layouts the tagging tools do not write, and the fixtures that
// the real tools make once per test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "store/store.h"

namespace vantro::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline Bytes& operator+=(Bytes& a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes operator+(Bytes a, const Bytes& b) { return a += b; }

inline Bytes Synchsafe(std::uint32_t v) {
  return {static_cast<std::uint8_t>((v >> 21) & 0x7F), static_cast<std::uint8_t>((v >> 14) & 0x7F),
          static_cast<std::uint8_t>((v >> 7) & 0x7F), static_cast<std::uint8_t>(v & 0x7F)};
}
inline Bytes BigEndian(std::uint32_t v, int n = 4) {
  Bytes out;
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// A frame: v2.2 (3-byte id and size), v2.3 (32-bit size) or v2.4 (synchsafe size).
inline Bytes Frame(int version, std::string_view id, const Bytes& content,
                   std::uint8_t formatFlags = 0) {
  Bytes out = B(id);
  const auto size = static_cast<std::uint32_t>(content.size());
  if (version == 2) return out + BigEndian(size, 3) + content;
  out += version == 4 ? Synchsafe(size) : BigEndian(size);
  out.push_back(0);
  out.push_back(formatFlags);
  return out + content;
}
// A text frame's content: encoding byte, then the text bytes.
inline Bytes Text(std::uint8_t encoding, const Bytes& text) { return Bytes{encoding} + text; }
inline Bytes Latin1(std::string_view s) { return Text(0, B(s)); }

// The tag header with a size that covers body (or the size given).
inline Bytes Tag(int version, const Bytes& body, std::uint8_t flags = 0, std::int64_t size = -1) {
  Bytes out = B("ID3");
  out.push_back(static_cast<std::uint8_t>(version));
  out.push_back(0);
  out.push_back(flags);
  out += Synchsafe(size < 0 ? static_cast<std::uint32_t>(body.size())
                            : static_cast<std::uint32_t>(size));
  return out + body;
}

inline Bytes Id3v1(std::string_view title, std::string_view artist, std::string_view album,
                   std::string_view year, std::string_view comment) {
  auto field = [](std::string_view s, std::size_t n) {
    Bytes b = B(s.substr(0, n));
    b.resize(n, 0);
    return b;
  };
  return B("TAG") + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
         field(comment, 30) + Bytes{0xFF};
}

// Some bytes that stand for audio: no "ID3", no "TAG", no "LAME".
inline Bytes Audio(std::size_t n = 600) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(0x80 + i % 7);
  return b;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantro-tags-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

inline std::string WriteFile(const std::string& path, const Bytes& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}
inline std::string WriteFile(const std::string& path, std::string_view text) {
  return WriteFile(path, B(text));
}
inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The texts the tests' ReadTags calls fill, and one of them.
inline TuneDetails& Read() {
  static TuneDetails details;
  return details;
}
inline std::string Detail(std::size_t slot) { return Read()[slot].data(); }

// The program's first-run settings: every type option on, "All" off, Dir -> ID on.
inline void ResetToDefaults() {
  ResetAppState();
  SetFirstRunDefaults(State());
}

// The fixtures of make_fixtures.py, made once per test program.
inline const std::string& ToolFixtures() {
  static TempDir dir;
  static const bool made = [] {
    const std::string cmd = std::string("/usr/bin/python3 ") + VANTRO_SOURCE_DIR +
                            "/tests/catalogue_tags/make_fixtures.py '" + dir.path() + "'";
    return std::system(cmd.c_str()) == 0;
  }();
  EXPECT_TRUE(made) << "the fixture tools (sox, lame, id3v2, python3-mutagen) failed";
  return dir.path();
}

// The fixtures of make_format_fixtures.py (FLAC, Ogg, Opus, MP4, WavPack), made once per test
// program; the files lie in "Folder Artist/Folder Album" below the folder returned.
inline const std::string& FormatFixtures() {
  static TempDir dir;
  static const bool made = [] {
    const std::string cmd = std::string("/usr/bin/python3 ") + VANTRO_SOURCE_DIR +
                            "/tests/catalogue_tags/make_format_fixtures.py '" + dir.path() + "'";
    return std::system(cmd.c_str()) == 0;
  }();
  EXPECT_TRUE(made) << "the fixture tools (sox, ffmpeg, python3-mutagen) failed";
  return dir.path();
}

}  // namespace vantro::test

namespace vantro::test {

// A new tune catalogue at path, left open for writing; the blank record is slot 1.
inline bool MakeCatalogue(const std::string& path) {
  SetText(State().SourcePath, path.c_str());
  return CreateTuneCatalogue() == 1;
}

inline std::string TextField(std::uint32_t slot, std::uint32_t field) {
  return ReadText(kStoreToken, slot, field);
}
inline std::uint32_t NumberField(std::uint32_t slot, std::uint32_t field) {
  return ReadNumber(kStoreToken, slot, field);
}
inline void SetNumberField(std::uint32_t slot, std::uint32_t field, std::uint32_t value) {
  WriteNumber(kStoreToken, slot, field, value);
}
inline void SetTextField(std::uint32_t slot, std::uint32_t field, const char* text) {
  WriteText(kStoreToken, slot, field, text);
}

}  // namespace vantro::test
