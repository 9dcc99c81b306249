/*
 * Converts between edit text and numbers, fits text into fixed buffers, and opens help pages,
 * telling the user when that fails.
 */
#include "ui/dialog_texts.h"

#include <sys/stat.h>

#include <cstring>

#include "catalogue/text_codec.h"
#include "core/app_state.h"

namespace vantro {

std::uint32_t UnsignedOf(std::string_view text) noexcept {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so n is below 2^32 before the next multiplication and cannot wrap:
    // 4294967295 is accepted, 4294967296 gives 0.
    if (n > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::uint32_t>(n);
}

void CopyCut(std::string_view text, char* destination, std::size_t size) noexcept {
  if (size == 0) return;
  // One byte is held back for the terminator: with size 4, "abcdef" leaves "abc" and one zero.
  const std::size_t n = Utf8CutLength(text, size - 1);
  std::memcpy(destination, text.data(), n);
  std::memset(destination + n, 0, size - n);
}

std::string DecimalOf(std::uint32_t value) { return std::to_string(value); }

void OpenHelpPage(const std::string& path) {
  platform::Platform& p = platform::Current();
  struct stat st;
  // A directory of that name counts as missing; st is read only once stat has succeeded.
  const bool there = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (there && p.OpenDocument(path)) return;
  const std::string text = there ? "The help page could not be opened: no program here shows "
                                   "web pages.\nOpen it in a web browser:\n" +
                                       path
                                 : "The help page is missing:\n" + path;
  p.MessageBox(p.MainWindow(), text, "Vantro 1.01");
}

void OpenHelpFile() { OpenHelpPage(std::string(State().ProgramDir.data()) + "ReadMe.htm"); }

}  // namespace vantro
