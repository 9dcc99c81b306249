// The tags of FLAC, Ogg Vorbis, Opus, MP4 and WavPack files, read into the same texts as ID3
// tags and stored under the same rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "catalogue/format_tags.h"
#include "catalogue/import.h"
#include "catalogue/tags.h"
#include "catalogue/text_codec.h"
#include "catalogue/tune_schema.h"
#include "store/store.h"
#include "tag_test_support.h"

namespace vantro {
namespace {

using namespace test;

// Each round adds 12 bytes, as four of its letters take two bytes in UTF-8: 144 bytes in all, well
// over the 64 that a record's text holds.
std::string LongText() {
  std::string t;
  for (int i = 0; i < 12; ++i) t += "Ünïcödé ";
  return t;
}

// One fixture file and the texts expected from its tags. The null defaults let a case name only
// its file when it has no usable tag.
struct FormatCase {
  const char* file;
  // nullptr: the default ("No Data", or the file name)
  const char* title = nullptr;
  const char* artist = nullptr;
  const char* album = nullptr;
  const char* comment = nullptr;
};

std::vector<FormatCase> Cases() {
  // Static because the cases keep only a pointer to its characters, which must outlive this call.
  static const std::string longText = LongText();
  return {
      {"flac tune.flac", "Mr. Blue Sky", "Electric Light Orchestra", "Out of the Blue",
       "A comment"},
      {"vorbis tune.ogg", "Vorbis Title", longText.c_str(), "Ogg Album", "Only a description"},
      {"opus tune.opus", "Opus Titel für Übermorgen", "Opus Artist", "日本語のアルバム",
       "Opus comment"},
      {"mp4 tune.m4a", "Vol. 2", "MP4 Artist", "MP4 Album", "MP4 comment"},
      {"wavpack tune.wv", "WavPack Title", "WavPack Artist", "WavPack Album", "WavPack comment"},
      // Read as their format, but without any of the four texts.
      {"untagged flac.flac"},
      // Not what their names promise: the names from the path.
      {"cut flac.flac"},
      {"cut vorbis.ogg"},
      {"cut mp4.m4a"},
      {"empty.opus"},
      {"mp3 named.flac"},
  };
}

// The two folder names serve as artist and album when a tune is imported whose tags give none.
std::string AlbumFolder() { return FormatFixtures() + "/Folder Artist/Folder Album"; }

class FormatTagsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetToDefaults(); }
  TempDir dir_;
};

TEST(TagFormatOf, ExtensionsInAnyCase) {
  const std::pair<const char*, TagFormat> cases[] = {
      {"a.flac", TagFormat::kFlac}, {"A.FLAC", TagFormat::kFlac},     {"a.ogg", TagFormat::kOgg},
      {"a.Opus", TagFormat::kOpus}, {"a.m4a", TagFormat::kMp4},       {"a.MP4", TagFormat::kMp4},
      {"a.ape", TagFormat::kApe},   {"a.wv", TagFormat::kWavPack},    {"a.mp3", TagFormat::kNone},
      {"aflac", TagFormat::kNone},  {"a.flac.mp3", TagFormat::kNone}, {"wv", TagFormat::kNone},
      {"", TagFormat::kNone},       {"a.wav", TagFormat::kNone},
  };
  // The part after the last dot decides: "a.flac.mp3" is no FLAC file, and "aflac" and "wv" have
  // no dot at all.
  for (const auto& [name, format] : cases) EXPECT_EQ(TagFormatOf(name), format) << name;
}

TEST_F(FormatTagsTest, ReadTagsGivesTheFourTexts) {
  for (const FormatCase& c : Cases()) {
    const std::string path = AlbumFolder() + "/" + c.file;
    // ReadTags gives 1 for the cut and untagged files too; their title is then the file name with
    // its extension.
    ASSERT_EQ(ReadTags(path.c_str(), Read()), 1u) << c.file;
    EXPECT_EQ(Detail(kDetailName), c.title ? c.title : c.file) << c.file;
    EXPECT_EQ(Detail(kDetailArtist), c.artist ? c.artist : kNoData) << c.file;
    EXPECT_EQ(Detail(kDetailAlbum), c.album ? c.album : kNoData) << c.file;
    EXPECT_EQ(Detail(kDetailComment), c.comment ? c.comment : kNoData) << c.file;
  }
}

TEST_F(FormatTagsTest, ImportStoresThemWhenAllIsOn) {
  // Without this option a folder scan would pass over types such as FLAC.
  State().AllTypes = 1;
  ASSERT_TRUE(MakeCatalogue(dir_ / "cat.tdx"));
  {
    ImportRun run(kStoreToken);
    ASSERT_TRUE(ScanDirectory(AlbumFolder().c_str(), run));
    EXPECT_EQ(run.counts().added, Cases().size());
    EXPECT_EQ(run.counts().unreadable, 0u);
  }
  std::map<std::string, std::uint32_t> slotOf;
  // NextLive gives back the slot it was asked about when no live record follows. So a start of 1
  // means a catalogue without tunes, and next == slot marks the last record; without that break
  // the walk would not end.
  for (std::uint32_t slot = NextLive(kStoreToken, 1); slot != 1;) {
    slotOf[NameOf(TextField(slot, FieldPath)).data()] = slot;
    const std::uint32_t next = NextLive(kStoreToken, slot);
    if (next == slot) break;
    slot = next;
  }
  // A record's texts hold 64 bytes, cut before a character that would not fit whole.
  const std::string artist64 = LongText().substr(0, 63);
  // Five rounds make 60 bytes and "Ün" three more; the next letter needs bytes 64 and 65, so the
  // cut falls at 63.
  ASSERT_EQ(Utf8CutLength(LongText(), 64), 63u);
  for (const FormatCase& c : Cases()) {
    ASSERT_EQ(slotOf.count(c.file), 1u) << c.file;
    const std::uint32_t slot = slotOf[c.file];
    // Unlike ReadTags alone, an import drops the extension from a title taken from the file name:
    // "cut flac.flac" is stored as "cut flac".
    const std::string fileTitle = std::string(c.file).substr(0, std::string(c.file).find('.'));
    EXPECT_EQ(TextField(slot, FieldName), c.title ? c.title : fileTitle) << c.file;
    const std::string artist = c.artist ? c.artist : "Folder Artist";
    EXPECT_EQ(TextField(slot, FieldArtist), artist.size() > 64 ? artist64 : artist) << c.file;
    EXPECT_EQ(TextField(slot, FieldAlbum), c.album ? c.album : "Folder Album") << c.file;
    EXPECT_EQ(TextField(slot, FieldComment), c.comment ? c.comment : kNoData) << c.file;
  }
  CloseStore(kStoreToken);
}

TEST_F(FormatTagsTest, CutAndBrokenCopiesFallBackQuietly) {
  // Every fixture cut at many lengths, and with bytes flipped: the reader returns with texts
  // the program can hold, or with the names from the path.
  for (const FormatCase& c : Cases()) {
    const Bytes whole = ReadFile(AlbumFolder() + "/" + c.file);
    std::vector<std::size_t> lengths = {0, 1, 4, 8, 12, 27, 42, 64, 100, 200, 500, 1000, 4096};
    // Sixteenths of the file add cuts that move with its size; fixed lengths beyond the end are
    // skipped below.
    for (std::size_t n = 1; n < 16; ++n) lengths.push_back(whole.size() * n / 16);
    const std::string ext = std::filesystem::path(c.file).extension().string();
    for (std::size_t n : lengths) {
      if (n > whole.size()) continue;
      for (const bool flip : {false, true}) {
        Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        if (flip) {
          // Flips bytes 7, 68, 129 and so on. The first seven stay, so marks such as fLaC and OggS
          // survive and the reader gets past them.
          for (std::size_t i = 7; i < part.size(); i += 61) part[i] ^= 0xA5;
        }
        const std::string path = WriteFile(dir_ / ("part" + ext), part);
        ASSERT_EQ(ReadTags(path.c_str(), Read()), 1u) << c.file << " " << n;
        for (std::size_t slot = kDetailName; slot <= kDetailComment; ++slot) {
          const std::string text = Detail(slot);
          EXPECT_TRUE(IsValidUtf8(text)) << c.file << " " << n;
          EXPECT_LE(text.size(), kMaxTagText);
        }
        // The same bytes from memory.
        MediaFile file;
        file.OpenBytes(part.data(), part.size());
        TagTexts texts;
        // No result is checked here: the call only has to return on such bytes.
        ReadFormatTags(file, TagFormatOf(c.file), texts);
      }
    }
  }
}

}  // namespace
}  // namespace vantro
