// How the tune now playing is named outside the full layout: the window title, the tray tip and
// the rating pad's caption.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vantro {

// "Title – Artist" from the main window's tune fields (the title alone when the artist is not
// known); empty while nothing plays or no title is known.
std::string NowPlayingCaption(const platform::Window& window);

// "elapsed / total" as m:ss, or h:mm:ss from an hour on: "1:05 / 3:20".
std::string TimeText(std::uint32_t elapsedMs, std::uint32_t totalMs);

// What the label beside the slider shows now: the tune's time while one plays, else nothing.
std::string TimeLabelNow();

// The name of the file at the end of a path.
std::string FileNameOf(const std::string& path);

}  // namespace vantro
