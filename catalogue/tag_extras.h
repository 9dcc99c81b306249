// What a file's tags carry beside its texts: a rating other players stored, and the ReplayGain
// track values. Read only; the files are never written.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "catalogue/media_file.h"

namespace vantro {

struct TagExtras {
  // The rating 1 to 10 (as the rating pad offers them); 0 when the file carries none, or only a
  // rating of 0 ("not rated" in every player that writes one).
  std::uint32_t rating = 0;
  // The track gain in dB against the ReplayGain reference; nothing when the file has none (a
  // gain of 0 dB is a gain).
  std::optional<double> trackGain;
  // The track's peak sample, 1.0 being full scale; nothing when the file has none.
  std::optional<double> trackPeak;
};

// The ratings of the tag kinds, mapped to 1 to 10; 0 for none.
//
// ID3 popularimeter (0 to 255), by the five-star steps the players that write it use: 1 is one
// star, 64 two, 128 three, 196 four, 255 five; the bytes between them belong to the nearer step,
// as those players read them back: 1-31 one star, 32-95 two, 96-159 three, 160-223 four,
// 224-255 five. A star is 2 on our scale.
std::uint32_t RatingFromPopularimeter(std::uint8_t value) noexcept;
// FMPS_RATING: 0.0 to 1.0, times 10 rounded; anything else is no rating.
std::uint32_t RatingFromFmps(std::string_view text) noexcept;
// RATING (Vorbis comments, APE) and MP4's "rate": 1 to 5 are stars (times 2), 6 to 100 a
// percentage (divided by 10, rounded, at least 1); 0, fractions of a star and anything above
// 100 are no rating.
std::uint32_t RatingFromScale(std::string_view text) noexcept;

// "-6.48 dB", "+1.2", "0.00 dB": the number at the start (a dot for the decimals, any case of
// the unit after it); nothing when the text does not start with one.
std::optional<double> GainFromText(std::string_view text) noexcept;
// A peak: a number not below 0.
std::optional<double> PeakFromText(std::string_view text) noexcept;
// R128_TRACK_GAIN: a whole number of 1/256 dB against -23 LUFS, turned into a ReplayGain
// (reference -18 LUFS) by adding 5 dB.
std::optional<double> GainFromR128(std::string_view text) noexcept;

}  // namespace vantro
