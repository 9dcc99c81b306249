/*
 * Converts raw tag values into ratings up to 10 and into gain and peak numbers, keeping no state
 * between calls. Text ratings must be a number from end to end, so they go through WholeNumber;
 * gains and peaks may have a unit behind them, so they go through LeadingNumber. Text that does
 * not parse gives 0 for a rating and nothing for a gain or peak.
 */
#include "catalogue/tag_extras.h"

#include <charconv>
#include <cmath>

namespace vantro {

namespace {

std::string_view TrimStart(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The number at the start of text, a leading "+" allowed.
std::optional<double> LeadingNumber(std::string_view text) {
  text = TrimStart(text);
  // std::from_chars takes a minus sign but no plus, and skips no spaces, so both go first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan"; isfinite keeps them out.
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The whole text a number, spaces around it allowed.
std::optional<double> WholeNumber(std::string_view text) {
  text = TrimStart(text);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must use up the text: "80%" stops at the percent sign and is refused.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::uint32_t RatingFromPopularimeter(std::uint8_t value) noexcept {
  // Zero is tested first, or the next line would turn it into 2.
  if (value == 0) return 0;
  if (value < 32) return 2;
  if (value < 96) return 4;
  if (value < 160) return 6;
  if (value < 224) return 8;
  return 10;
}

std::uint32_t RatingFromFmps(std::string_view text) noexcept {
  const std::optional<double> v = WholeNumber(text);
  if (!v || *v < 0 || *v > 1) return 0;
  return static_cast<std::uint32_t>(std::lround(*v * 10));
}

std::uint32_t RatingFromScale(std::string_view text) noexcept {
  const std::optional<double> v = WholeNumber(text);
  if (!v || *v <= 0 || *v > 100) return 0;
  // The two scales meet here: 5 gives 10, while 6 is already a percentage and gives 1.
  if (*v <= 5) return static_cast<std::uint32_t>(std::lround(*v * 2));
  return static_cast<std::uint32_t>(std::lround(*v / 10));
}

std::optional<double> GainFromText(std::string_view text) noexcept { return LeadingNumber(text); }

std::optional<double> PeakFromText(std::string_view text) noexcept {
  const std::optional<double> v = LeadingNumber(text);
  if (!v || *v < 0) return std::nullopt;
  return v;
}

std::optional<double> GainFromR128(std::string_view text) noexcept {
  text = TrimStart(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int q78 = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), q78);
  if (error != std::errc() || q78 < -32768 || q78 > 32767) return std::nullopt;
  // "-512" is -2 dB, which becomes 3.0.
  return q78 / 256.0 + 5.0;
}

}  // namespace vantro
