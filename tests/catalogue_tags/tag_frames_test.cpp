// What one walk over an ID3v2 tag gives beside the texts: the picture, the comment some encoders
// keep in a user text frame, a rating and ReplayGain values; and the mappings of the ratings.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "catalogue/format_tags.h"
#include "catalogue/id3.h"
#include "catalogue/tag_extras.h"
#include "catalogue/tags.h"
#include "tag_test_support.h"

namespace vantro {
namespace {

using namespace test;

// The body is an encoding byte, the image format, the picture type, an empty description (the
// single 0) and the picture. Version 2.2 writes the format as three characters without an end
// mark, later versions as a MIME type closed by a zero. Type 3, the default, is the front cover.
Bytes Picture(int version, const Bytes& picture, std::uint8_t type = 3) {
  Bytes body =
      Bytes{0} + (version == 2 ? B("JPG") : B("image/jpeg") + Bytes{0}) + Bytes{type, 0} + picture;
  return Frame(version, version == 2 ? "PIC" : "APIC", body);
}
// A zero parts description from value, and the value runs to the end of the frame, so nothing
// closes it.
Bytes UserText(int version, std::string_view description, std::string_view value) {
  return Frame(version, version == 2 ? "TXX" : "TXXX",
               Bytes{0} + B(description) + Bytes{0} + B(value));
}
// After the zero that ends the address come the rating and a four-byte play counter, here 7.
Bytes Popularimeter(std::uint8_t rating) {
  return Frame(3, "POPM", B("someone@example.org") + Bytes{0, rating, 0, 0, 0, 7});
}
// The language code has a fixed three bytes and so no end mark; the description needs its zero
// even when it is empty.
Bytes Comm(std::string_view description, std::string_view text) {
  return Frame(3, "COMM", Bytes{0} + B("eng") + B(description) + Bytes{0} + B(text));
}
// A v2.4 frame whose size is written as a plain 32-bit number, as some encoders do.
Bytes PlainSize(std::string_view id, const Bytes& content) {
  // The two zeros are the frame's flags. The plain and the synchsafe form of a size differ from
  // 128 up, so only content of at least that length tells them apart.
  return B(id) + BigEndian(static_cast<std::uint32_t>(content.size())) + Bytes{0, 0} + content;
}

std::optional<Bytes> PictureOf(const Bytes& file) {
  MediaFile f;
  f.OpenBytes(file.data(), file.size());
  return ReadTagPicture(f);
}

TEST(TagPicture, TakesTheFrontCoverAndRefusesWhatDoesNotHoldTogether) {
  const Bytes jpeg = {0xFF, 0xD8, 1, 2, 0xFF, 0xD9};
  // The type 0 picture stands first on purpose: a reader that took the first one would return 1,
  // 2, 3.
  EXPECT_EQ(PictureOf(Tag(3, Picture(3, {1, 2, 3}, 0) + Picture(3, {9, 8, 7}, 3)) + Audio()),
            (Bytes{9, 8, 7}))
      << "the front cover wins over the first";
  // Without a front cover a picture of another type is still given.
  EXPECT_EQ(PictureOf(Tag(3, Picture(3, {5}, 0))), (Bytes{5}));
  EXPECT_EQ(PictureOf(Tag(2, Picture(2, jpeg))), jpeg);
  EXPECT_EQ(PictureOf(Tag(4, Picture(4, jpeg))), jpeg);
  EXPECT_FALSE(PictureOf(Tag(3, Picture(3, {})))) << "no bytes";
  // The false header is ten bytes long like a real one, so the frame lies exactly where a tag
  // would have it and only the missing "ID3" can stop the reader.
  EXPECT_FALSE(PictureOf(B("IDX") + Bytes(7, 0) + Picture(3, jpeg)));
  Bytes tooLong = Tag(3, Picture(3, jpeg));
  // Ten bytes of tag header, then byte 6 of the frame, the second lowest of its size. The content
  // has 20 bytes (0x14), so the frame now claims 0x1014 = 4116.
  tooLong[10 + 6] = 0x10;  // a frame larger than its tag and its file
  EXPECT_FALSE(PictureOf(tooLong));
  Bytes notSynchsafe = Tag(3, Picture(3, jpeg));
  // Bytes 6 to 9 hold the tag size with seven bits each; a set top bit makes the size invalid.
  notSynchsafe[7] = 0x80;
  EXPECT_FALSE(PictureOf(notSynchsafe));
  // In version 2.3 the format flag 0x80 marks a compressed frame. The picture bytes are left
  // plain, so a reader that overlooked the flag would return them and fail here.
  Bytes compressed =
      Tag(3, Frame(3, "APIC", Bytes{0} + B("image/png") + Bytes{0, 3, 0} + jpeg, 0x80));
  EXPECT_FALSE(PictureOf(compressed));
}

// Tags whose texts were always read but whose picture was missed by rules of its own: now the
// same walk gives both.
TEST(TagPicture, EveryTagThatGivesItsTextsGivesItsPicture) {
  const Bytes jpeg = {0xFF, 0xD8, 7, 7, 0xFF, 0xD9};
  Bytes pastTheFile = Tag(3, Frame(3, "TIT2", Latin1("Long")) + Picture(3, jpeg));
  // Byte 6 holds the top seven bits of the tag size, so a 1 there adds 2097152 bytes to the claim.
  pastTheFile[6] = 0x01;  // the tag claims more than the file holds; its frames do not
  // Unsynchronised as a whole: every 0xFF followed by a 0x00 in the file.
  Bytes unsyncBody;
  // The frames are built first and stuffed afterwards, so their own sizes count the bytes without
  // the added zeros, while Tag counts the stuffed body. The picture's two 0xFF bytes make it seven
  // bytes long in the file, and five must come back.
  for (std::uint8_t byte :
       Frame(3, "TIT2", Latin1("Sync")) + Picture(3, {0xFF, 0xD8, 0xFF, 0xE0, 4})) {
    unsyncBody.push_back(byte);
    if (byte == 0xFF) unsyncBody.push_back(0);
  }
  const Bytes unsync = Tag(3, unsyncBody, 0x80) + Audio();
  // In the row with plain sizes the APIC content is 1 + 10 + 3 + 150 = 164 bytes, or 0xA4, which
  // cannot be synchsafe because its top bit is set. The six bytes of its title would read the same
  // either way, so the picture is what proves the row.
  struct Case {
    const char* what;
    Bytes file;
    const char* title;
    Bytes picture;
  } cases[] = {
      {"extended-header flag, no extended header",
       Tag(3, Frame(3, "TIT2", Latin1("Three")) + Picture(3, jpeg), 0x40), "Three", jpeg},
      {"2.4 plain frame sizes",
       Tag(4,
           PlainSize("TIT2", Latin1("Plain")) +
               PlainSize("APIC", Bytes{0} + B("image/jpeg") + Bytes{0, 3, 0} + Bytes(150, 0xD8)) +
               Bytes(16, 0)),
       "Plain", Bytes(150, 0xD8)},
      {"tag size past the file", pastTheFile, "Long", jpeg},
      {"whole tag unsynchronised", unsync, "Sync", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 4}},
  };
  for (const Case& c : cases) {
    MediaFile f;
    f.OpenBytes(c.file.data(), c.file.size());
    TagTexts texts;
    // Texts and picture are read from the same open file, one after the other, so the second
    // reader must not rely on a freshly opened one.
    EXPECT_EQ(ReadTagTexts(f, texts), TagKind::kId3v2) << c.what;
    // The "-" stands for a missing title, which then fails as a mismatch instead of reading an
    // empty optional.
    EXPECT_EQ(texts.text[TagTexts::kTitle].value_or("-"), c.title) << c.what;
    EXPECT_EQ(ReadTagPicture(f), c.picture) << c.what;
  }
}

TEST(UserTextComment, GivesTheCommentWhenNoCommentFrameDoes) {
  struct Case {
    const char* what;
    Bytes body;
    const char* comment;  // nullptr: none
  } cases[] = {
      {"as ffmpeg writes it", UserText(3, "comment", "From ffmpeg"), "From ffmpeg"},
      {"any case", UserText(4, "COMMENT", "Loud"), "Loud"},
      {"2.2", UserText(2, "Comment", "Old"), "Old"},
      {"another description", UserText(3, "comments", "No") + UserText(3, "note", "No"), nullptr},
      {"a comment frame before it wins", Comm("", "Frame") + UserText(3, "comment", "User"),
       "Frame"},
      {"a comment frame after it wins", UserText(3, "comment", "User") + Comm("note", "Frame"),
       "Frame"},
      {"an encoder's comment frame does not count",
       Comm("iTunNORM", " 0000044E") + UserText(3, "comment", "User"), "User"},
      {"the first of two", UserText(3, "comment", "One") + UserText(3, "comment", "Two"), "One"},
  };
  for (const Case& c : cases) {
    // The tag version hangs on the row's name, so renaming "2.2" would put its TXX frame into a
    // 2.3 tag. The "any case" row also goes into a 2.3 tag with its frame built for 2.4; its 13
    // bytes of content give the same size bytes in both.
    const int version = c.what == std::string_view("2.2") ? 2 : 3;
    const Bytes file = Tag(version, c.body) + Audio();
    MediaFile f;
    f.OpenBytes(file.data(), file.size());
    TagTexts texts;
    ReadTagTexts(f, texts);
    // Here the text must be absent; an empty comment would fail.
    if (c.comment == nullptr) {
      EXPECT_FALSE(texts.text[TagTexts::kComment]) << c.what;
    } else {
      EXPECT_EQ(texts.text[TagTexts::kComment].value_or("-"), c.comment) << c.what;
    }
  }
  // Through ReadTags, into the Note the window shows.
  ResetToDefaults();
  TempDir dir;
  const std::string path =
      WriteFile(dir / "f.mp3", Tag(3, UserText(3, "comment", "Shown")) + Audio());
  // Read() is one static record shared by the whole test program, so a failed read must end the
  // test before Detail looks at old texts.
  ASSERT_EQ(ReadTags(path.c_str(), Read()), 1u);
  EXPECT_EQ(Detail(kDetailComment), "Shown");
}

TEST(TagExtras, Id3PopularimeterAndReplayGain) {
  // A rating of 0 stands for none, whether the frame is missing, cut short or says 0. Gain and
  // peak are optionals because 0 dB is a real value. In the row with three ratings the 0 is passed
  // over, 64 gives 4, and 196, which would give 8, is not reached.
  struct Case {
    const char* what;
    Bytes file;
    std::uint32_t rating;
    std::optional<double> gain, peak;
  } cases[] = {
      {"no tag", Audio(), 0, {}, {}},
      {"a tag without either", Tag(3, Frame(3, "TIT2", Latin1("T"))), 0, {}, {}},
      {"five stars", Tag(3, Popularimeter(255)), 10, {}, {}},
      {"not rated", Tag(3, Popularimeter(0)), 0, {}, {}},
      {"the first rating counts",
       Tag(3, Popularimeter(0) + Popularimeter(64) + Popularimeter(196)),
       4,
       {},
       {}},
      {"2.2", Tag(2, Frame(2, "POP", B("x") + Bytes{0, 128})), 6, {}, {}},
      {"cut after the address", Tag(3, Frame(3, "POPM", B("x") + Bytes{0})), 0, {}, {}},
      {"gain and peak",
       Tag(4, UserText(4, "REPLAYGAIN_TRACK_GAIN", "-6.48 dB") +
                  UserText(4, "replaygain_track_peak", "0.988") +
                  UserText(4, "REPLAYGAIN_ALBUM_GAIN", "-9.00 dB")),
       0, -6.48, 0.988},
      {"0 dB is a gain", Tag(3, UserText(3, "replaygain_track_gain", "+0.00 dB")), 0, 0.0, {}},
      {"a gain that is no number", Tag(3, UserText(3, "REPLAYGAIN_TRACK_GAIN", "loud")), 0, {}, {}},
      {"ID3v1 has none", Audio() + Id3v1("T", "A", "", "", ""), 0, {}, {}},
  };
  for (const Case& c : cases) {
    MediaFile f;
    f.OpenBytes(c.file.data(), c.file.size());
    // The bytes come from memory; no file of this name is made.
    const TagExtras e = ReadTagExtrasFrom(f, "t.mp3");
    EXPECT_EQ(e.rating, c.rating) << c.what;
    // Presence is compared before the value, so a value missing on one side fails here and is not
    // dereferenced below.
    EXPECT_EQ(e.trackGain.has_value(), c.gain.has_value()) << c.what;
    if (e.trackGain && c.gain) {
      EXPECT_DOUBLE_EQ(*e.trackGain, *c.gain) << c.what;
    }
    EXPECT_EQ(e.trackPeak.has_value(), c.peak.has_value()) << c.what;
    if (e.trackPeak && c.peak) {
      EXPECT_DOUBLE_EQ(*e.trackPeak, *c.peak) << c.what;
    }
  }
  TempDir dir;
  const std::string path = WriteFile(dir / "r.mp3", Tag(3, Popularimeter(196)) + Audio());
  EXPECT_EQ(ReadTagExtras(path.c_str()).rating, 8u);
  // A file that cannot be opened gives the same 0 as one without a rating.
  EXPECT_EQ(ReadTagExtras((dir / "missing.mp3").c_str()).rating, 0u);
}

TEST(TagExtras, RatingMappings) {
  // Popularimeter: the five steps and the edges of the ranges between them.
  const std::pair<int, std::uint32_t> popm[] = {{0, 0},   {1, 2},   {31, 2},   {32, 4},  {64, 4},
                                                {95, 4},  {96, 6},  {128, 6},  {159, 6}, {160, 8},
                                                {196, 8}, {223, 8}, {224, 10}, {255, 10}};
  // The values are kept as int so that a failure prints a number; a uint8_t would print as a
  // character.
  for (const auto& [value, rating] : popm) {
    EXPECT_EQ(RatingFromPopularimeter(static_cast<std::uint8_t>(value)), rating) << value;
  }
  const std::pair<const char*, std::uint32_t> fmps[] = {
      {"0.8", 8},   {"1.0", 10}, {"0.0", 0},  {"0.04", 0}, {"0.05", 1}, {"0.25", 3},
      {" 0.6 ", 6}, {"1.5", 0},  {"-0.2", 0}, {"", 0},     {"high", 0}, {"0.8x", 0}};
  // The text is a fraction of 1, multiplied by ten and rounded with halves going up: 0.04 gives 0,
  // 0.05 gives 1 and 0.25 gives 3. Spaces around it are accepted, but trailing letters or a value
  // outside 0 to 1 give 0.
  for (const auto& [text, rating] : fmps) EXPECT_EQ(RatingFromFmps(text), rating) << text;
  const std::pair<const char*, std::uint32_t> scale[] = {
      {"40", 4}, {"100", 10}, {"80", 8},  {"6", 1}, {"5", 10}, {"1", 2},
      {"3", 6},  {"0", 0},    {"101", 0}, {"", 0},  {"x", 0},  {"-3", 0}};
  // Two scales share this function. Numbers from 1 to 5 are stars and are doubled, so 5 gives 10;
  // from 6 to 100 they are percent, so 6 gives 0.6, rounded to 1.
  for (const auto& [text, rating] : scale) EXPECT_EQ(RatingFromScale(text), rating) << text;
}

TEST(TagExtras, GainTexts) {
  // The fallback 99 differs from each expected value, so a refused text cannot pass as a match.
  EXPECT_DOUBLE_EQ(GainFromText("-6.48 dB").value_or(99), -6.48);
  EXPECT_DOUBLE_EQ(GainFromText("+2.5 DB").value_or(99), 2.5);
  EXPECT_DOUBLE_EQ(GainFromText(" 0").value_or(99), 0.0);
  EXPECT_FALSE(GainFromText("dB"));
  EXPECT_FALSE(GainFromText(""));
  // Common number parsers accept "nan", so it has to be refused explicitly.
  EXPECT_FALSE(GainFromText("nan"));
  EXPECT_DOUBLE_EQ(PeakFromText("0.988212").value_or(99), 0.988212);
  EXPECT_FALSE(PeakFromText("-1"));
  // Q7.8 against -23 LUFS: -1536 is -6 dB there, -1 dB against the ReplayGain reference.
  EXPECT_DOUBLE_EQ(GainFromR128("-1536").value_or(99), -1.0);
  // The result is the value divided by 256 plus 5 dB, the distance between the two references: 0
  // gives 5, and 128 gives 0.5 + 5 = 5.5.
  EXPECT_DOUBLE_EQ(GainFromR128("0").value_or(99), 5.0);
  EXPECT_DOUBLE_EQ(GainFromR128("128").value_or(99), 5.5);
  // A number, but beyond 32767, the largest a signed 16-bit gain can hold.
  EXPECT_FALSE(GainFromR128("40000"));
  EXPECT_FALSE(GainFromR128("x"));
}

}  // namespace
}  // namespace vantro
