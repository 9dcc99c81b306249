/*
 * Builds tagged files byte by byte, or takes ones made by tagging tools, passes them to ReadTags
 * and compares the detail slots it fills with a table of expected texts. The hand-made files also
 * go through ReadTagTexts from memory, so both entry points are held to the same titles. Other
 * tests cover text length limits, unreadable files, two readers at once, the encoder marker scan
 * and a tag that claims far more bytes than it has. The fixture restores the defaults before a
 * test starts, but the cases inside one test share the slots that Read() returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "catalogue/id3.h"
#include "catalogue/media_file.h"
#include "catalogue/tags.h"
#include "tag_test_support.h"

namespace vantro {
namespace {

using namespace test;
using namespace std::string_literals;

// What ReadTags leaves in TuneDetails; nullptr: the default ("No Data", or the file name).
struct Expect {
  const char* name = nullptr;
  const char* artist = nullptr;
  const char* album = nullptr;
  const char* comment = nullptr;
  const char* year = nullptr;
  // Unlike the other fields, nullptr here leaves the slot unchecked instead of expecting the
  // default.
  const char* grouping = nullptr;
};

// An empty string and nullptr mean different things: "" expects a text that was found but is
// empty, nullptr expects the default. Grouping is compared only on request, because the slot can
// still hold the text of an earlier read. The media type, content type and encoder slots must stay
// at the default whatever the tag contains.
void CheckDetails(const Expect& e, const std::string& fileName, const std::string& label) {
  EXPECT_EQ(Detail(kDetailName), e.name ? e.name : fileName) << label;
  EXPECT_EQ(Detail(kDetailArtist), e.artist ? e.artist : kNoData) << label;
  EXPECT_EQ(Detail(kDetailAlbum), e.album ? e.album : kNoData) << label;
  EXPECT_EQ(Detail(kDetailComment), e.comment ? e.comment : kNoData) << label;
  EXPECT_EQ(Detail(kDetailYear), e.year ? e.year : kNoData) << label;
  if (e.grouping) {
    EXPECT_EQ(Detail(kDetailGrouping), e.grouping) << label;
  }
  for (std::size_t slot : {kDetailMediaType, kDetailContentType, kDetailEncoder}) {
    EXPECT_EQ(Detail(slot), kNoData) << label;
  }
}

// Applies unsynchronisation: a zero after every 0xFF that precedes a zero or a byte >= 0xE0.
Bytes Unsync(const Bytes& in) {
  Bytes out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    // A 0xFF at the very end gets a zero as well, because the byte that will follow it is not
    // known here. FF E1 becomes FF 00 E1, while FF 62 stays as it is.
    if (in[i] == 0xFF && (i + 1 == in.size() || in[i + 1] == 0 || in[i + 1] >= 0xE0)) {
      out.push_back(0);
    }
  }
  return out;
}

// Writes the low byte of each code unit first, matching the mark FF FE. Characters beyond the
// 16-bit range arrive as two units already, so they need no special step, and a lone surrogate
// passes through unchanged.
Bytes Utf16Le(std::u16string_view s, bool bom = true) {
  Bytes out;
  if (bom) out = {0xFF, 0xFE};
  for (char16_t c : s) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

struct TagCase {
  const char* label;
  Bytes file;
  Expect expect;
};

// Each entry pairs the raw bytes of one file with the texts expected from it. Fields left out of
// an Expect stay nullptr, so an entry also checks that nothing else was picked up.
std::vector<TagCase> HandMadeCases() {
  std::vector<TagCase> cases;
  const Bytes title299(299, 'x');
  // Expect keeps bare pointers, so this string has to outlive the function; as a plain local it
  // would be gone before the caller reads the cases.
  static const std::string keep299(299, 'x');

  cases.push_back({"v2.3 title frame of 20 bytes",
                   Tag(3, Frame(3, "TIT2", Latin1("abcdefghijklmnopqrs"))) + Audio(),
                   {.name = "abcdefghijklmnopqrs"}});
  // With the encoding byte the frame holds 300 bytes, stored in v2.3 as a plain number, 01 2C. The
  // artist and album after it are found only if that size is read correctly.
  cases.push_back({"v2.3 title of 300 bytes, frames after it",
                   Tag(3, Frame(3, "TIT2", Text(0, title299)) + Frame(3, "TPE1", Latin1("Art")) +
                              Frame(3, "TALB", Latin1("Alb"))) +
                       Audio(),
                   {.name = keep299.c_str(), .artist = "Art", .album = "Alb"}});
  // In v2.4 the same 300 is stored with seven bits per byte, 02 2C (2 * 128 + 44). Read as a plain
  // number it would be 556, and the artist would be missed.
  cases.push_back({"v2.4 title of 300 bytes, frames after it",
                   Tag(4, Frame(4, "TIT2", Text(0, title299)) + Frame(4, "TPE1", Latin1("Art"))),
                   {.name = keep299.c_str(), .artist = "Art"}});
  // The comment consists of encoding byte 0, language "eng", description "d", a zero and then the
  // text. The s suffix keeps the zeros inside the literal, which would otherwise end it at the
  // first byte.
  cases.push_back(
      {"v2.2 three-character frames",
       Tag(2, Frame(2, "TT1", Latin1("Grp")) + Frame(2, "TT2", Latin1("T22")) +
                  Frame(2, "TP1", Latin1("A22")) + Frame(2, "TAL", Latin1("L22")) +
                  Frame(2, "COM", B("\0engd\0c22"s))) +
           Audio(),
       {.name = "T22", .artist = "A22", .album = "L22", .comment = "c22", .grouping = "Grp"}});
  // The ID3v1 tag at the end must not be used here: a recognised v2 tag rules out the fallback
  // even when no frame can be read from it, so the name stays the file name.
  cases.push_back({"v2.2 compressed tag has no readable frames",
                   Tag(2, Frame(2, "TT2", Latin1("T22")), 0x40) + Id3v1("V1", "", "", "", ""),
                   {}});
  cases.push_back(
      {"padding ends the frames",
       Tag(3, Frame(3, "TIT2", Latin1("T")) + Bytes(20, 0) + Frame(3, "TPE1", Latin1("hidden"))),
       {.name = "T"}});
  // The last frame claims 1000 bytes but only a few follow. It is dropped whole instead of being
  // shortened, and the title before it is kept.
  cases.push_back({"a frame running past the tag ends the frames",
                   Tag(3, Frame(3, "TIT2", Latin1("T")) + B("TPE1") + BigEndian(1000) +
                              Bytes{0, 0} + Latin1("x")),
                   {.name = "T"}});
  cases.push_back({"audio after the tag is not read as frames",
                   Tag(3, Frame(3, "TIT2", Latin1("T"))) + Frame(3, "TPE1", Latin1("audio")),
                   {.name = "T"}});
  // 0x0FFFFFFF is the largest size four seven-bit bytes can hold. The walk has to stop at the end
  // of the file and still deliver both frames.
  cases.push_back(
      {"tag size far beyond the file",
       Tag(4, Frame(4, "TIT2", Latin1("T")) + Frame(4, "TALB", Latin1("L")), 0, 0x0FFFFFFF),
       {.name = "T", .album = "L"}});
  // In v2.3 the extended header's size leaves out its own four bytes: 6 means six more bytes
  // follow, ten in all.
  cases.push_back({"v2.3 extended header",
                   Tag(3, BigEndian(6) + Bytes(6, 0) + Frame(3, "TIT2", Latin1("E3")), 0x40),
                   {.name = "E3"}});
  // In v2.4 the size counts itself, so 6 covers the four size bytes and the two after them. Using
  // the v2.3 rule here would skip four bytes of the title frame.
  cases.push_back({"v2.4 extended header",
                   Tag(4, Synchsafe(6) + Bytes{1, 0} + Frame(4, "TIT2", Latin1("E4")), 0x40),
                   {.name = "E4"}});
  {
    const Bytes title = Bytes{0} + B("a") + Bytes{0xFF} + B("b");  // "a", y-diaeresis, "b"
    // 254 characters and the encoding byte make a frame size of 255, so the size field itself
    // holds an FF followed by a zero flag byte and gets a zero inserted. A reader must therefore
    // undo the insertion before it reads frame headers, not just inside the texts.
    const Bytes body = Frame(3, "TIT2", title) + Frame(3, "TPE1", Text(0, Bytes(254, 'p')));
    static const std::string artist(254, 'p');
    cases.push_back({"v2.3 unsynchronised tag",
                     Tag(3, Unsync(body), 0x80),
                     {.name = "a\xC3\xBF"
                              "b",
                      .artist = artist.c_str()}});
  }
  {
    const Bytes data = Latin1("\xFF\xE1x");
    // The data is 00 FF E1 78, four bytes, and is stored as five: 00 FF 00 E1 78. The length in
    // front gives the size before the insertion, 4, and must not be taken for part of the text.
    const Bytes stored = Synchsafe(static_cast<std::uint32_t>(data.size())) + Unsync(data);
    cases.push_back({"v2.4 unsynchronised frame with data length",
                     Tag(4, Frame(4, "TIT2", stored, 0x03)),
                     {.name = "\xC3\xBF\xC3\xA1x"}});
  }
  // Skipping one unreadable frame must not end the walk, so the artist behind it is still found.
  cases.push_back({"v2.3 compressed frame is skipped",
                   Tag(3, Frame(3, "TIT2", Latin1("zzz"), 0x80) + Frame(3, "TPE1", Latin1("A"))),
                   {.artist = "A"}});
  // The grouping flag puts one extra byte, here 7, ahead of the encoding byte. If it were not
  // skipped, 7 would be taken for the encoding.
  cases.push_back({"v2.3 grouped frame",
                   Tag(3, Frame(3, "TIT2", Bytes{7} + Latin1("G"), 0x20)),
                   {.name = "G"}});
  // Fields that are blank in an ID3v1 tag come out as empty texts, not as the default, hence the
  // "" entries.
  cases.push_back({"unknown version falls back to ID3v1",
                   Tag(5, Frame(3, "TIT2", Latin1("v5"))) + Audio() + Id3v1("One", "", "", "", ""),
                   {.name = "One", .artist = "", .album = "", .comment = "", .year = ""}});
  {
    Bytes bad = Tag(3, Frame(3, "TIT2", Latin1("x")));
    bad[6] = 0x80;  // no synchsafe size
    cases.push_back({"broken header size falls back to ID3v1",
                     bad + Audio() + Id3v1("One", "", "", "", ""),
                     {.name = "One", .artist = "", .album = "", .comment = "", .year = ""}});
  }
  cases.push_back({"comment after language and description",
                   Tag(3, Frame(3, "COMM", B("\0engshort\0The comment"s))),
                   {.comment = "The comment"}});
  // Description and text each carry their own byte-order mark, and the description ends with two
  // zero bytes, not one. The expected literal is split because "be" after \xBC would be read as
  // more hex digits.
  cases.push_back(
      {"UTF-16 comment with description",
       Tag(3, Frame(3, "COMM",
                    Bytes{1} + B("eng") + Utf16Le(u"d") + Bytes{0, 0} + Utf16Le(u"\u00fcber"))),
       {.comment = "\xC3\xBC"
                   "ber"}});
  cases.push_back({"UTF-16 title with byte-order mark",
                   Tag(3, Frame(3, "TIT2", Text(1, Utf16Le(u"\u041f\u0440\u0438")))),
                   {.name = "\xD0\x9F\xD1\x80\xD0\xB8"}});
  // Without a mark the units are read low byte first. The surrogate pair becomes one four-byte
  // UTF-8 character, and the lone D800 becomes the replacement character EF BF BD without
  // swallowing the z after it.
  cases.push_back({"UTF-16 without mark, surrogate pair and lone surrogate",
                   Tag(3, Frame(3, "TIT2", Text(1, Utf16Le(u"a\U0001F600\xD800z", false)))),
                   {.name = "a\xF0\x9F\x98\x80\xEF\xBF\xBDz"}});
  cases.push_back({"UTF-16BE in v2.4",
                   Tag(4, Frame(4, "TIT2", Bytes{2, 0x00, 'B', 0x00, 'E', 0x00, 0x00})),
                   {.name = "BE"}});
  // C3 opens a two-byte character but k cannot continue it, so C3 alone is replaced and the k
  // survives.
  cases.push_back({"broken UTF-8 becomes replacement characters",
                   Tag(4, Frame(4, "TIT2", Bytes{3, 'o', 0xC3, 'k', 0xFF})),
                   {.name = "o\xEF\xBF\xBDk\xEF\xBF\xBD"}});
  cases.push_back({"first of several values",
                   Tag(4, Frame(4, "TPE1", Text(3, B("One\0Two"s)))),
                   {.artist = "One"}});
  cases.push_back({"empty album frame", Tag(3, Frame(3, "TALB", Bytes{0})), {.album = ""}});
  cases.push_back({"unknown encoding read as Latin-1",
                   Tag(3, Frame(3, "TIT2", Bytes{7, 'C', 'a', 'f', 0xE9})),
                   {.name = "Caf\xC3\xA9"}});
  cases.push_back({"of repeated frames the first counts",
                   Tag(3, Frame(3, "TIT2", Latin1("first")) + Frame(3, "TIT2", Latin1("second"))),
                   {.name = "first"}});
  cases.push_back({"a frame that cannot be read does not count as the first",
                   Tag(3, Frame(3, "TIT2", Latin1("zzz"), 0x80) + Frame(3, "TIT2", Latin1("ok"))),
                   {.name = "ok"}});
  // The year slot stays at the default although TYER is present; the cases that expect a year all
  // take it from an ID3v1 tag.
  cases.push_back({"media type, content type, year and encoder frames are skipped",
                   Tag(3, Frame(3, "TMED", Latin1("m")) + Frame(3, "TCON", Latin1("c")) +
                              Frame(3, "TYER", Latin1("1999")) + Frame(3, "TENC", Latin1("e")) +
                              Frame(3, "TALB", Latin1("L"))),
                   {.album = "L"}});
  // An id outside the permitted characters is treated as the end of the frames, not as a frame to
  // step over, so the valid album after it is not read.
  cases.push_back({"lower-case frame id ends the frames",
                   Tag(3, Frame(3, "tit2", Latin1("x")) + Frame(3, "TALB", Latin1("L"))),
                   {}});
  cases.push_back({"too short for a header", B("ID3\x03"), {}});
  {
    // A picture frame larger than the reader's first read, then the title.
    const Bytes picture = Frame(3, "APIC", Bytes(20000, 0xAB));
    cases.push_back({"title behind a large frame",
                     Tag(3, picture + Frame(3, "TIT2", Latin1("Behind"))) + Audio(),
                     {.name = "Behind"}});
  }
  return cases;
}

class ReadTagsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetToDefaults(); }
  TempDir dir_;
};

TEST_F(ReadTagsTest, HandMadeTags) {
  for (const TagCase& c : HandMadeCases()) {
    const std::string path = WriteFile(dir_ / "f.mp3", c.file);
    ASSERT_EQ(ReadTags(path.c_str(), Read()), 1u) << c.label;
    CheckDetails(c.expect, "f.mp3", c.label);
    // The same bytes from memory, as the fuzz target reads them, give the same texts.
    MediaFile file;
    file.OpenBytes(c.file.data(), c.file.size());
    TagTexts texts;
    ReadTagTexts(file, texts);
    // Only titles are compared here, and only where a case expects one. A missing title turns into
    // "?", which no case expects, so it shows up as a mismatch.
    if (c.expect.name) {
      EXPECT_EQ(texts.text[TagTexts::kTitle].value_or("?"), c.expect.name) << c.label;
    }
  }
}

TEST_F(ReadTagsTest, FilesMadeByTaggingTools) {
  const std::string& dir = ToolFixtures();
  // 60 * 5 + 3 = 303 characters, too long for a one-byte size, so the v2.3 and v2.4 files store
  // different size bytes. The fields named "After" show whether the walk stayed in step.
  const std::string longTitle = [] {
    std::string t;
    for (int i = 0; i < 60; ++i) t += "Long ";
    return t + "End";
  }();
  struct FixtureCase {
    const char* file;
    Expect expect;
  };
  // In v1_full the title and comment fill their 30 bytes with no terminating zero, and the spaces
  // after the artist are kept. Texts in an ID3v1 tag may be UTF-8, as in v1_utf8.
  const FixtureCase cases[] = {
      {"v23_id3v2tool.mp3",
       {.name = "Plain Title",
        .artist = "Plain Artist",
        .album = "Plain Album",
        .comment = "Tool comment"}},
      {"v23_utf16.mp3",
       {.name = "Привет Мир",
        .artist = "日本語のアルバム",
        .album = "Ñandú & Łódź",
        .comment = "Ελληνικά σχόλια"}},
      {"v24_utf8.mp3",
       {.name = "naïve résumé",
        .artist = "Café Müller",
        .album = "Smörgåsbord #2",
        .comment = "plain comment",
        .grouping = "Grouping"}},
      {"v24_utf16be.mp3", {.name = "Ελληνικά", .artist = "Artist BE"}},
      {"v23_long.mp3",
       {.name = longTitle.c_str(),
        .artist = "After Artist",
        .album = "After Album",
        .comment = "After comment"}},
      {"v24_long.mp3",
       {.name = longTitle.c_str(),
        .artist = "After Artist",
        .album = "After Album",
        .comment = "After comment"}},
      {"v23_and_v1.mp3", {.name = "V2 Title"}},
      {"v1_id3v2tool.mp3",
       {.name = "V1 Title",
        .artist = "V1 Artist",
        .album = "V1 Album",
        .comment = "V1 comment",
        .year = "1999"}},
      {"v1_full.mp3",
       {.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123",
        .artist = "Spaces   ",
        .album = "Café",
        .comment = "Comment 30 bytes long exactly!",
        .year = "2001"}},
      {"v1_utf8.mp3", {.name = "Müller", .artist = "", .album = "", .comment = "", .year = ""}},
      {"untagged.mp3", {}},
  };
  for (const FixtureCase& c : cases) {
    ASSERT_EQ(ReadTags((dir + "/" + c.file).c_str(), Read()), 1u) << c.file;
    CheckDetails(c.expect, c.file, c.file);
  }
}

// Two-byte characters make the cut visible: 598 bytes are 299 whole characters, and one more would
// need 600. The last two bytes are checked to show that no character was split.
TEST_F(ReadTagsTest, LongTextsAreCutAtACharacterBoundary) {
  Bytes title{3};
  for (int i = 0; i < 350; ++i) title += B("\xC3\xA9");  // 700 bytes of e-acute
  WriteFile(dir_ / "f.mp3", Tag(4, Frame(4, "TIT2", title)));
  ASSERT_EQ(ReadTags((dir_ / "f.mp3").c_str(), Read()), 1u);
  const std::string name = Detail(kDetailName);
  EXPECT_EQ(name.size(), 598u);
  EXPECT_EQ(name.substr(0, 4), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(name.substr(596), "\xC3\xA9");
}

// A lone E9 followed by a dot is not valid UTF-8, so the byte is taken as Latin-1 and comes out as
// C3 A9.
TEST_F(ReadTagsTest, FileNamesThatAreNoUtf8AreReadAsLatin1) {
  WriteFile(dir_ / "caf\xE9.mp3", Audio());
  ASSERT_EQ(ReadTags((dir_ / "caf\xE9.mp3").c_str(), Read()), 1u);
  EXPECT_EQ(Detail(kDetailName), "caf\xC3\xA9.mp3");
}

// A failed read returns 0 but still writes the slots: the old artist gives way to the default and
// the name becomes the file name.
TEST_F(ReadTagsTest, UnopenableFileKeepsTheDefaults) {
  SetText(Read()[kDetailArtist], "old");
  SetText(Read()[kDetailGrouping], "kept");
  EXPECT_EQ(ReadTags((dir_ / "missing song.mp3").c_str(), Read()), 0u);
  CheckDetails({}, "missing song.mp3", "missing");
  EXPECT_EQ(Detail(kDetailGrouping), "kept");  // not one of the defaults
}

TEST_F(ReadTagsTest, ReadersOnTwoThreadsEachGetTheirOwnFilesTexts) {
  // Each file's title and artist are equal; a reader whose texts another filled beside it would
  // see a mixed pair or the other file's.
  const std::string a = WriteFile(
      dir_ / "a.mp3", Tag(3, Frame(3, "TIT2", Latin1("AAAA")) + Frame(3, "TPE1", Latin1("AAAA"))));
  const std::string b = WriteFile(
      dir_ / "b.mp3", Tag(3, Frame(3, "TIT2", Latin1("BB")) + Frame(3, "TPE1", Latin1("BB"))));
  // Both threads add to this count, so it is atomic, and it is checked after both joins, when no
  // reader is running.
  std::atomic<int> wrong{0};
  auto reader = [&](const std::string& path, const std::string& text) {
    for (int i = 0; i < 2000; ++i) {
      // The details are local to the pass, so the threads share no output and any mixing has to
      // come from inside ReadTags.
      TuneDetails d;
      if (ReadTags(path.c_str(), d) != 1 || std::string(d[kDetailName].data()) != text ||
          std::string(d[kDetailArtist].data()) != text) {
        ++wrong;
      }
    }
  };
  std::thread t1(reader, a, "AAAA"), t2(reader, b, "BB");
  t1.join();
  t2.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(EncoderMarker, MatchRuleAndScanLength) {
  struct Case {
    const char* label;
    Bytes bytes;
    bool found;
  };
  // Puts the text at an exact offset, with filler on both sides. At 4996 the four letters take
  // bytes 4996 to 4999, the last of the first 5000; at 4997 the E falls just outside.
  auto at = [](std::size_t offset, std::string_view text) {
    Bytes b = Audio(offset);
    return b + B(text) + Audio(100);
  };
  // A letter that breaks an attempt is consumed and not tried as a new start. In "LLAME" the
  // second L is used up that way and AME alone does not match, while in "LAXLAME" the X is used up
  // and the next L starts afresh.
  const Case cases[] = {
      {"at the start", B("LAME3.100"), true},
      {"in the first 5000 bytes", at(4996, "LAME"), true},
      {"ending at byte 5001", at(4997, "LAME"), false},
      {"second L does not restart", at(10, "LLAME"), false},
      {"after a broken attempt", at(10, "LAXLAME"), true},
      {"lower case", at(10, "lame"), false},
      {"none", Audio(9000), false},
      {"empty", Bytes{}, false},
  };
  for (const Case& c : cases) {
    MediaFile file;
    file.OpenBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(HasEncoderMarker(file), c.found) << c.label;
  }
}

TEST(TagReaderLimits, HugeClaimedTagSize) {
  // A tag that claims 256 MiB over a few kilobytes: the walk ends with the bytes.
  Bytes body;
  // Each frame takes 13 bytes, a ten-byte header and three of data, so 26000 bytes stand against a
  // claim of 268435455. None of them is a title, yet the result is still the v2 kind.
  for (int i = 0; i < 2000; ++i) body += Frame(4, "TXXX", Bytes(3, 'x'));
  Bytes file = Tag(4, body, 0, 0x0FFFFFFF);
  MediaFile media;
  media.OpenBytes(file.data(), file.size());
  TagTexts texts;
  EXPECT_EQ(ReadTagTexts(media, texts), TagKind::kId3v2);
  EXPECT_FALSE(texts.text[TagTexts::kTitle].has_value());
}

}  // namespace
}  // namespace vantro
