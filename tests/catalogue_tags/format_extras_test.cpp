// Ratings and ReplayGain values from the tags of FLAC, Ogg Vorbis, Opus, MP4 and WavPack files,
// written by a tagging tool in a fixture; skipped where the tools are missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "catalogue/format_tags.h"
#include "catalogue/tag_extras.h"
#include "tag_test_support.h"

namespace vantro {
namespace {

using namespace test;

// The folder of make_extras_fixtures.py, made once; empty when the tools are missing.
const std::string& ExtrasFixtures() {
  static TempDir dir;
  static const std::string made = [] {
    const std::string cmd = std::string("/usr/bin/python3 ") + VANTRO_SOURCE_DIR +
                            "/tests/catalogue_tags/make_extras_fixtures.py '" + dir.path() +
                            "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? dir.path() : std::string();
  }();
  return made;
}

TEST(FormatExtras, RatingsAndGainsOfEachFormat) {
  const std::string& dir = ExtrasFixtures();
  if (dir.empty()) GTEST_SKIP() << "sox, ffmpeg or python3-mutagen is missing";
  struct Case {
    const char* file;
    std::uint32_t rating;
    std::optional<double> gain, peak;
  } cases[] = {
      {"fmps.flac", 8, -7.25, 0.912}, {"none.flac", 0, {}, {}},        {"rating.ogg", 4, 1.5, {}},
      {"stars.ogg", 6, {}, {}},       {"r128.opus", 0, -1.0, {}},      {"rate.m4a", 8, -3.1, 0.5},
      {"ape.wv", 10, -2.0, {}},       {"ape gain.mp3", 0, -4.0, 0.75},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.file;
    const TagExtras e = ReadTagExtras(path.c_str());
    EXPECT_EQ(e.rating, c.rating) << c.file;
    EXPECT_EQ(e.trackGain.has_value(), c.gain.has_value()) << c.file;
    if (e.trackGain && c.gain) {
      EXPECT_NEAR(*e.trackGain, *c.gain, 1e-9) << c.file;
    }
    EXPECT_EQ(e.trackPeak.has_value(), c.peak.has_value()) << c.file;
    if (e.trackPeak && c.peak) {
      EXPECT_NEAR(*e.trackPeak, *c.peak, 1e-9) << c.file;
    }
  }
  // A copy cut inside its tag is no file of its format: no extras, and no crash.
  const Bytes whole = ReadFile(dir + "/fmps.flac");
  const std::string cut = WriteFile(dir + "/cut.flac", Bytes(whole.begin(), whole.begin() + 60));
  EXPECT_EQ(ReadTagExtras(cut.c_str()).rating, 0u);
}

// The real files of other tag libraries' tests: whatever they hold, a rating is 0 to 10.
TEST(FormatExtras, TagSamplesGiveSaneValues) {
  const std::filesystem::path samples = "/work/shared/tag-samples";
  if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no tag samples";
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(samples)) {
    if (!e.is_regular_file()) continue;
    const TagExtras x = ReadTagExtras(e.path().c_str());
    EXPECT_LE(x.rating, 10u) << e.path();
    if (x.trackPeak) {
      EXPECT_GE(*x.trackPeak, 0.0) << e.path();
    }
    ++files;
  }
  EXPECT_GT(files, 0u);
  // Files whose values another tagging tool reads too.
  const auto at = [&](const char* name) { return ReadTagExtras((samples / name).c_str()); };
  EXPECT_EQ(at("mutagen/bad-POPM-frame.mp3").rating, 10u);  // a popularimeter of 255
  const TagExtras lame = at("taglib/lame_cbr.mp3");
  EXPECT_NEAR(lame.trackGain.value_or(99), -1.02, 1e-9);
  EXPECT_NEAR(lame.trackPeak.value_or(99), 0.920032, 1e-9);
  const TagExtras xing = at("mutagen/bad-xing.mp3");  // track values, not the album's
  EXPECT_NEAR(xing.trackGain.value_or(99), -0.61, 1e-9);
  EXPECT_NEAR(xing.trackPeak.value_or(99), 1.039857, 1e-9);
}

}  // namespace
}  // namespace vantro
