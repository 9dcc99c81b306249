// What the desktop's media controls (media keys, the panel's player applet, tools such as
// playerctl) see of the program, and what they may ask of it. The Qt platform offers it on the
// session bus; nothing here names a toolkit or a bus type.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantro::platform {

enum class MediaCommand : std::uint8_t {
  PlayPause,
  Play,
  Pause,
  Stop,
  Next,
  Previous,
  Raise,
  Quit,
  // The program's own Play/Stop button: play mode on or off, never a pause.
  PlayStop
};

// What another process of the program (the command line, a desktop key bound to it) may ask the
// running one over the program's own interface.
enum class RemoteCommand : std::uint8_t { Rate, Skip, PlayStop, Back };
inline constexpr std::uint32_t kHighestRating = 10;

// The tune now playing and what can be done next. Texts are UTF-8; empty means unknown.
struct MediaState {
  bool playing = false;  // play mode is on
  bool paused = false;   // and the tune is held where it stands
  bool hasTune = false;  // a tune is loaded; the texts below describe it
  std::string trackId;   // letters, digits and '_' only; the same tune gives the same id
  std::string title, artist, album, path;
  std::uint64_t lengthMs = 0;
  int rating = -1;  // the current user's rating 0..10; -1 when the tune has none
  bool canGoNext = false;
  bool canGoPrevious = false;
  bool canPlay = true;
  bool canPause = false;
  bool canSeek = false;  // the tune can be played from a position
  double volume = 1.0;   // 0..1
  bool operator==(const MediaState&) const = default;
};

class MediaControls {
 public:
  struct Handlers {
    // Asked on the user-interface thread whenever a client reads the state and whenever it may
    // have changed (after the user-interface thread has handled a batch of events).
    std::function<MediaState()> state;
    // Position of the tune in milliseconds; may be left empty (0).
    std::function<std::uint32_t()> positionMs;
    // Run on the user-interface thread, later than the client's call (never inside it) and
    // never in the middle of a tune start. A command asked for again while one of its kind
    // still waits is dropped.
    std::function<void(MediaCommand)> command;
    // Rate the tune that plays (0 to 10) for the current user, as the rating pad does; run
    // like command. May be left empty: the program then refuses to rate.
    std::function<void(std::uint32_t rating)> rate;
    // Run as command is: plays the tune from a position in milliseconds (held to its length);
    // true when it moved. May be left empty (no seeking).
    std::function<bool(std::uint64_t positionMs)> seek;
    // Run as command is: the loudness, 0..1. May be left empty (fixed at the state's).
    std::function<void(double volume)> setVolume;
  };

  virtual ~MediaControls() = default;
  // Offers the program on the desktop. False, quietly, when there is no session bus; the
  // program then runs without.
  virtual bool Start(Handlers handlers) = 0;
  // Compares the state now with what the clients were last told and tells them what changed.
  virtual void Refresh() = 0;
  // Asks an instance already offered on the desktop to show its window; false when none answered.
  virtual bool RaiseRunningInstance() = 0;
  // Withdraws the program from the desktop; no handler is called afterwards.
  virtual void Stop() = 0;
};

}  // namespace vantro::platform
