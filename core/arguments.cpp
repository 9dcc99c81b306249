#include "core/arguments.h"

#include <vector>

namespace vantro {

namespace {

std::vector<std::string> g_arguments;

}  // namespace

void SetCommandLine(int argc, char** argv) {
  g_arguments.clear();
  for (int i = 0; i < argc; ++i) g_arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

std::uint32_t GetArgument(std::uint32_t index, std::string& text) {
  if (index >= g_arguments.size()) {
    text.clear();
    return kArgumentMissing;
  }
  text = g_arguments[index].substr(0, kArgumentMax);
  return text.empty() ? kArgumentEmpty : kArgumentFound;
}

bool ArgumentStartsPlay(const std::string& argument) noexcept {
  return !argument.empty() && (argument.back() == 's' || argument.back() == 'S');
}

}  // namespace vantro
