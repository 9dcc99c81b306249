#include "catalogue/file_dialog.h"

#include <string>

#include "platform/platform.h"

namespace vantro {

std::uint32_t FileDialog(platform::Window* owner, PathText& buffer, std::uint32_t filterIndex,
                         std::uint32_t mode) {
  if (mode != kOpenDialog && mode != kSaveDialog) return 0;
  platform::FileDialogRequest request;  // no title: the system's own shows
  for (const DialogFilter& f : kFileDialogFilters) {
    request.filters.push_back({std::string(f.name), std::string(f.pattern)});
  }
  request.filterIndex = filterIndex == 0 || filterIndex > kFileDialogFilters.size()
                            ? 1
                            : static_cast<int>(filterIndex);
  request.proposedName.assign(buffer.data(), TextLen(buffer));
  platform::Platform& p = platform::Current();
  const auto answer =
      mode == kOpenDialog ? p.OpenFileDialog(owner, request) : p.SaveFileDialog(owner, request);
  // A path that does not fit would be cut into the name of another file.
  if (!answer || answer->path.empty() || answer->path.size() >= kPathSize) return 0;
  SetText(buffer, answer->path.c_str());
  return 1;
}

}  // namespace vantro
