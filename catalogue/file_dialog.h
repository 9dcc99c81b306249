// The program's one open/save file dialog, on the platform's dialogs.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/app_state.h"

namespace vantro {

namespace platform {
class Window;
}

struct DialogFilter {
  std::string_view name;
  std::string_view pattern;
};

// The filters every file dialog offers, in this order; a filter index counts from 1.
inline constexpr std::array<DialogFilter, 4> kFileDialogFilters = {{
    {"Audio Files", "*.mid;*.wav;*.mp3;*.rmi;*.aif;*.au;*.snd;*wma"},
    {"Playlists", "*.m3u"},
    {"Tessidex", "*.tdx"},
    {"All Files", "*.*"},
}};

enum FileDialogMode : std::uint32_t { kOpenDialog = 0, kSaveDialog = 1 };

// Mode 0 asks for a file to open, mode 1 for a name to save under (asking before replacing a
// file); any other mode shows nothing. The buffer's text is offered as the name and receives the
// chosen path. Filter index 0 shows the first filter. Returns non-zero when the user confirmed a
// name that fits the buffer, 0 otherwise (the buffer is then unchanged).
std::uint32_t FileDialog(platform::Window* owner, PathText& buffer, std::uint32_t filterIndex,
                         std::uint32_t mode);

}  // namespace vantro
