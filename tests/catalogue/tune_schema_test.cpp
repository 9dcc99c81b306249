// The tune record schema, new catalogues and the rating value mapping.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "store/store.h"

namespace vantro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian 16-bit word, low byte first: 0x2E 0x00 gives 46. There is no bounds check,
// so a caller makes sure that offset + 1 lies inside b.
std::uint32_t WordAt(const Bytes& b, std::size_t offset) {
  return b[offset] | (b[offset + 1] << 8);
}

class TuneCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    // Powers of two, so rating r stands for 2^(r-1): rating 6 is index 5 and has the value 32.
    const std::uint32_t defaults[10] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
    for (int i = 0; i < 10; ++i) State().RatingValues[i] = defaults[i];
    char tmpl[] = "/tmp/vantro-catalogue-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/Vantro.tdx";
  }
  void TearDown() override {
    // The store is closed before its folder is deleted, also when an assertion ended the test
    // early.
    CloseStore(kStoreToken);
    std::filesystem::remove_all(dir_);
    ResetAppState();
  }
  Bytes FileBytes() {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_, path_;
};

TEST_F(TuneCatalogueTest, NewCatalogueHasTheTuneLayout) {
  SetText(State().SourcePath, path_.c_str());
  ASSERT_EQ(CreateTuneCatalogue(), 1u);
  EXPECT_EQ(State().CatalogueToken.load(), kStoreToken);
  EXPECT_TRUE(DescribeStore().open);
  EXPECT_EQ(CloseStore(State().CatalogueToken.load()), 1u);

  const Bytes b = FileBytes();
  // The header and record table take 1538 bytes and the ten slots 1782 each: 1538 + 10 * 1782 =
  // 19358. It is an ASSERT because the reads below index without a check.
  ASSERT_EQ(b.size(), 19358u);
  EXPECT_EQ(WordAt(b, 1278), 46u);
  EXPECT_EQ(WordAt(b, 1280), 10u);
  EXPECT_EQ(WordAt(b, 608), 1u);
  // Each field has four bytes in the table, its type word and then its position word; the entry of
  // field 46 ends at 1354 + 4 * 46 = 1538, where slot 1 begins.
  auto position = [&](std::uint32_t field) { return WordAt(b, 1354 + 4 * (field - 1) + 2); };
  auto type = [&](std::uint32_t field) { return WordAt(b, 1354 + 4 * (field - 1)); };
  const std::pair<std::uint32_t, std::uint32_t> positions[] = {
      {1, 1540}, {2, 2540}, {12, 3072}, {13, 3076}, {41, 3296}, {44, 3308}, {46, 3316}};
  // Positions count from the start of the file and point into slot 1: field 1 follows the two-byte
  // status word, and 3316 + 4 is 3320, the start of slot 2.
  for (auto [field, offset] : positions) EXPECT_EQ(position(field), offset) << "field " << field;

  // Field types by field number, as the record table lists them.
  for (std::uint32_t f = 1; f <= 46; ++f) {
    std::uint32_t want = 2;
    // Type 11 recurs at every third field from 14 to 38: 17 gives (17 - 14) % 3 = 0. The last
    // user's pair, 39 and 40, has no such field after it.
    if (f == 1)
      want = 14;
    else if (f <= 9)
      want = 12;
    else if (f == 11 || (f >= 14 && f <= 38 && (f - 14) % 3 == 0))
      want = 11;
    EXPECT_EQ(type(f), want) << "field " << f;
  }

  const std::size_t area = 1538, stride = 1782;
  EXPECT_EQ(WordAt(b, area), 10u);  // slot 1 live
  for (std::size_t i = area + 2; i < area + stride; ++i)
    ASSERT_EQ(b[i], 0) << "slot 1 byte " << i - area;
  for (std::size_t s = 2; s <= 10; ++s)
    EXPECT_EQ(WordAt(b, area + (s - 1) * stride), 0u) << "slot " << s;
}

TEST_F(TuneCatalogueTest, UserFieldsReachUserNine) {
  SetText(State().SourcePath, path_.c_str());
  ASSERT_EQ(CreateTuneCatalogue(), 1u);
  const StoreToken token = State().CatalogueToken.load();
  const std::uint32_t slot = AllocateRecord(token);
  // User u has the value field 12 + 3u and the score field right after it, so user 9 writes 39 and
  // 40; field 41 must stay 0, or the pairs run too far.
  for (std::uint32_t u = 0; u < 10; ++u) {
    WriteNumber(token, slot, ValueFieldOf(u), 32);
    WriteNumber(token, slot, CurrentFieldOf(u), 1000);
  }
  EXPECT_EQ(ReadNumber(token, slot, 39), 32u);
  EXPECT_EQ(ReadNumber(token, slot, 40), 1000u);
  EXPECT_EQ(ReadNumber(token, slot, 41), 0u);

  State().CurrentUser = 0;
  EXPECT_EQ(CurrentUserField(), 12u);
  State().CurrentUser = 9;
  EXPECT_EQ(CurrentUserField(), 39u);
  EXPECT_EQ(CurrentUserField() + 1, 40u);
}

TEST_F(TuneCatalogueTest, CreationFailureLeavesNoStoreOpen) {
  SetText(State().SourcePath, (dir_ + "/missing/Vantro.tdx").c_str());
  EXPECT_EQ(CreateTuneCatalogue(), 0u);
  EXPECT_EQ(State().CatalogueToken.load(), 0u);
  EXPECT_FALSE(DescribeStore().open);
}

TEST_F(TuneCatalogueTest, RatingsFromDefaultValues) {
  // The highest rating whose value is reached is chosen: 3 lies between 2 and 4 and gives rating
  // 2. The last case would give 0 if values were compared as signed numbers.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 0}, {1, 1}, {3, 2}, {32, 6}, {511, 9}, {512, 10}, {2000, 10}, {0xFFFFFFFFu, 10}};
  for (auto [value, rating] : cases) EXPECT_EQ(RatingFromValue(value), rating) << value;
  EXPECT_EQ(ValueFromRating(0), 0u);
  EXPECT_EQ(ValueFromRating(11), 0u);
  EXPECT_EQ(ValueFromRating(6), 32u);
  EXPECT_EQ(ValueFromRating(10), 512u);
  // The round trip needs distinct ascending values; with equal ones every rating would come back
  // as 10.
  for (std::uint32_t r = 1; r <= 10; ++r) EXPECT_EQ(RatingFromValue(ValueFromRating(r)), r);
}

TEST_F(TuneCatalogueTest, RatingsWhenEveryValueIsTheSame) {
  for (auto& v : State().RatingValues) v = 100;
  EXPECT_EQ(RatingFromValue(100), 10u);
  EXPECT_EQ(RatingFromValue(99), 0u);
  EXPECT_EQ(ValueFromRating(3), 100u);
  // Not ascending: the highest rating whose value is reached wins.
  const std::uint32_t values[10] = {50, 10, 10, 10, 10, 10, 10, 10, 10, 40};
  for (int i = 0; i < 10; ++i) State().RatingValues[i] = values[i];
  // 45 is below the 50 of rating 1 but reaches the 40 of rating 10; 20 misses that and reaches the
  // 10 of rating 9.
  EXPECT_EQ(RatingFromValue(45), 10u);
  EXPECT_EQ(RatingFromValue(20), 9u);
  EXPECT_EQ(RatingFromValue(5), 0u);
}

// The names use the level's remainder by four: 6 leaves 2 and 9 leaves 1.
TEST(OffensiveLevel, ReadModuloFourAndWrittenOverTheLowBits) {
  EXPECT_STREQ(OffensiveName(0), "Clean");
  EXPECT_STREQ(OffensiveName(6), "Dirty");
  EXPECT_STREQ(OffensiveName(9), "Muddy");
  EXPECT_STREQ(OffensiveName(3), "Really Dirty");
  EXPECT_EQ(WithOffensiveLevel(6, 1), 1u);
  EXPECT_EQ(WithOffensiveLevel(9, 3), 11u);
}

}  // namespace
}  // namespace vantro
