/*
 * Lays out a new catalogue and converts between rating numbers and the values stored for them.
 * Creation sets the header word and the field types before the layout, then allocates the first
 * record. Both conversions read AppState's RatingValues, so changing that table changes how values
 * already stored are read.
 */
#include "catalogue/tune_schema.h"

#include "core/app_state.h"
#include "store/store.h"

namespace vantro {

namespace {

// The field table in creation order. The user groups the program reads (value 12 + 3u, current
// 13 + 3u) straddle these triples; the fields without meaning keep the layout of existing files.
void WriteTuneFieldTypes(StoreToken token) noexcept {
  std::uint32_t field = 1;
  SetFieldType(token, field++, kTypeText1000);
  for (int i = 0; i < 8; ++i) SetFieldType(token, field++, kTypeText64);
  // Triple i covers fields 10 + 3i to 12 + 3i, so user 9 has the value in field 39 and the current
  // score in field 40, which the loop below types.
  for (int i = 0; i < 10; ++i) {
    SetFieldType(token, field++, kTypeNumber4);
    SetFieldType(token, field++, kTypeText16);
    SetFieldType(token, field++, kTypeNumber4);
  }
  while (field <= kTuneFieldCount) SetFieldType(token, field++, kTypeNumber4);
}

}  // namespace

const char* OffensiveName(std::uint32_t storedWord) noexcept {
  static constexpr const char* kNames[kOffensiveLevels] = {"Clean", "Muddy", "Dirty",
                                                           "Really Dirty"};
  return kNames[storedWord % kOffensiveLevels];
}

std::uint32_t CreateTuneCatalogue() noexcept {
  AppState& state = State();
  const StoreToken token = CreateStore(state.SourcePath.data(), kTuneFieldCount);
  // Stored before the test, so a failed creation leaves 0 here instead of an earlier token.
  state.CatalogueToken.store(token, std::memory_order_relaxed);
  if (token == 0) return 0;
  SetHeaderWord(token, 1);
  WriteTuneFieldTypes(token);
  LayoutStore(token);
  return AllocateRecord(token);
}

std::uint32_t CurrentUserField() noexcept {
  const std::uint32_t user = State().CurrentUser.load(std::memory_order_relaxed);
  return ValueFieldOf(user);
}

std::uint32_t RatingFromValue(std::uint32_t value) noexcept {
  const auto& values = State().RatingValues;
  // Searching downwards gives the higher number when thresholds are equal. With thresholds 10, 20
  // up to 100, a value of 35 first passes at 30 and gives 3.
  for (std::uint32_t rating = 10; rating >= 1; --rating) {
    if (value >= values[rating - 1].load(std::memory_order_relaxed)) return rating;
  }
  return 0;
}

std::uint32_t ValueFromRating(std::uint32_t rating) noexcept {
  if (rating < 1 || rating > 10) return 0;
  return State().RatingValues[rating - 1].load(std::memory_order_relaxed);
}

}  // namespace vantro
