/*
 * Stores text entries in fixed slots of one block, with the fill count kept outside the object in
 * the shared SourceCount, so Append works only after a successful Acquire.
 */
#include "selection/candidate_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "selection/selection_state.h"

namespace vantro {

namespace {
CandidateList g_candidates;
}

CandidateList& Candidates() noexcept { return g_candidates; }

bool CandidateList::Acquire() noexcept {
  // A list still held from an earlier build (a selection that gave up, a change of source) is
  // reused rather than leaked or allocated a second time.
  if (block_ == nullptr) {
    // A throwing new would end the program here, since Acquire is noexcept.
    block_.reset(new (std::nothrow) char[kCandidateSlots * kCandidateSlotSize]);
    if (block_ == nullptr) return false;
  }
  std::memset(block_.get(), 0, kCandidateSlots * kCandidateSlotSize);
  State().SourceCount = 0;
  return true;
}

// SourceCount keeps its value, so Count() may stay above 0 while Entry gives empty text.
void CandidateList::Release() noexcept { block_.reset(); }

bool CandidateList::Append(std::string_view entry) noexcept {
  if (block_ == nullptr) return false;
  const std::uint32_t n = State().SourceCount;
  if (n >= kCandidateSlots) return false;
  // Without a zero byte find gives npos, so a 700-byte entry is cut to 599, leaving room for the
  // terminator.
  entry = entry.substr(0, std::min(entry.find('\0'), kCandidateSlotSize - 1));
  char* slot = block_.get() + std::size_t{n} * kCandidateSlotSize;
  std::memcpy(slot, entry.data(), entry.size());
  slot[entry.size()] = '\0';
  State().SourceCount = n + 1;
  return true;
}

std::string_view CandidateList::Entry(std::uint32_t i) const noexcept {
  if (block_ == nullptr || i >= Count()) return {};
  const char* slot = block_.get() + std::size_t{i} * kCandidateSlotSize;
  // The view points into the block: Release or another Acquire invalidates its text.
  return std::string_view(slot, ::strnlen(slot, kCandidateSlotSize));
}

std::uint32_t CandidateList::Count() const noexcept {
  // The cap keeps Entry inside the block whatever SourceCount holds.
  return std::min<std::uint32_t>(State().SourceCount, kCandidateSlots);
}

}  // namespace vantro
