// The player control: takes the first prepared tune off the PlayQueue, finds its details, and
// plays its file in the platform's media player; keeps NowPlaying (the AppState fields of the
// tune now playing and the BackHistory). Back, Restart, full screen and seeking act on it.
//
// User-interface thread only. One media player object serves every tune: each tune start closes
// the old tune and opens the new one in it, so that the audio output is not rebuilt between
// tunes; Stop removes it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "playback/path_index.h"

namespace vantro {

// Starts the first prepared tune, or with BackRequest the previous one.
void PlayNext();
// The tune the player may join to the one playing without a gap: the first prepared tune when
// both are audio and the one playing ends with its media; empty for none; nothing when the
// queue cannot be looked at now (BusyFlag taken).
std::optional<std::string> NextTuneToPreload();
// Gives the player NextTuneToPreload when it changed (after each tune start, and each tick),
// while joining is on (SetGapless; off until asked for).
void PreloadNext();
void SetGapless(bool on);
bool Gapless();
// The player joined path to the tune before and it plays now: the tune start, without opening it.
void StartedGaplessly(const std::string& path);
// The previous tune: BackRequest, then PlayNext. Nothing at all with an empty PlayQueue.
void Back();
// The current tune again from its start point (full screen again for a Full Movie video).
void Restart();
// A playing video to full screen or back to its window; flips FullMovie in any case.
void ToggleFullScreen();
// Plays from EndPosition × percent / 100 (percent taken as 0..100).
void SeekPercent(int percent);

// Holds the tune where it stands, or lets it go on from there; nothing without a tune.
void PauseTune();
void ResumeTune();
void TogglePause();
// Plays the current tune from positionMs (held to [0, EndPosition]); false when its media
// cannot be played from a position.
bool SeekTo(std::uint32_t positionMs);
bool TuneSeekable();
// The loudness of the player, 0..1; kept for players made later.
void SetPlayerVolume(double volume);
double PlayerVolume();

// The player's position and the end of its media, in milliseconds; 0 without a player.
std::uint32_t PlayerPosition();
std::uint32_t PlayerEnd();
// Stop: stops the tune and removes the player.
void ClosePlayer();

// Called on the user-interface thread as soon as the media of the tune now playing has ended
// (or broke while it played), so that the next tune can follow without waiting for a tick.
void SetTuneEndedHandler(std::function<void()> handler);
// Called on the user-interface thread at the end of each tune start, joined or opened.
void SetTuneStartedHandler(std::function<void()> handler);

// The catalogue lookup of a path: the catalogue at SourcePath opened read-only, FindInField on
// field 1, and once more without the last 10 characters when the path is longer than 15. A
// match has its details loaded (LoadRecordDetails, the record's values in *details). The record,
// or 0.
struct RecordDetails;
std::uint32_t LookUpTune(std::string_view path, RecordDetails* details);
// Attempts of the lookup before the tags are read instead.
inline constexpr int kLookupAttempts = 51;
// The lookup as a tune start makes it: up to kLookupAttempts attempts while nothing is found.
std::uint32_t FindTuneRecord(std::string_view path, RecordDetails* details);

// The copy of the catalogue's paths the lookup answers from (for tests and measurements).
PathIndex& TunePaths();

// Forgets the player and the handler (tests).
void ResetPlayerControl();

}  // namespace vantro
