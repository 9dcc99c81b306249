// Small tags with the oddities that real encoders write, each built from bytes at test time.
// The same bytes are the seeds of the tag reader's fuzz target (tests/catalogue_fuzz/seeds/
// read_tags/fault_*), which a test keeps equal to what is built here.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tag_test_support.h"

namespace vantro::test {

struct FaultFixture {
  const char* seed;  // the seed file's name
  Bytes file;
  // The four texts the reader must give; nullptr: the default ("No Data", or the file name).
  const char* title = nullptr;
  const char* artist = nullptr;
  const char* album = nullptr;
  const char* comment = nullptr;
};
inline void PrintTo(const FaultFixture& f, std::ostream* os) { *os << f.seed; }

// A frame of a v2.4 tag whose size is written as a plain 32-bit number.
inline Bytes PlainSizeFrame(std::string_view id, const Bytes& content) {
  return B(id) + BigEndian(static_cast<std::uint32_t>(content.size())) + Bytes{0, 0} + content;
}

inline std::vector<FaultFixture> PlainSizeFixtures() {
  std::vector<FaultFixture> out;
  // A picture of 200 bytes: the size bytes 0 0 0 200 are no synchsafe number at all.
  out.push_back({"fault_v24_plain_size",
                 Tag(4, PlainSizeFrame("APIC", Bytes(200, 0xD8)) +
                            PlainSizeFrame("TIT2", Latin1("Sunny")) +
                            PlainSizeFrame("TPE1", Latin1("Singer")) + Bytes(16, 0)) + Audio(),
                 "Sunny", "Singer"});
  // A comment of 256 bytes: 0 0 1 0 reads as synchsafe 128, which ends inside the comment.
  // The frame after it is written with a synchsafe size, as such tags mix them.
  static const std::string comment(251, 'c');
  out.push_back({"fault_v24_plain_size_ambiguous",
                 Tag(4, PlainSizeFrame("COMM", B(std::string("\0eng\0", 5) + comment)) +
                            Frame(4, "TALB", Latin1("Record")) + Bytes(8, 0)),
                 nullptr, nullptr, "Record", comment.c_str()});
  return out;
}

inline std::vector<FaultFixture> MissingExtendedHeaderFixtures() {
  std::vector<FaultFixture> out;
  // The extended-header flag (0x40) with the frames right after the tag header.
  const Bytes frames = Frame(4, "TIT2", Text(3, B("Punk"))) + Frame(4, "TALB", Latin1("Better")) +
                       Frame(4, "TPE1", Text(3, B("Slim"))) + Bytes(64, 0);
  out.push_back({"fault_v24_no_extended_header", Tag(4, frames, 0x40), "Punk", "Slim", "Better"});
  const Bytes frames3 = Frame(3, "TIT2", Latin1("Three")) + Frame(3, "TPE1", Latin1("Band"));
  out.push_back({"fault_v23_no_extended_header", Tag(3, frames3, 0x40) + Audio(), "Three", "Band"});
  // An extended header whose size runs past the tag, and no frame after the tag header: a tag
  // with nothing readable, not a reason to look at ID3v1.
  out.push_back({"fault_v24_extended_header_too_large",
                 Tag(4, Synchsafe(5000) + Bytes(30, 0)) + Id3v1("V1", "", "", "", "")});
  return out;
}

}  // namespace vantro::test
