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
  out.push_back(
      {"fault_v24_plain_size",
       Tag(4, PlainSizeFrame("APIC", Bytes(200, 0xD8)) + PlainSizeFrame("TIT2", Latin1("Sunny")) +
                  PlainSizeFrame("TPE1", Latin1("Singer")) + Bytes(16, 0)) +
           Audio(),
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

// A comment frame: encoding, language, description, text.
inline Bytes Comment(int version, std::string_view description, std::string_view text) {
  return Frame(version, version == 2 ? "COM" : "COMM",
               Bytes{0} + B("eng") + B(description) + Bytes{0} + B(text));
}

inline std::vector<FaultFixture> RepeatedFrameFixtures() {
  std::vector<FaultFixture> out;
  // As one encoder writes them: its loudness and disc data in comments around the real one.
  out.push_back(
      {"fault_v23_machine_comments",
       Tag(3, Frame(3, "TIT2", Latin1("Cosmic")) + Comment(3, "iTunes_CDDB_TrackNumber", "3") +
                  Comment(3, "", "Written by a person") +
                  Comment(3, "iTunNORM", " 0000044E 00000061") +
                  Comment(3, "iTunes_CDDB_1", "9D09130B+174405")) +
           Audio(),
       "Cosmic", nullptr, nullptr, "Written by a person"});
  out.push_back({"fault_v22_machine_comments",
                 Tag(2, Frame(2, "TT2", Latin1("Ten")) + Comment(2, "iTunPGAP", "1") +
                            Comment(2, "iTunNORM", " 00000000") +
                            Comment(2, "iTunes_CDDB_TrackNumber", "10")),
                 "Ten"});
  // Without a comment that has no description, the first one described by a person.
  out.push_back({"fault_v24_described_comments",
                 Tag(4, Comment(4, "iTunSMPB", " 00000000 00000210") + Comment(4, "note", "First") +
                            Comment(4, "ID3v1 Comment", "Second")),
                 nullptr, nullptr, nullptr, "First"});
  // A later comment without a description wins over an earlier described one.
  out.push_back(
      {"fault_v24_plain_comment_last",
       Tag(4, Comment(4, "note", "Described") + Comment(4, "", "Plain") + Comment(4, "", "Later")),
       nullptr, nullptr, nullptr, "Plain"});
  // Two artist frames: the first is the artist.
  out.push_back({"fault_v23_two_artists",
                 Tag(3, Frame(3, "TALB", Latin1("Test Data")) + Frame(3, "TPE1", Latin1("piman")) +
                            Frame(3, "TPE1", Latin1("jzig")) + Frame(3, "TIT2", Latin1("Silence"))),
                 "Silence", "piman", "Test Data"});
  return out;
}

// Frames beside the texts that the same walk reads: a comment kept as a user text, a picture and
// a popularimeter in tags whose layout bends the rules.
inline std::vector<FaultFixture> BesideTheTextsFixtures() {
  std::vector<FaultFixture> out;
  const Bytes picture = Frame(
      3, "APIC", Bytes{0} + B("image/jpeg") + Bytes{0, 3, 0} + Bytes{0xFF, 0xD8, 1, 0xFF, 0xD9});
  out.push_back({"fault_v23_user_text_comment",
                 Tag(3, Frame(3, "TIT2", Latin1("Encoded")) +
                            Frame(3, "TXXX", Bytes{0} + B("comment") + Bytes{0} + B("By ffmpeg")) +
                            Frame(3, "POPM", B("a@b") + Bytes{0, 196, 0, 0, 0, 1})) +
                     Audio(),
                 "Encoded", nullptr, nullptr, "By ffmpeg"});
  out.push_back({"fault_v23_picture_no_extended_header",
                 Tag(3, Frame(3, "TIT2", Latin1("Pictured")) + picture, 0x40) + Audio(),
                 "Pictured"});
  return out;
}

}  // namespace vantro::test
