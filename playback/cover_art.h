// The cover picture of the tune now playing: the loader that runs on an idle thread (started by
// the play-cycle tick), the drawing into the maximised main window, and the switch between the
// cover and the disc picture.
//
// Which picture: "Cover.bmp" and "Disc.bmp" beside the tune (with "Cover Art" on), else one of
// the pictures people keep beside their music today ("cover", "folder" or "front" with ".jpg",
// ".jpeg" or ".png", any letter case), else the front cover in the file's ID3v2 tag, else the
// program's own "Cover.bmp". A bitmap must begin with "BM" and tell its own size truly; any
// picture is decoded by the platform, and one that does not decode is not drawn.
//
// Failed loads: a tune gets two. CoverFailures is 0 until a load fails, 1 after one failed load
// and 2 after the second, after which the tick starts no loader until the next tune starts or
// the other picture is asked for; a success sets it back to 0. A load that fails for want of
// memory leaves "Not enough Memory for Cover Image" on the status line.
#pragma once

#include <cstdint>

namespace vantro::platform {
class Painter;
}

namespace vantro {

// The loader thread's body.
void LoadCover();
// Drops the picture held (if any).
void FreeCover();
// Paints the held picture stretched into the square x = W - H/2, y = 30, side H/2 while the
// window is maximised, a picture is shown and the tune is audio; otherwise nothing.
void DrawCover(platform::Painter& painter);
// Command 5202: the other picture (DiscArt flipped), loaded by the next tick.
void SwitchPicture();

std::uint32_t CoverFailures();
// A new tune starts with no failed load.
void ResetCoverFailures();

inline constexpr std::uint32_t kCoverLoadsPerTune = 2;

// For tests: whether a picture is held, and its size.
bool CoverHeld();
int CoverWidth();
int CoverHeight();

}  // namespace vantro
