// Every file of the shared tag samples, real-world files from the test data of two tag
// libraries, against the texts the program must read from it; and cut copies of each.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/id3.h"
#include "catalogue/tags.h"
#include "catalogue/text_codec.h"
#include "tag_test_support.h"

namespace vantro {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The samples live beside the source tree (../shared) or, for a worktree, two levels up.
std::string SampleDir() {
  for (const char* up : {"/../shared/tag-samples", "/../../shared/tag-samples"}) {
    const fs::path dir = fs::path(std::string(VANTRO_SOURCE_DIR) + up);
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return fs::canonical(dir).string();
  }
  return {};
}

struct SampleReading {
  const char* file;
  // nullptr: the default (the file name for the title, "No Data" for the rest)
  const char* title;
  const char* artist;
  const char* album;
  const char* comment;
};

const std::string kX599Text(599, 'x');
const char* const kX599 = kX599Text.c_str();

// Where a mature reader reads the file right, the same reading; otherwise what this program
// reads on purpose, as the notes say.
const SampleReading kReadings[] = {
    {"taglib/005411.id3", "Sunshine Superman", "Donovan", "Sunshine Superman", ""},
    {"taglib/ape-id3v1.mp3", "Title", "", "", ""},
    {"taglib/ape-id3v2.mp3", "Title", nullptr, nullptr, nullptr},
    // An APE tag in an MP3 file is not read: MP3 files carry ID3 tags.
    {"taglib/ape.mp3", nullptr, nullptr, nullptr, nullptr},
    {"taglib/bladeenc.mp3", nullptr, nullptr, nullptr, nullptr},
    // Its only comment is an encoder's loudness data.
    {"taglib/broken-tenc.id3", "Take On Me", "A Ha", "1985", nullptr},
    {"taglib/compressed_id3_frame.mp3", "Braveheart Theme (Techno remix", "Moby", "<Undefined>",
     nullptr},
    {"taglib/compressed_id3_frame_invalid.mp3", "Braveheart Theme (Techno remix", "Moby",
     "<Undefined>", ""},
    {"taglib/duplicate_id3v2.mp3", "TitleXXXX", "ArtistXXXX", "AlbumXXXX", nullptr},
    // A byte that is no UTF-8 in a UTF-8 album becomes a replacement character.
    {"taglib/excessive_alloc.mp3", "Bush", "Rihanna",
     "Music\xEF\xBF\xBD"
     "of the Sun",
     "www.torrentazos.com"},
    {"taglib/extended-header.mp3", "Druids", "Excelsis", "Vo Chrieger U Drache", nullptr},
    // Its ID3v2 tag does not start the file: only tags at the start and end are looked at.
    {"taglib/garbage.mp3", nullptr, nullptr, nullptr, nullptr},
    {"taglib/id3v22-tda.mp3", nullptr, nullptr, nullptr, nullptr},
    {"taglib/invalid-frames1.mp3", nullptr, nullptr, nullptr, nullptr},
    {"taglib/invalid-frames2.mp3", nullptr, nullptr, nullptr, nullptr},
    {"taglib/invalid-frames3.mp3", nullptr, nullptr, nullptr, nullptr},
    {"taglib/itunes10.mp3", "iTunes10MP3", "Artist", "Album", "Comments"},
    {"taglib/lame_cbr.mp3", nullptr, nullptr, nullptr, nullptr},
    {"taglib/lame_vbr.mp3", nullptr, nullptr, nullptr, nullptr},
    // No APE tag: the ID3v2 tag at its start counts, as for any file.
    {"taglib/mac-399-id3v2.ape", "TitleXXXX", "ArtistXXXX", "AlbumXXXX", nullptr},
    // Texts longer than 599 bytes are cut; the ID3v1 tag beside the APE tag is not read.
    {"taglib/mac-399-tagged.ape", kX599, kX599, kX599, nullptr},
    {"taglib/mpeg2.mp3", nullptr, nullptr, nullptr, nullptr},
    {"taglib/rare_frames.mp3", nullptr, nullptr, nullptr, "A COMMENT"},
    {"taglib/tagged.tta", "TestTitle", "TestArtist", "TestAlbum", nullptr},
    // The APE tag has no comment; the ID3v1 tag beside it is not read.
    {"taglib/tagged.wv", "TestTitle", "TestArtist", "TestAlbum", nullptr},
    {"taglib/toc_many_children.mp3", nullptr, nullptr, nullptr, nullptr},
    {"taglib/unsynch.id3", "My babe just cares for me", "Nina Simone", "100% Jazz", nullptr},
    {"taglib/unsynch24.id3", "Hi", nullptr, nullptr, nullptr},
    {"taglib/w000.mp3", "Knowing You", "Sergio Galoyan f. Tamra Keenan", "Knowing You",
     "Promo Only - www.promoonly.com - Distribution of this file is strictly prohibited."},
    {"taglib/xing.mp3", nullptr, nullptr, nullptr, nullptr},
    {"mutagen/97-unknown-23-update.mp3",
     "aaaaaaaaaaaaaaaaaaaaaaa vvvvvvvvvvvvvvvvveeeeeerrrrrrrrrrrrrrrryyyyyyyyyyyyy"
     " loooooooooooooooooooooooooooooonnnnnnggggggggggggg ttttttttttttttttiiiiiiii"
     "iiiiiittttttttttllllllllllllllleeeeeeeeeeeeeeeeeee",
     "aaaaaaaaaaaaaaaaaaaaaaa vvvvvvvvvvvvvvvvveeeeeerrrrrrrrrrrrrrrryyyyyyyyyyyyy"
     " loooooooooooooooooooooooooooooonnnnnnggggggggggggg artist name",
     nullptr, nullptr},
    {"mutagen/almostempty.mpc", nullptr, nullptr, nullptr, nullptr},
    {"mutagen/apev2-lyricsv2.mp3", "A song   ", "Auth", nullptr, nullptr},
    {"mutagen/audacious-trailing-id32-apev2.mp3", nullptr, nullptr, nullptr, nullptr},
    {"mutagen/audacious-trailing-id32-id31.mp3", nullptr, nullptr, nullptr, nullptr},
    {"mutagen/bad-POPM-frame.mp3", "Emit and exude", "she", "emit and exude", "häst"},
    // ID3v1 is read only when there is no ID3v2 tag, here and in id3v1v2-combined.mp3.
    {"mutagen/bad-TYER-frame.mp3",
     "This track has an invalid TYER frame, that used to be able to break Mutagen", nullptr,
     nullptr, nullptr},
    {"mutagen/bad-xing.mp3", "09-28-2001", "Ito Kazunori", "Patlabor CD Box Deluxe Disc 3",
     "Furukawa Toshio, Tominaga Miina, Ikemizu Michihiro, Gouri Daisuke"},
    {"mutagen/emptyfile.mp3", nullptr, nullptr, nullptr, nullptr},
    {"mutagen/id3v1v2-combined.mp3", "cosmic american", "Anais Mitchell", nullptr,
     "Waterbug Records, www.anaismitchell.com"},
    {"mutagen/id3v22-test.mp3", "cosmic american", "Anais Mitchell", "Hymns for the Exiled",
     "Waterbug Records, www.anaismitchell.com"},
    {"mutagen/id3v23_unsynch.id3", "My babe just cares for me", "Nina Simone", "100% Jazz",
     nullptr},
    {"mutagen/id3v24_extended_header.id3", "One Second of Silence", "Snild Dolkow",
     "Mutagen Bug Reports", "This is a comment!"},
    {"mutagen/issue_21.id3", "Punk To Funk", "FatBoy Slim", "Better Living Through Chemistr",
     nullptr},
    {"mutagen/lame-peak.mp3", nullptr, nullptr, nullptr, nullptr},
    {"mutagen/lame.mp3", nullptr, nullptr, nullptr, nullptr},
    {"mutagen/lame397v9short.mp3", nullptr, nullptr, nullptr, nullptr},
    {"mutagen/no-tags.mp3", nullptr, nullptr, nullptr, nullptr},
    {"mutagen/silence-44-s-mpeg2.mp3", nullptr, nullptr, nullptr, nullptr},
    {"mutagen/silence-44-s-mpeg25.mp3", nullptr, nullptr, nullptr, nullptr},
    // An empty ID3v1 field is an empty text.
    {"mutagen/silence-44-s-v1.mp3", "Silence", "piman", "Quod Libet Test Data", ""},
    // Two artist frames: the first counts.
    {"mutagen/silence-44-s.mp3", "Silence", "piman", "Quod Libet Test Data", nullptr},
    // All its comments are an encoder's data.
    {"mutagen/too-short.mp3", "Track 10", "Hieroglyph", "Hieroglyph", nullptr},
    {"mutagen/vbri.mp3", "I Can Walk On Water I Can Fly", "Basshunter",
     "I Can Walk On Water I Can Fly", "Ripped by THSLIVE"},
    {"mutagen/xing.mp3", nullptr, nullptr, nullptr, nullptr},
};

class TagSamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetToDefaults();
    dir_ = SampleDir();
    if (dir_.empty()) GTEST_SKIP() << "the shared tag samples (../shared/tag-samples) are absent";
  }
  std::string dir_;
  TempDir temp_;
};

TEST_F(TagSamplesTest, EveryFileGivesItsFourTexts) {
  std::size_t files = 0;
  for (const auto& group : fs::directory_iterator(dir_)) {
    if (!group.is_directory()) continue;
    for (const auto& f : fs::directory_iterator(group.path())) {
      if (f.is_regular_file()) ++files;
    }
  }
  EXPECT_EQ(files, std::size(kReadings)) << "a sample without a reading in the table";
  for (const SampleReading& r : kReadings) {
    const std::string path = dir_ + "/" + r.file;
    const std::string name = fs::path(r.file).filename().string();
    ASSERT_EQ(ReadTags(path.c_str(), Read()), 1u) << r.file;
    EXPECT_EQ(Detail(kDetailName), r.title ? r.title : name) << r.file;
    EXPECT_EQ(Detail(kDetailArtist), r.artist ? r.artist : kNoData) << r.file;
    EXPECT_EQ(Detail(kDetailAlbum), r.album ? r.album : kNoData) << r.file;
    EXPECT_EQ(Detail(kDetailComment), r.comment ? r.comment : kNoData) << r.file;
  }
}

TEST_F(TagSamplesTest, CutCopiesNeverBreakTheReader) {
  // Each sample cut at many lengths, from a few bytes to one short of its end, under its own
  // name: whatever the reader gives is a text the program can hold.
  for (const SampleReading& r : kReadings) {
    const Bytes whole = ReadFile(dir_ + "/" + r.file);
    std::vector<std::size_t> lengths = {3, 10, 11, 20, 64, 127, 128, 129, 1000, 4096, 16384};
    for (std::size_t n = 1; n < 12; ++n) lengths.push_back(whole.size() * n / 12);
    if (!whole.empty()) lengths.push_back(whole.size() - 1);
    const std::string path = temp_ / fs::path(r.file).filename().string();
    for (std::size_t n : lengths) {
      if (n >= whole.size()) continue;
      WriteFile(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
      ASSERT_EQ(ReadTags(path.c_str(), Read()), 1u) << r.file << " cut to " << n;
      for (std::size_t slot = 0; slot < kDetailCount; ++slot) {
        const std::string text = Detail(slot);
        EXPECT_TRUE(IsValidUtf8(text)) << r.file << " cut to " << n;
        EXPECT_LE(text.size(), kMaxTagText) << r.file << " cut to " << n;
      }
    }
  }
}

}  // namespace
}  // namespace vantro
