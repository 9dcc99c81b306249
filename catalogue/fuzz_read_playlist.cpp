// libFuzzer target: arbitrary bytes read as a playlist, fed in pieces whose sizes the first
// byte chooses, so that line ends, comments and long lines fall across piece boundaries. The
// entries must not depend on the pieces, and each must be a usable path text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/playlist_parser.h"

namespace {

std::vector<std::string> Entries(const char* data, std::size_t size, std::size_t piece) {
  vantro::PlaylistParser parser;
  std::vector<std::string> out;
  const auto take = [&](std::string_view e) {
    out.emplace_back(e);
    return true;
  };
  const auto never = [] { return false; };
  for (std::size_t at = 0; at < size; at += piece) {
    parser.Feed(data + at, std::min(piece, size - at), take, never);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + bytes[0] % 64;
  const char* data = reinterpret_cast<const char*>(bytes + 1);
  --size;
  const std::vector<std::string> whole = Entries(data, size, size == 0 ? 1 : size);
  if (Entries(data, size, piece) != whole) std::abort();
  for (const std::string& e : whole) {
    if (e.size() < 3 || e.size() > vantro::PlaylistParser::kMaxEntry) std::abort();
    if (e.find_first_of(std::string("#\r\n\0", 4)) != std::string::npos) std::abort();
  }
  return 0;
}
