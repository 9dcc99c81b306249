#pragma once

// The media engines behind the platform's player. The player keeps the rules (positions held at
// the end, seeks kept until the media can seek, notices for replaced media dropped); an engine
// only loads, plays and reports. Audio-only files play through a GStreamer pipeline the player
// keeps from tune to tune, so that one tune follows the last within a few tens of milliseconds;
// anything that may carry pictures plays through Qt Multimedia and its video widget.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace vantro::platform::qt {

// What an engine reports, each on the user-interface thread from the event loop, never from
// inside one of the engine's own calls.
struct EngineEvents {
  std::function<void()> loaded;  // the media opened and its length is known or unknowable
  std::function<void()> failed;  // it cannot be opened or broke while it played
  std::function<void()> ended;   // it played to its end
  std::function<void(bool)> seekable;
  std::function<void(bool)> hasVideo;
  // Media given to SetNext (its absolute path) followed the one before without a gap and now
  // really plays.
  std::function<void(const QString&)> advanced;
};

class MediaEngine {
 public:
  virtual ~MediaEngine() = default;
  virtual void Load(const QString& absolutePath) = 0;  // drops what was loaded before
  virtual void Unload() = 0;                           // stops; nothing is loaded
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual bool Playing() const = 0;
  virtual bool Seekable() const = 0;
  virtual void Seek(std::int64_t ms) = 0;
  virtual std::int64_t Position() const = 0;  // ms on the media's own clock
  virtual std::int64_t Duration() const = 0;  // ms; 0 while unknown
  virtual bool HasVideo() const = 0;
  // The tunes' own loudness levelling, from the next Load on; an engine that cannot do it
  // ignores it.
  virtual void SetReplayGain(bool on, double fallbackGainDb) {
    (void)on;
    (void)fallbackGainDb;
  }
  virtual void SetVolume(double volume) = 0;  // 0..1, kept across loads
  // Media to follow the loaded one without a gap (empty: none); Load and Unload forget it. An
  // engine that cannot join media ignores it.
  virtual void SetNext(const QString& absolutePath) { (void)absolutePath; }
  // True when the loaded media found no working sound device to play to.
  virtual bool NoSoundOutput() const { return false; }
};

// Files the audio engine plays: those that never carry pictures worth showing.
bool IsAudioOnlyFile(const QString& path);

// Null when GStreamer cannot make its pipeline here; the caller then uses Qt Multimedia alone.
std::unique_ptr<MediaEngine> MakeAudioEngine(EngineEvents events);

}  // namespace vantro::platform::qt
