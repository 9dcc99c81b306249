// The CandidateList: the files of a playlist or directory held in memory between the list build
// and the posting stage that fills the PlayQueue up to PrepareCount. One block of 10,000 slots of
// 600 bytes, allocated whole and zero-filled.
//
// Only the build, select and post stages touch it, and only while they hold BusyFlag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vantro {

inline constexpr std::size_t kCandidateSlots = 10000;
inline constexpr std::size_t kCandidateSlotSize = 600;

class CandidateList {
 public:
  // Allocates the block (or keeps the one already held) and empties it; false when the memory
  // cannot be had. SourceCount becomes 0.
  bool Acquire() noexcept;
  // Frees the block.
  void Release() noexcept;
  bool Held() const noexcept { return block_ != nullptr; }

  // Copies an entry (at most 599 bytes, cut at a zero byte) into the next slot and raises
  // SourceCount; false, and nothing stored, when no list is held or all slots are taken.
  bool Append(std::string_view entry) noexcept;
  // Entry i (0 <= i < Count()), or the empty text.
  std::string_view Entry(std::uint32_t i) const noexcept;
  std::uint32_t Count() const noexcept;

 private:
  std::unique_ptr<char[]> block_;
};

// The one list of the program.
CandidateList& Candidates() noexcept;

}  // namespace vantro
