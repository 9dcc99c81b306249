// A damaged capacity word: every value from 0 to the true capacity, and every single-bit flip of
// it. An import afterwards overwrites no record, and `tessidex info` tells of the damage.

#include <set>

#include "safety_fixture.h"

namespace vantro::testing {
namespace {

// Writes each damaged word into a copy of one good catalogue, then checks the tool's report and an
// import into that copy. The import must end with the same records as a catalogue built from both
// folders undamaged.
class CapacityWordTest : public SafetyTest {};

TEST_F(CapacityWordTest, NoValueOfTheWordLetsAnImportOverwriteARecord) {
  const std::string old = MakeFolder("old", 30), fresh = MakeFolder("new", 10);
  const std::string good = dir_ + "/good.tdx";
  MakeCatalogue(good, {old});
  ASSERT_EQ(OpenStore(good.c_str(), 0), kStoreToken);
  const std::uint32_t capacity = DescribeStore().capacity;
  CloseStore(kStoreToken);
  ASSERT_EQ(capacity, 40u);
  const std::string all = dir_ + "/all.tdx";
  MakeCatalogue(all, {old, fresh});
  const std::map<std::string, Record> expected = RecordsOf(all);
  const std::string bytes = Slurp(good);

  std::set<std::uint32_t> words;
  for (std::uint32_t w = 0; w <= capacity; ++w) words.insert(w);
  // With 40, flipping bit 3 gives 32 and bit 5 gives 8, both already in the set; the other 14
  // flips lie above the capacity.
  for (std::uint32_t bit = 0; bit < 16; ++bit) words.insert(capacity ^ (1u << bit));
  for (const std::uint32_t word : words) {
    SCOPED_TRACE("capacity word " + std::to_string(word));
    std::string damaged = bytes;
    // The word is stored low byte first: 296 becomes 0x28, 0x01.
    damaged[kCapacityOffset] = static_cast<char>(word & 0xFF);
    damaged[kCapacityOffset + 1] = static_cast<char>(word >> 8);
    std::ofstream(cat_, std::ios::binary | std::ios::trunc) << damaged;

    const ToolRun info = Tool("info '" + cat_ + "'");
    EXPECT_EQ(info.status, 0);
    const bool told =
        info.out.find("capacity word: " + std::to_string(word) + " (damaged") != std::string::npos;
    // The true capacity is among the words too, and for it no damage may be reported.
    EXPECT_EQ(told, word != capacity) << info.out;

    ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
    EXPECT_EQ(CountLive(kStoreToken), 31u);
    ImportFolder(fresh);
    CloseStore(kStoreToken);
    // The map holds one record per path, so copies have to be counted separately.
    int duplicates = 0;
    EXPECT_EQ(RecordsOf(cat_, &duplicates), expected);
    EXPECT_EQ(duplicates, 0);
  }
}

}  // namespace
}  // namespace vantro::testing
