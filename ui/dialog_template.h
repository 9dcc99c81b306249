// A dialog template made from a constexpr control table: the caption, the size in dialog units
// and the dialog font "MS Sans Serif" 8 (the system sans face at 8 points) of the program's own
// dialogs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace vantro {

constexpr platform::DialogTemplate MakeDialogTemplate(
    std::uint32_t id, std::string_view caption, int width, int height,
    std::span<const platform::DialogControl> controls) {
  platform::DialogTemplate t;
  t.templateId = id;
  t.caption = caption;
  t.width = width;
  t.height = height;
  t.controls = controls;
  return t;
}

// A tooltip of a dialog's table.
struct DialogTip {
  platform::ControlId id = 0;
  std::string_view text;
};

}  // namespace vantro
