// The tune catalogue: a record file of 46-field TuneRecords, one per media file, and the mapping
// between stored rating values and the rating numbers 1 to 10 that users see.
//
// User u (0..9) keeps its rating value in field FieldValue + 3u and its current score in
// FieldCurrent + 3u. Fields without a name below carry no meaning but keep the file's layout.
#pragma once

#include <cstdint>

namespace vantro {

inline constexpr std::uint32_t kTuneFieldCount = 46;
inline constexpr std::uint32_t kTuneStride = 1782;
inline constexpr std::uint32_t kTuneRecordArea = 1538;
inline constexpr std::uint32_t kTuneCatalogueSize = 19358;  // a new catalogue's length
inline constexpr const char* kDefaultCatalogueName = "Vantro.tdx";

enum TuneField : std::uint32_t {
  FieldPath = 1,        // full path of the media file (1000 bytes): the key of the record
  FieldName = 2,        // title (64)
  FieldArtist = 3,      // (64)
  FieldAlbum = 4,       // (64)
  FieldComment = 6,     // (64)
  FieldValue = 12,      // user 0's rating value; user u: FieldValue + 3u
  FieldCurrent = 13,    // user 0's current score; user u: FieldCurrent + 3u
  FieldOffensive = 41,  // offensive level in bits 0 and 1; read it modulo 4
  FieldStart = 42,      // start point, 0 from the beginning
  FieldEnd = 43,        // end point, 0 to the end
  FieldPlayCount = 44,
};

inline constexpr std::uint32_t ValueFieldOf(std::uint32_t user) noexcept {
  return FieldValue + 3 * user;
}
inline constexpr std::uint32_t CurrentFieldOf(std::uint32_t user) noexcept {
  return FieldCurrent + 3 * user;
}

// Offensive levels and their names ("Clean" .. "Really Dirty").
inline constexpr std::uint32_t kOffensiveLevels = 4;
const char* OffensiveName(std::uint32_t storedWord) noexcept;
// The stored word with bits 0 to 2 replaced by level (the higher bits kept).
inline constexpr std::uint32_t WithOffensiveLevel(std::uint32_t storedWord,
                                                  std::uint32_t level) noexcept {
  return (storedWord & ~7u) | (level & 3u);
}

// Creates the catalogue at AppState SourcePath (46 fields, header word 1, ten slots) and
// allocates the blank record of slot 1; leaves it open with the token in
// AppState::CatalogueToken. Returns 1 (the blank record's slot), or 0 when it cannot be created.
std::uint32_t CreateTuneCatalogue() noexcept;

// FieldValue of AppState CurrentUser: 12 + 3u. The current score is the result + 1.
std::uint32_t CurrentUserField() noexcept;

// Rating number 0..10 of a stored value against AppState RatingValues: the highest r whose
// value is reached, 0 when none.
std::uint32_t RatingFromValue(std::uint32_t value) noexcept;
// RatingValues[r] for r 1..10, else 0.
std::uint32_t ValueFromRating(std::uint32_t rating) noexcept;

}  // namespace vantro
