// The "Statistics" popup entry on the headless platform: the share chart of the current user in
// the picture window, read by a job under BusyFlag, and drawn again when what it shows changes.
#include "app/statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selection/play_share.h"
#include "tests/app/program_fixture.h"

namespace vantro {
namespace {

class StatisticsTest : public testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ResetStatistics();
    std::vector<testing::TuneSpec> tunes;
    for (int i = 0; i < 30; ++i) {
      testing::TuneSpec t = testing::Tune("/m/t" + std::to_string(i) + ".mp3", 0);
      t.values[0] = i < 20 ? 512 : 8;  // user 1: twenty of rating 10, ten of rating 4
      t.values[1] = i < 10 ? 256 : 0;  // user 2: ten of rating 9, the rest unrated
      tunes.push_back(t);
    }
    path_ = UseCatalogue(tunes);
    State().SourceMode = kModeDataBase;
  }

  void Choose() {
    platform_.QueuePopupAnswer(ids::kStatistics);
    w_->RightClickWindow();
    platform_.Pump();
  }
  // The job runs, then its drawing reaches the window.
  void Finish() {
    platform_.RunIdleThreads();
    platform_.Pump();
  }
  void Tick() {
    platform_.AdvanceTime(1000);
    Finish();
  }

  std::string path_;
};

TEST_F(StatisticsTest, TheEntryShowsTheChartOfTheCurrentUser) {
  Choose();
  EXPECT_FALSE(platform_.PictureShown()) << "the catalogue is read by a job first";
  Finish();
  ASSERT_TRUE(platform_.PictureShown());
  EXPECT_EQ(platform_.PictureTitle(), "Statistics");
  EXPECT_EQ(platform_.PictureSvg(), StatisticsSvg(path_, 0));
  // The numbers of the table: 20 tunes of value 512 (a candidate every 3 looks) against 10 of
  // value 8 (every 126 looks).
  const double top = 20.0 / 3 / (20.0 / 3 + 10.0 / 126);
  char text[64];
  std::snprintf(text, sizeof text, "rating 10: %.1f%% of plays", top * 100);
  EXPECT_NE(platform_.PictureSvg().find(text), std::string::npos) << text;
  EXPECT_NE(platform_.PictureSvg().find("rating 4: 10 tunes"), std::string::npos);
  EXPECT_NE(platform_.PictureSvg().find("user 1"), std::string::npos);
  EXPECT_EQ(State().BusyFlag.load(), 0u);
}

TEST_F(StatisticsTest, AnotherUserOrAChangedCatalogueRedrawsTheOpenWindow) {
  Choose();
  Finish();
  ASSERT_EQ(platform_.PicturesShown(), 1u);
  Tick();
  EXPECT_EQ(platform_.PicturesShown(), 1u) << "nothing changed";

  State().CurrentUser = 1;
  Tick();
  ASSERT_EQ(platform_.PicturesShown(), 2u);
  EXPECT_EQ(platform_.PictureSvg(), StatisticsSvg(path_, 1));
  EXPECT_NE(platform_.PictureSvg().find("rating 9: 100.0% of plays"), std::string::npos);

  // A rating changed in the catalogue: drawn again within ten ticks.
  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  WriteNumber(kStoreToken, 20, ValueFieldOf(1), 512);
  CloseStore(kStoreToken);
  for (int i = 0; i < 10 && platform_.PicturesShown() == 2u; ++i) Tick();
  ASSERT_EQ(platform_.PicturesShown(), 3u);
  EXPECT_NE(platform_.PictureSvg().find("rating 10: 1 tunes"), std::string::npos);

  // Closed by the user: no more drawings.
  platform_.ClosePicture();
  State().CurrentUser = 0;
  Tick();
  Tick();
  EXPECT_EQ(platform_.PicturesShown(), 3u);
}

TEST_F(StatisticsTest, TheJobWaitsWhileAStageHoldsTheCatalogue) {
  ASSERT_TRUE(ClaimFlag(State().BusyFlag));
  Choose();
  Finish();  // on this thread the job tries once and gives way
  EXPECT_FALSE(platform_.PictureShown());
  Tick();
  EXPECT_FALSE(platform_.PictureShown()) << "still busy";
  ReleaseFlag(State().BusyFlag);
  Tick();  // the user's wish is not lost: the next tick shows the window
  EXPECT_TRUE(platform_.PictureShown());
  EXPECT_EQ(platform_.PictureSvg(), StatisticsSvg(path_, 0));
}

TEST_F(StatisticsTest, OutsideDataBaseModeTheChartIsEmpty) {
  State().SourceMode = kModePlaylist;
  Choose();
  Finish();
  ASSERT_TRUE(platform_.PictureShown());
  EXPECT_NE(platform_.PictureSvg().find("rating 10: 0 tunes"), std::string::npos);
}

}  // namespace
}  // namespace vantro
