// tessidex tags: what the program reads from media files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/format_tags.h"
#include "catalogue/id3.h"
#include "catalogue/media_file.h"
#include "catalogue/tag_extras.h"
#include "catalogue/tags.h"
#include "tools/tessidex.h"
#include "tools/tessidex_settings.h"

namespace vantro::tessidex {
namespace {

// Shared by the help, the error messages and the registration, so the three cannot differ.
constexpr const char* kName = "tags";

constexpr const char* kDetails =
    "For each FILE: its media type code, the texts the tag reader gives (\"No Data\" where the\n"
    "file has none) and whether the LAME marker gives it the start point 540. The texts come\n"
    "from ID3 tags; .flac, .ogg, .opus, .m4a, .mp4, .ape and .wv files give those of their own\n"
    "tags, and keep the names from the path when they are not of the format their name says.\n"
    "Then the rating other players stored in the tags (1 to 10, or \"none\") and the ReplayGain\n"
    "track gain and peak (\"none\" when the file has no such tag).\n"
    "  --settings FILE  take the type options from a settings file; else the first-run values\n";

// Collects the whole argument list before reading a file, so --settings applies to all files
// wherever it stands. A file that cannot be opened is reported and the rest are still shown.
int CmdTags(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    PrintHelp(kName, kDetails);
    return kExitOk;
  }
  std::vector<const char*> files;
  const char* settings = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--settings") == 0) {
      if (i + 1 >= argc) return Fail(kName, "--settings needs a file", kExitUsage);
      settings = argv[++i];
    } else {
      // Whatever is not --settings counts as a file name, even when it begins with a dash.
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) return Fail(kName, "needs at least one FILE", kExitUsage);
  if (!LoadToolSettings(kName, settings)) return kExitFile;

  // Pairs the printed label with the slot of TuneDetails it comes from; the order here is the
  // order of the output lines.
  static constexpr std::pair<const char*, std::size_t> kShown[] = {
      {"name", kDetailName},       {"artist", kDetailArtist}, {"album", kDetailAlbum},
      {"comment", kDetailComment}, {"year", kDetailYear},     {"grouping", kDetailGrouping},
  };
  int status = kExitOk;
  for (const char* path : files) {
    TuneDetails details;
    const bool opened = ReadTags(path, details) != 0;
    MediaFile file;
    // The marker is looked for only when the open succeeded; otherwise the answer is no.
    const bool marker = file.Open(path) && HasEncoderMarker(file);
    // Printed before the check below, so a file that cannot be opened still gets its name and type
    // code.
    std::printf("%s\n  type\t%u\n", path, MediaTypeOf(path));
    if (!opened) {
      // Later files that succeed do not set the status back, so one failure among many shows in
      // the exit code.
      status = Fail(kName, std::string(path) + ": cannot be opened", kExitFile);
      continue;
    }
    for (const auto& [label, slot] : kShown) std::printf("  %s\t%s\n", label, details[slot].data());
    std::printf("  lame\t%s\n", marker ? "yes (start point 540)" : "no");
    const TagExtras extras = ReadTagExtras(path);
    // A rating of 0 means that no tag held one; real ratings start at 1.
    if (extras.rating != 0) {
      std::printf("  rating\t%u\n", extras.rating);
    } else {
      std::printf("  rating\tnone\n");
    }
    // Tests whether a gain is present, not its value: a stored gain of 0 prints "0.00 dB", not
    // "none". The peak below works the same way.
    if (extras.trackGain) {
      std::printf("  gain\t%.2f dB\n", *extras.trackGain);
    } else {
      std::printf("  gain\tnone\n");
    }
    if (extras.trackPeak) {
      std::printf("  peak\t%.6f\n", *extras.trackPeak);
    } else {
      std::printf("  peak\tnone\n");
    }
  }
  return status;
}

const Registration kTags{kName, "FILE... [--settings FILE]",
                         "show the media type, tag texts and LAME marker of media files", CmdTags};

}  // namespace
}  // namespace vantro::tessidex
