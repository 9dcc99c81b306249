/*
 * Drives the gather and post stages by direct calls and checks the play queue, the list on screen
 * and the status line. The stages hand over through shared state: SelectedPath holds the picked
 * tune and NextStage says what runs next, with 2 for gathering, 3 for posting, 10 for a new build,
 * 1 for another draw from the held list and 0 for rest. A test can therefore write SelectedPath
 * itself and enter the chain in the middle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/tags.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "selection/candidate_list.h"
#include "selection/play_queue.h"
#include "selection/selection_state.h"
#include "selection/stages.h"
#include "tests/support/selection_fixture.h"

namespace vantro {
namespace {

using testing::SelectionTest;
using testing::Tune;
using testing::TuneSpec;

class GatherPostTest : public SelectionTest {
 protected:
  // Reads the cells from the window, not from Queue(), so it checks what the user sees. The
  // columns are name, artist, album, path and type.
  std::vector<std::string> Row(int row) {
    std::vector<std::string> cells;
    for (int c = 0; c < 5; ++c) cells.push_back(window_->ListCell(ids::kQueueList, row, c));
    return cells;
  }
  int Rows() { return window_->ListRowCount(ids::kQueueList); }

  // One whole DataBase cycle.
  void Cycle() {
    // A failed ASSERT returns from this helper only; the calling test runs on, so its later checks
    // may fail as a consequence.
    BuildFromCatalogue();
    ASSERT_EQ(State().NextStage, 2u) << StatusText();
    GatherTune();
    ASSERT_EQ(State().NextStage, 3u);
    PostTune();
  }

  // Not owned. Null until the test stores its MakeWindow() result, which must come before Row() or
  // Rows().
  platform::headless::HeadlessWindow* window_ = nullptr;
};

TEST_F(GatherPostTest, DataBaseCycleAppendsTheRecordsTexts) {
  window_ = &MakeWindow();
  TuneSpec t = Tune("/m/one.mp3", 512, 2000, "The Artist");
  t.name = "One";
  t.album = "First";
  UseCatalogue({t});
  // One posted tune stays below three, so the cycle ends by asking for another build instead of
  // resting.
  State().PrepareCount = 3;
  Cycle();
  EXPECT_EQ(Row(0),
            (std::vector<std::string>{"One", "The Artist", "First", "/m/one.mp3", "Audio"}));
  EXPECT_EQ(State().QueueCount, 1u);
  // The entry carries the record it came from and the texts read from it.
  const QueueEntry* entry = Queue().At(0);
  ASSERT_NE(entry, nullptr);
  // Entry 0 of the history is the slot of the latest pick. The check against 0 below keeps two
  // unset values from passing as a match.
  EXPECT_EQ(entry->record, Selection().TuneHistory[0]);
  EXPECT_NE(entry->record, 0u);
  EXPECT_EQ(entry->path, "/m/one.mp3");
  EXPECT_EQ(entry->details[kDetailName], "One");
  EXPECT_EQ(entry->details[kDetailAlbum], "First");
  EXPECT_EQ(entry->details[kDetailYear], kNoData);  // a record holds none
  EXPECT_EQ(LastPosted(), "/m/one.mp3");
  EXPECT_EQ(State().NextStage, 10u);  // one pick per build
  EXPECT_EQ(State().StagePosting, 0u);
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(GatherPostTest, PostingRestsAtPrepareCount) {
  window_ = &MakeWindow();
  // Two tunes are needed because the build refuses the path posted last; with one, the second
  // cycle would find nothing to pick.
  UseCatalogue({Tune("/m/a.mp3", 512, 2000), Tune("/m/b.mp3", 512, 2000)});
  State().PrepareCount = 2;
  Cycle();
  EXPECT_EQ(State().NextStage, 10u);
  Cycle();
  EXPECT_EQ(State().NextStage, 0u);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(State().QueueCount, 2u);
}

TEST_F(GatherPostTest, TypeColumnTakesTheOptionsAtPostingTime) {
  window_ = &MakeWindow();
  struct Case {
    std::string path;
    bool allTypes;
    bool mp3On;
    const char* type;
  };
  const Case cases[] = {
      {"/m/v.avi", false, true, "Video"},
      {"/m/other.ogg", true, true, "Video"},  // code 15, only with "All"
      {"/m/off.mp3", false, false, "Audio"},  // switched off since the pick: code 0
      {"/m/a.mp3", false, true, "Audio"},
  };
  // The queue is not cleared between cases, so each post adds one row: case 0 lands in row 0, case
  // 3 in row 3.
  int row = 0;
  for (const Case& c : cases) {
    State().AllTypes = c.allTypes;
    State().TypeFlags[kTypeMp3] = c.mp3On;
    // No gathering runs here, so only the type cell is compared.
    SetText(Selection().SelectedPath, c.path.c_str());
    PostTune();
    EXPECT_EQ(window_->ListCell(ids::kQueueList, row++, 4), c.type) << c.path;
  }
  EXPECT_EQ(State().QueueCount, 4u);
}

TEST_F(GatherPostTest, FileWithoutTagsShowsItsNameAndNoData) {
  window_ = &MakeWindow();
  State().SourceMode = kModeDirectory;
  const std::string path = Touch("Plain Song.mp3");
  SetText(Selection().SelectedPath, path.c_str());
  GatherTune();
  ASSERT_EQ(State().NextStage, 3u);
  PostTune();
  EXPECT_EQ(Row(0),
            (std::vector<std::string>{"Plain Song.mp3", "No Data", "No Data", path, "Audio"}));
  EXPECT_EQ(State().NextStage, 1u);  // draw again from the held list
}

TEST_F(GatherPostTest, UnreadableFileIsTriedElevenTimesThenShown) {
  window_ = &MakeWindow();
  State().SourceMode = kModePlaylist;
  const std::string path = PathIn("gone.mp3");
  SetText(Selection().SelectedPath, path.c_str());
  State().NextStage = 2;
  // Eleven failures keep stage 2 without a message; the twelfth call gives up, shows the path and
  // resets the attempt count.
  for (int i = 0; i < 11; ++i) {
    GatherTune();
    ASSERT_EQ(State().NextStage, 2u) << "try " << i;
  }
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  GatherTune();
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text, path);
  EXPECT_EQ(platform_.MessageBoxes()[0].caption, "Vantro.exe");
  EXPECT_EQ(platform_.MessageBoxes()[0].owner, nullptr);
  EXPECT_EQ(State().NextStage, 10u);
  EXPECT_EQ(Selection().Attempts, 0u);
  EXPECT_EQ(window_->GetText(ids::kStatusLine), "Too many unreachable files");
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(GatherPostTest, GatherInDataBaseModeNeedsTheCatalogue) {
  window_ = &MakeWindow();
  UseCatalogue({Tune("/m/a.mp3", 512, 2000)});
  BuildFromCatalogue();
  ASSERT_EQ(State().NextStage, 2u);
  // The pick was made while the catalogue could be opened; only gathering meets the missing file.
  SetText(State().SourcePath, PathIn("moved-away.tdx").c_str());
  GatherTune();
  EXPECT_EQ(State().NextStage, 2u);  // a failed try, not the last tune's texts under a new path
  State().PriorityFlag = 1;
  GatherTune();
  EXPECT_EQ(State().NextStage, 2u);
}

TEST_F(GatherPostTest, PostGuardSendsBackToGathering) {
  window_ = &MakeWindow();
  // Starts at 3 so that the 2 seen afterwards must come from PostTune.
  State().NextStage = 3;
  State().BusyFlag = 1;
  PostTune();
  EXPECT_EQ(State().NextStage, 2u);
  EXPECT_EQ(Rows(), 0);
  // Cleared so that the priority flag alone causes the second refusal.
  State().BusyFlag = 0;
  State().PriorityFlag = 1;
  State().NextStage = 3;
  PostTune();
  EXPECT_EQ(State().NextStage, 2u);
  EXPECT_EQ(Rows(), 0);
}

TEST_F(GatherPostTest, ListIsReleasedWhenThePlayQueueIsFull) {
  window_ = &MakeWindow();
  State().SourceMode = kModePlaylist;
  State().PrepareCount = 1;
  // The list must really be held first, or the final check would pass without any release.
  ASSERT_TRUE(Candidates().Acquire());
  SetText(Selection().SelectedPath, "/m/x.mp3");
  PostTune();
  EXPECT_EQ(State().NextStage, 0u);
  EXPECT_FALSE(Candidates().Held());
}

}  // namespace
}  // namespace vantro
