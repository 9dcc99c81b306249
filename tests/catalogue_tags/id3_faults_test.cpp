// Tags as real encoders write them, against the rules they bend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "catalogue/tags.h"
#include "id3_fault_fixtures.h"
#include "tag_test_support.h"
#include "tests/support/first_difference.h"

namespace vantro {
namespace {

using namespace test;

std::vector<FaultFixture> AllFaultFixtures() {
  std::vector<FaultFixture> all;
  // The texts in the fixtures are pointers to literals or static strings, so the copies stay valid
  // after the groups are gone.
  for (auto&& group : {PlainSizeFixtures(), MissingExtendedHeaderFixtures(),
                       RepeatedFrameFixtures(), BesideTheTextsFixtures()}) {
    all.insert(all.end(), group.begin(), group.end());
  }
  return all;
}

std::string SeedDir() {
  // Points into the source tree, so that newly written seeds change the files kept there.
  return std::string(VANTRO_SOURCE_DIR) + "/tests/catalogue_fuzz/seeds/read_tags";
}

class Id3FaultTest : public ::testing::TestWithParam<FaultFixture> {
 protected:
  void SetUp() override { ResetToDefaults(); }
  TempDir dir_;
};

TEST_P(Id3FaultTest, ReadsTheFourTexts) {
  const FaultFixture& f = GetParam();
  // The file name matters: a tag without a title gives "f.mp3".
  const std::string path = WriteFile(dir_ / "f.mp3", f.file);
  ASSERT_EQ(ReadTags(path.c_str(), Read()), 1u);
  EXPECT_EQ(Detail(kDetailName), f.title ? f.title : "f.mp3");
  EXPECT_EQ(Detail(kDetailArtist), f.artist ? f.artist : kNoData);
  EXPECT_EQ(Detail(kDetailAlbum), f.album ? f.album : kNoData);
  EXPECT_EQ(Detail(kDetailComment), f.comment ? f.comment : kNoData);
}

// The fuzz target's seeds are these fixtures. Run with VANTRO_WRITE_SEEDS=1 to write them anew
// after a fixture has changed.
TEST_P(Id3FaultTest, IsASeedOfTheFuzzTarget) {
  const FaultFixture& f = GetParam();
  const std::string seed = SeedDir() + "/" + f.seed;
  // Writing comes before the comparison, so a run with the variable set compares the seed with
  // what it has just written; only a run without it shows a difference.
  if (std::getenv("VANTRO_WRITE_SEEDS") != nullptr) WriteFile(seed, f.file);
  ASSERT_TRUE(std::filesystem::exists(seed)) << seed;
  EXPECT_PRED_FORMAT2(::vantro::testing::SameBytes, ReadFile(seed), f.file)
      << seed << " differs from its fixture";
}

// The seed names double as test names, so each must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, Id3FaultTest, ::testing::ValuesIn(AllFaultFixtures()),
                         [](const auto& info) { return std::string(info.param.seed); });

}  // namespace
}  // namespace vantro
