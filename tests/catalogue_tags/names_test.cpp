/*
 * Checks how a name is classed by its ending and how a path splits into folder and last name.
 * MediaTypeOf depends on shared option state, so both of its tests restore the defaults first, and
 * the second then changes options step by step, where the order of the changes matters. The path
 * test sets no options.
 */
#include <gtest/gtest.h>

#include "catalogue/tags.h"
#include "tag_test_support.h"

namespace vantro {
namespace {

using test::ResetToDefaults;

// Case is ignored and no dot is needed: "mp3" and "tune.xmp3" both give 1, while "p3" is too short
// and the trailing blank in "a.mp3 " spoils the match.
TEST(MediaTypeOf, NamesAndOptions) {
  ResetToDefaults();
  struct Case {
    const char* text;
    std::uint32_t type;
  };
  const Case cases[] = {
      {"SONG.MP3", 1},
      {"song.mpeg", 17},
      {"tune.xmp3", 1},
      {"readme.txt", 0},
      {"/a/b.wav", 2},
      {"x.MID", 3},
      {"x.wma", 4},
      {"x.asf", 5},
      {"clip.avi", 16},
      {"clip.mpg", 17},
      {"clip.WMV", 18},
      {"mp3", 1},
      {"p3", 0},
      {"", 0},
      {"a.mp3 ", 0},
      {"mpeg", 17},
      {"/music/folder/", 0},
      {"x.m3u", 0},
      {"x.MpEg", 17},
  };
  for (const Case& c : cases) EXPECT_EQ(MediaTypeOf(c.text), c.type) << c.text;
}

TEST(MediaTypeOf, AllTypesAndOffOptions) {
  ResetToDefaults();
  State().AllTypes = 1;
  // Every other audio and video kind; never pictures, texts, playlists or names without a kind.
  for (const char* media : {"a.flac", "b.OGG", "c.opus", "d.m4a", "e.mp4", "f.mkv", "g.webm",
                            "h.aiff", "/x.y/i.midi"}) {
    EXPECT_EQ(MediaTypeOf(media), 15u) << media;
  }
  for (const char* other : {"readme.txt", "ab", "Cover.bmp", "cover.jpg", "Disc.BMP", "f.png",
                            "list.m3u", "list.pls", "notes", "/a.flac/notes", "x.flac.txt"}) {
    EXPECT_EQ(MediaTypeOf(other), 0u) << other;
  }
  EXPECT_EQ(MediaTypeOf("x.mp3"), 1u);
  // With its own flag off, an mp3 falls back to the general kind 15 while AllTypes is on, and to 0
  // once that is off too.
  State().TypeFlags[kTypeMp3] = 0;
  EXPECT_EQ(MediaTypeOf("x.mp3"), 15u);
  State().AllTypes = 0;
  EXPECT_EQ(MediaTypeOf("x.mp3"), 0u);
  // One flag governs both spellings, .mpg and .mpeg.
  State().TypeFlags[kTypeMpg] = 0;
  EXPECT_EQ(MediaTypeOf("x.mpeg"), 0u);
  EXPECT_EQ(MediaTypeOf("x.mpg"), 0u);
}

TEST(PathNames, FolderOfAndNameOf) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // A path without a slash is its own folder. One trailing slash is skipped when the name is
  // taken, so "/Music/Artist/Album/" gives "Album", but "/a//" gives an empty name.
  const Case cases[] = {
      {"/Music/Artist/Album/03 Song.mp3", "/Music/Artist/Album/", "03 Song.mp3"},
      {"/Music/Artist/Album/", "/Music/Artist/Album/", "Album"},
      {"/Music/Artist/Album", "/Music/Artist/", "Album"},
      {"song.mp3", "song.mp3", "song.mp3"},
      {"/song.mp3", "/", "song.mp3"},
      {"/", "/", ""},
      {"", "", ""},
      {"/a//", "/a//", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(NameOf(c.path), c.name) << c.path;
  }
}

}  // namespace
}  // namespace vantro
