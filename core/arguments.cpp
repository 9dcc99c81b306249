/*
 * Splits the command line into options and plain arguments, and builds the help text from the same
 * option table. SetCommandLine keeps a copy of the words and runs the parser only to mark which of
 * them belong to options; GetArgument and ArgumentIsOption then answer by index from those two
 * lists, so it has to run first. ParseOptions works on its own copy and leaves the kept lists
 * alone.
 */
#include "core/arguments.h"

#include <algorithm>
#include <vector>

namespace vantro {

namespace {

std::vector<std::string> g_arguments;
// One flag per argument: true for the words ParseOptions took as options or their values.
std::vector<bool> g_optionWords;

const OptionRow* FindOption(std::span<const OptionRow> table, std::string_view name) {
  for (const OptionRow& o : table) {
    // The empty check keeps an empty argument from matching a row that has no short name.
    if (name == o.name || (!o.shortName.empty() && name == o.shortName)) return &o;
  }
  return nullptr;
}

bool LooksLikeOption(std::span<const OptionRow> table, std::string_view word) {
  // Unknown words with two dashes count too, so they are reported as errors. A short name must
  // match the whole word: "-h" is an option, "-h=1" stays a plain argument.
  return (word.size() > 2 && word.substr(0, 2) == "--") || FindOption(table, word) != nullptr;
}

// Walks the line once; `words`, when given, receives which arguments were option words.
ParsedOptions Parse(std::span<const OptionRow> table, const std::vector<std::string>& args,
                    std::vector<bool>* words) {
  ParsedOptions parsed;
  if (words != nullptr) words->assign(args.size(), false);
  // Starts at 1 to pass over the program path; an empty list skips the loop.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (word == "--") {
      if (words != nullptr) (*words)[i] = true;
      break;
    }
    if (!LooksLikeOption(table, word)) continue;
    if (words != nullptr) (*words)[i] = true;
    const std::size_t equals = word.find('=');
    // Without an equals sign the position is npos, and substr then yields the whole word.
    const std::string_view name = word.substr(0, equals);
    const OptionRow* row = FindOption(table, name);
    if (row == nullptr) {
      // Only the first error is kept, but the walk goes on so that later option words are still
      // marked.
      if (parsed.error.empty()) parsed.error = "unknown option '" + std::string(name) + "'";
      continue;
    }
    OptionUse use{row->id, {}};
    if (row->valueName.empty()) {
      if (equals != std::string_view::npos && parsed.error.empty()) {
        parsed.error = "option '" + std::string(row->name) + "' takes no value";
      }
    } else if (equals != std::string_view::npos) {
      use.value = std::string(word.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // The next word is taken whatever it looks like, so in "--rate --skip" the second word is
      // the value. Advancing i here keeps it from being read again as an option.
      use.value = args[++i];
      if (words != nullptr) (*words)[i] = true;
    } else if (parsed.error.empty()) {
      parsed.error =
          "option '" + std::string(row->name) + "' needs a value " + std::string(row->valueName);
    }
    parsed.options.push_back(std::move(use));
  }
  return parsed;
}

std::vector<std::string> Words(int argc, char** argv) {
  std::vector<std::string> args;
  // A null entry becomes an empty string, because std::string must not be built from a null
  // pointer.
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return args;
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  g_arguments = Words(argc, argv);
  // The parsed options and any error are dropped here; only the marks are wanted.
  Parse(kOptions, g_arguments, &g_optionWords);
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

ParsedOptions ParseOptions(int argc, char** argv, std::span<const OptionRow> table) {
  return Parse(table, Words(argc, argv), nullptr);
}

bool ArgumentIsOption(std::uint32_t index) {
  // The bounds check also gives false for every index before SetCommandLine has run.
  return index < g_optionWords.size() && g_optionWords[index];
}

std::string OptionsHelpText(std::string_view program) {
  const std::string name(program);
  std::string text = "usage: " + name + " [OPTION]... [ARGUMENT]...\n\n" +
                     "Plays your music and videos, choosing by everyone's ratings what comes "
                     "next.\nAn argument that ends in \"s\" or \"S\" (for example /s) starts play "
                     "at once.\n\nOptions:\n";
  std::size_t width = 0;
  std::vector<std::string> heads;
  for (const OptionRow& o : kOptions) {
    // Four spaces stand in for a missing short name such as "-h, ", so the long names line up.
    std::string head = o.shortName.empty() ? "    " : std::string(o.shortName) + ", ";
    head += o.name;
    if (!o.valueName.empty()) head += " " + std::string(o.valueName);
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  for (std::size_t i = 0; i < heads.size(); ++i) {
    // Width is the longest head, so the subtraction cannot wrap. With the 15 characters of
    // "--play-stop" and its indent as the longest, the 10 of "-h, --help" get 7 spaces.
    text += "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') +
            std::string(kOptions[i].help) + "\n";
  }
  text += "\nSee man " + name + " for the files, the keys and the environment.\n";
  return text;
}

}  // namespace vantro
