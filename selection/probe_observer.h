// What one probe of the catalogue build did, told to an observer that a tool may install to
// explain the picks. With no observer installed the build pays one pointer test per probe.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantro {

enum class ProbeOutcome : std::uint8_t {
  RecentProbe,     // the position was probed lately
  NoRecord,        // no live record at the position
  TypeOff,         // the media type is switched off or unknown
  LastPosted,      // the tune posted last
  Offensive,       // above the offensive limit
  BelowMinRate,    // rated below MinRate
  Looked,          // score raised by the value, not yet past the target
  InHistory,       // a candidate among the newest candidates
  ArtistRepeated,  // a candidate whose artist came lately
  Taken,           // a candidate taken
};
inline constexpr std::uint32_t kProbeOutcomeCount = 10;

struct ProbeReport {
  std::uint32_t probe = 0;     // k, from 0 in each run
  std::uint32_t position = 0;  // live position probed
  std::uint32_t slot = 0;      // record slot, 0 before it is known
  std::string_view path;       // empty before it is read
  ProbeOutcome outcome = ProbeOutcome::NoRecord;
  std::uint32_t value = 0;   // the user's rating value (looks and candidates)
  std::uint32_t before = 0;  // the score the rule saw (a stored 0 reads as 1)
  std::uint32_t after = 0;   // the score written back
  std::uint32_t target = 0;
};

class ProbeObserver {
 public:
  virtual ~ProbeObserver() = default;
  virtual void Probed(const ProbeReport& report) = 0;
};

// Installs the observer (nullptr: none) that every following probe reports to. Set it while no
// stage runs; the program itself never installs one.
void SetProbeObserver(ProbeObserver* observer) noexcept;
ProbeObserver* CurrentProbeObserver() noexcept;

}  // namespace vantro
