/*
 * Writes audio files into a temporary folder tree, loads their details into a record of a fresh
 * catalogue and reads the record's fields back. The expected texts come from the tag where it has
 * them, and otherwise from the file name and the two folders above it, depending on the options.
 * The last test goes the other way and loads a record that was filled by hand. A record slot must
 * be allocated before any of this, which the fixture does.
 */
#include <gtest/gtest.h>

#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "store/store.h"
#include "tag_test_support.h"

namespace vantro {
namespace {

using namespace test;
using namespace std::string_literals;

class RecordDetailsTest : public ::testing::Test {
 protected:
  // The options are reset before the catalogue is made, and the record needs the open catalogue.
  // Slot 0 means that no record was allocated, so the test stops there.
  void SetUp() override {
    ResetToDefaults();
    ASSERT_TRUE(MakeCatalogue(dir_ / "cat.tdx"));
    slot_ = AllocateRecord(kStoreToken);
    ASSERT_NE(slot_, 0u);
  }
  // Runs before the members are destroyed, so the store is closed while dir_ still exists.
  void TearDown() override { CloseStore(kStoreToken); }

  std::string Untagged(const std::string& relative) { return WriteFile(dir_ / relative, Audio()); }
  TempDir dir_;
  std::uint32_t slot_ = 0;
};

// The album comes from the folder holding the file and the artist from the one above it. There is
// no such source for a comment, which keeps the default text.
TEST_F(RecordDetailsTest, FolderNamesFillMissingArtistAndAlbum) {
  const std::string path = Untagged("Music/Artist/Album/03 Song.mp3");
  EXPECT_EQ(ReloadSongData(kStoreToken, path.c_str(), slot_), 1u);
  EXPECT_EQ(TextField(slot_, FieldName), "03 Song");
  EXPECT_EQ(TextField(slot_, FieldArtist), "Artist");
  EXPECT_EQ(TextField(slot_, FieldAlbum), "Album");
  EXPECT_EQ(TextField(slot_, FieldComment), kNoData);
  EXPECT_EQ(NumberField(slot_, FieldStart), 0u);
}

// Each text is decided on its own: the tag supplies album and comment, while the missing artist
// comes from the folder and the missing title from the file name.
TEST_F(RecordDetailsTest, TagsWinOverFolders) {
  const std::string path = WriteFile(
      dir_ / "Music/Folder Artist/Folder Album/x.mp3",
      Tag(3, Frame(3, "TALB", Latin1("Tag Album")) + Frame(3, "COMM", B("\0eng\0Nice"s))));
  ReloadSongData(kStoreToken, path.c_str(), slot_);
  EXPECT_EQ(TextField(slot_, FieldName), "x");
  EXPECT_EQ(TextField(slot_, FieldAlbum), "Tag Album");
  EXPECT_EQ(TextField(slot_, FieldArtist), "Folder Artist");
  EXPECT_EQ(TextField(slot_, FieldComment), "Nice");
}

// The option affects only artist and album; the name is still taken from the file name and cut.
TEST_F(RecordDetailsTest, DirToIdOffKeepsNoData) {
  State().DirToId = 0;
  const std::string path = Untagged("Music/Artist/Album/Vol. 2.mp3");
  ReloadSongData(kStoreToken, path.c_str(), slot_);
  EXPECT_EQ(TextField(slot_, FieldName), "Vol");  // cut at the first dot
  EXPECT_EQ(TextField(slot_, FieldArtist), kNoData);
  EXPECT_EQ(TextField(slot_, FieldAlbum), kNoData);
}

// A title from the tag keeps its dot. A name from the path is cut only when its ending counts as
// playable, so live.flac stays whole with AllTypes at 0 and becomes "live" at 1.
TEST_F(RecordDetailsTest, OnlyNamesFromThePathAreCut) {
  const std::string tagged =
      WriteFile(dir_ / "A/B/t.mp3", Tag(3, Frame(3, "TIT2", Latin1("Mr. Blue Sky"))));
  const std::string untagged = Untagged("A/B/Vol. 2.mp3");
  const std::string other = Untagged("A/B/notes.txt");
  const std::string flac = Untagged("A/B/live.flac");
  for (const std::uint32_t all : {0u, 1u}) {
    State().AllTypes = all;  // with "All" on another media kind counts as a playable name
    ReloadSongData(kStoreToken, tagged.c_str(), slot_);
    EXPECT_EQ(TextField(slot_, FieldName), "Mr. Blue Sky") << all;
    ReloadSongData(kStoreToken, untagged.c_str(), slot_);
    EXPECT_EQ(TextField(slot_, FieldName), "Vol") << all;
    ReloadSongData(kStoreToken, other.c_str(), slot_);
    EXPECT_EQ(TextField(slot_, FieldName), "notes.txt") << all;  // a text never
    ReloadSongData(kStoreToken, flac.c_str(), slot_);
    EXPECT_EQ(TextField(slot_, FieldName), all ? "live" : "live.flac") << all;
  }
}

TEST_F(RecordDetailsTest, LongTextsFitTheFieldWholeCharacters) {
  std::string title(63, 'a');
  // The literal is split because b and c are hex digits and would otherwise join the \xA9 escape.
  title +=
      "\xC3\xA9"
      "bc";  // the two-byte character would straddle byte 64
  const std::string path =
      WriteFile(dir_ / "A/B/t.mp3", Tag(4, Frame(4, "TIT2", Text(3, B(title)))));
  ReloadSongData(kStoreToken, path.c_str(), slot_);
  // The field holds 64 bytes. The two-byte character would end at byte 65, so it is dropped whole,
  // and the text stops there instead of moving "bc" up into the gap.
  EXPECT_EQ(TextField(slot_, FieldName), std::string(63, 'a'));
  // 62 + 2 = 64 bytes fit exactly, so a full field needs no room for a terminating zero.
  std::string exact(62, 'b');
  exact += "\xC3\xA9";  // 64 bytes: fills the field
  WriteFile(path, Tag(4, Frame(4, "TIT2", Text(3, B(exact)))));
  ReloadSongData(kStoreToken, path.c_str(), slot_);
  EXPECT_EQ(TextField(slot_, FieldName), exact);
}

// The failed read does produce default texts, but they must not reach the record: the old name
// survives and the result is 0.
TEST_F(RecordDetailsTest, UnreadableFileWritesNothing) {
  SetTextField(slot_, FieldName, "old");
  EXPECT_EQ(ReloadSongData(kStoreToken, (dir_ / "gone.mp3").c_str(), slot_), 0u);
  EXPECT_EQ(TextField(slot_, FieldName), "old");
  EXPECT_EQ(NumberField(slot_, FieldStart), 0u);
}

// A file without the marker leaves the start at 0 and one with it sets 540. A start that is
// already set, here 1200, is kept when the marked file is reloaded.
TEST_F(RecordDetailsTest, LameMarkerSetsTheStartPointOnlyFromZero) {
  const std::string lame = ToolFixtures() + "/untagged.mp3";
  const std::string plain = Untagged("plain.mp3");
  CheckEncoderMarker(kStoreToken, plain.c_str(), slot_);
  EXPECT_EQ(NumberField(slot_, FieldStart), 0u);
  CheckEncoderMarker(kStoreToken, lame.c_str(), slot_);
  EXPECT_EQ(NumberField(slot_, FieldStart), 540u);
  SetNumberField(slot_, FieldStart, 1200);
  ReloadSongData(kStoreToken, lame.c_str(), slot_);
  EXPECT_EQ(NumberField(slot_, FieldStart), 1200u);
}

TEST_F(RecordDetailsTest, LoadRecordDetailsFillsFourTextsAndHandsBackNumbers) {
  SetTextField(slot_, FieldPath, "/m/a.mp3");
  SetTextField(slot_, FieldName, "N");
  SetTextField(slot_, FieldArtist, "Ar");
  SetTextField(slot_, FieldAlbum, "Al");
  SetTextField(slot_, FieldComment, "C");
  // The value is stored per user, so the current user has to match the field written on the next
  // line for the 64 to come back.
  State().CurrentUser = 3;
  SetNumberField(slot_, ValueFieldOf(3), 64);
  SetNumberField(slot_, FieldStart, 540);
  SetNumberField(slot_, FieldEnd, 9000);
  const RecordDetails d = LoadRecordDetails(kStoreToken, slot_);
  EXPECT_EQ(d.value, 64u);
  EXPECT_EQ(d.start, 540u);
  EXPECT_EQ(d.end, 9000u);
  EXPECT_EQ(d.path, "/m/a.mp3");
  EXPECT_EQ(d.name, "N");
  EXPECT_EQ(d.artist, "Ar");
  EXPECT_EQ(d.album, "Al");
  EXPECT_EQ(d.comment, "C");
}

}  // namespace
}  // namespace vantro
