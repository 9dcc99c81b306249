// What the selection hands to the program: a posted tune, the word that a pick could not be
// reached, and the user the Alt pattern chose. The program shows them with its window; a tool
// that runs the stages gives its own port, or none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "selection/play_queue.h"

namespace vantro {

class SelectionPort {
 public:
  virtual ~SelectionPort() = default;
  // Appends the entry to the PlayQueue (which counts it in QueueCount), as one change where the
  // user-interface thread can see it. Called from a stage thread.
  virtual void Post(const QueueEntry& entry) = 0;
  // Too many picks in a row could not be reached; path is the last of them.
  virtual void TellUnreachable(std::string_view path) = 0;
  // The Alt pattern's step chose user 0..9.
  virtual void ShowUser(std::uint32_t user) = 0;
  // The playlist or folder source holds too few playable tunes to play from: found of the
  // needed ones. Told once for a source and count; must not wait for the user.
  virtual void TellTooFew(std::string_view source, std::uint32_t found, std::uint32_t needed) {
    (void)source, (void)found, (void)needed;
  }
};

// The port the stages use (nullptr: none; nothing is posted or shown). Set before the stages
// run, and left until they have stopped.
void SetSelectionPort(SelectionPort* port) noexcept;
SelectionPort* CurrentSelectionPort() noexcept;

}  // namespace vantro
