// What an import takes a record for: a whole record however empty its numbers are, and slot 1
// the blank record, given back to a catalogue that lost it.

#include <filesystem>

#include "safety_fixture.h"

namespace vantro::testing {
namespace {

class RecordShapeTest : public SafetyTest {
 protected:
  // A playlist naming files that do not exist: their records get the path and nothing from tags.
  std::string MissingFilesPlaylist(int n) {
    const std::string playlist = dir_ + "/gone.m3u";
    std::ofstream out(playlist, std::ios::binary);
    for (int i = 0; i < n; ++i) out << dir_ << "/gone/tune " << i << ".mp3\r\n";
    return playlist;
  }
  static ImportCounts ImportPlaylist(const std::string& playlist) {
    ImportRun run(kStoreToken);
    EXPECT_TRUE(ReadPlaylist(playlist.c_str(), run));
    return run.counts();
  }
};

// With an import value and a target value of 0 a new record of an unreadable file holds its path
// alone, which is also what a killed writer of the past left; it is whole all the same.
TEST_F(RecordShapeTest, RecordWithEveryNumberZeroIsKeptByLaterImports) {
  State().ImportValue = 0;
  State().TargetValue = 0;
  const std::string playlist = MissingFilesPlaylist(2);
  SetText(State().SourcePath, cat_.c_str());
  ASSERT_EQ(CreateTuneCatalogue(), 1u);
  CloseStore(kStoreToken);

  ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  ImportCounts first = ImportPlaylist(playlist);
  EXPECT_EQ(first.added, 2u);
  EXPECT_EQ(CountLive(kStoreToken), 3u);
  CloseStore(kStoreToken);
  const std::map<std::string, Record> made = RecordsOf(cat_);
  ASSERT_EQ(made.size(), 2u);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("import again " + std::to_string(round));
    ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
    const ImportCounts again = ImportPlaylist(playlist);
    EXPECT_EQ(again.added, 0u);
    EXPECT_EQ(again.present, 2u);
    EXPECT_EQ(CountLive(kStoreToken), 3u);
    CloseStore(kStoreToken);
    int duplicates = 0;
    EXPECT_EQ(RecordsOf(cat_, &duplicates), made);
    EXPECT_EQ(duplicates, 0);
  }
}

// A record holding only its path is what a killed writer of the past left only when nothing
// later wrote to it: one that has been played is a tune.
TEST_F(RecordShapeTest, PathOnlyRecordThatWasPlayedIsNotTakenForBroken) {
  const std::string playlist = MissingFilesPlaylist(1);
  const std::string path = dir_ + "/gone/tune 0.mp3";
  SetText(State().SourcePath, cat_.c_str());
  ASSERT_EQ(CreateTuneCatalogue(), 1u);
  const std::uint32_t slot = AllocateRecord(kStoreToken);
  WriteText(kStoreToken, slot, FieldPath, path);
  WriteNumber(kStoreToken, slot, FieldPlayCount, 3);
  CloseStore(kStoreToken);

  ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  const ImportCounts counts = ImportPlaylist(playlist);
  EXPECT_EQ(counts.present, 1u);
  EXPECT_EQ(counts.added, 0u);
  EXPECT_EQ(ReadNumber(kStoreToken, slot, FieldPlayCount), 3u);
  EXPECT_EQ(CountLive(kStoreToken), 2u);
}

// A catalogue whose slot 1 is not the blank record: cut to its header and field table, or with
// slot 1 free. The blank record comes back before the first tune, which the walks of the
// database functions then meet.
struct SlotOneDamage {
  const char* name;
  bool cut;  // cut to the header, else slot 1 deleted
};
void PrintTo(const SlotOneDamage& d, std::ostream* os) { *os << d.name; }

class SlotOneTest : public RecordShapeTest, public ::testing::WithParamInterface<SlotOneDamage> {};

TEST_P(SlotOneTest, BlankRecordComesBackBeforeTheFirstTune) {
  const std::string folder = MakeFolder("music", 3);
  SetText(State().SourcePath, cat_.c_str());
  ASSERT_EQ(CreateTuneCatalogue(), 1u);
  CloseStore(kStoreToken);
  if (GetParam().cut) {
    std::filesystem::resize_file(cat_, kHeaderSize + 4 * kTuneFieldCount);
  } else {
    ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
    DeleteRecord(kStoreToken, 1);
    CloseStore(kStoreToken);
  }

  ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  EXPECT_EQ(ImportFolder(folder).added, 3u);
  EXPECT_EQ(GetStatus(kStoreToken, 1), StatusLive);
  EXPECT_EQ(ReadText(kStoreToken, 1, FieldPath), "");
  // The walk from FirstRecord meets every tune.
  std::uint32_t walked = 0;
  for (std::uint32_t cur = FirstRecord(kStoreToken);;) {
    if (cur != 1) ++walked;
    const std::uint32_t next = NextLive(kStoreToken, cur);
    if (next == cur) break;
    cur = next;
  }
  EXPECT_EQ(walked, 3u);
  CloseStore(kStoreToken);
  EXPECT_EQ(RecordsOf(cat_).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Damage, SlotOneTest,
                         ::testing::Values(SlotOneDamage{"CutToHeader", true},
                                           SlotOneDamage{"SlotOneFree", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Slot 1 holding a tune (what the old fault made of a cut catalogue): nothing is added, the tune
// stays, and the reason is told.
TEST_F(RecordShapeTest, TuneInSlotOneRefusesTheImportWithTheReason) {
  const std::string folder = MakeFolder("music", 2);
  SetText(State().SourcePath, cat_.c_str());
  ASSERT_EQ(CreateTuneCatalogue(), 1u);
  WriteText(kStoreToken, 1, FieldPath, folder + "/00000 Tune 0.mp3");
  CloseStore(kStoreToken);

  ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  {
    ImportRun run(kStoreToken);
    EXPECT_TRUE(run.SlotOneTaken());
    EXPECT_FALSE(ImportSource(run, kImportFile, (folder + "/00001 Tune 1.mp3").c_str()));
    EXPECT_EQ(run.counts().added, 0u);
    EXPECT_EQ(run.Problem(), kSlotOneTakenText);
  }
  EXPECT_EQ(CountLive(kStoreToken), 1u);
  EXPECT_EQ(ReadText(kStoreToken, 1, FieldPath), folder + "/00000 Tune 0.mp3");
  CloseStore(kStoreToken);

  const ToolRun r = Tool("import '" + cat_ + "' '" + folder + "'");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(kSlotOneTakenText), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vantro::testing
