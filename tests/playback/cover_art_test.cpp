#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/playback/player_fixture.h"

namespace vantro {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 24-bit bitmap of w × h whose top half is `top` and bottom half `bottom` (0xRRGGBB).
Bytes Bitmap(int w, int h, std::uint32_t top, std::uint32_t bottom, bool topDown = false) {
  const std::size_t row = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  Bytes b(54 + row * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(w));
  Put32(b, 22, static_cast<std::uint32_t>(topDown ? -h : h));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < h; ++y) {
    const int imageRow = topDown ? y : h - 1 - y;  // the picture's row stored at file row y
    const std::uint32_t c = imageRow < h / 2 ? top : bottom;
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &b[54 + y * row + x * 3];
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  }
  return b;
}

// A stand-in JPEG: the start and end markers around some bytes; cut short it has no end.
Bytes Jpeg(std::uint8_t fill) { return {0xFF, 0xD8, fill, fill, fill, 0xFF, 0xD9}; }

// An ID3v2.3 tag with one APIC frame of the given type and picture bytes.
Bytes TagWithPicture(const Bytes& picture, std::uint8_t type = 3) {
  Bytes body = {0};
  for (char c : std::string("image/jpeg")) body.push_back(static_cast<std::uint8_t>(c));
  body.push_back(0);
  body.push_back(type);
  body.push_back(0);  // empty description
  body.insert(body.end(), picture.begin(), picture.end());
  Bytes frame = {'A', 'P', 'I', 'C'};
  for (int i = 3; i >= 0; --i) frame.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
  frame.push_back(0);
  frame.push_back(0);
  frame.insert(frame.end(), body.begin(), body.end());
  Bytes tag = {'I', 'D', '3', 3, 0, 0};
  const std::size_t n = frame.size();
  for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<std::uint8_t>((n >> shift) & 0x7F));
  tag.insert(tag.end(), frame.begin(), frame.end());
  for (int i = 0; i < 64; ++i) tag.push_back(0xAA);  // audio after the tag
  return tag;
}

struct Drawn {
  platform::Image image;
  platform::Rect rect;
};

class RecordingPainter final : public platform::Painter {
 public:
  void FillButtonFace(const platform::Rect&) override {}
  void DrawIcon(std::uint32_t, const platform::Rect&) override {}
  void DrawImage(const platform::Image& image, const platform::Rect& r) override {
    drawn.push_back({image, r});
  }
  std::vector<Drawn> drawn;
};

class CoverTest : public testing::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    State().SourceMode = kModePlaylist;
    State().CoverArt = 1;
    State().DiscArt = 0;
    State().FullMode = 1;
    std::filesystem::create_directories(dir_ / "prog");
    SetText(State().ProgramDir, (dir_.string() + "/prog/").c_str());
    // The headless platform reads bitmaps only; these stand for the other decoders.
    platform_.SetImageDecoder(
        [](std::span<const std::uint8_t> b) -> std::optional<platform::Image> {
          if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[b.size() - 2] == 0xFF &&
              b.back() == 0xD9)
            return platform::Image{3, 1, std::vector<std::uint32_t>(3, 0xFF000000u | b[2])};
          return std::nullopt;
        });
  }
  void Write(const std::string& name, const Bytes& bytes) {
    const auto p = dir_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Starts a tune at dir/name and runs the loader as the tick would.
  void PlayAndLoad(const std::string& name, bool load = true) {
    const std::string path = PathIn(name);
    if (std::filesystem::exists(path)) {
      platform_.SetMedia(path, {60000, true, false});
    } else {
      Media(name, 60000);
    }
    Queue(path);
    PlayNext();
    if (load) LoadCover();
  }
  std::vector<Drawn> Paint() {
    RecordingPainter p;
    DrawCover(p);
    return p.drawn;
  }
  bool ButtonShown() const { return window_->IsControlVisible(ids::kDiscButton); }
  std::string Caption() const { return window_->GetText(ids::kDiscButton); }
  std::uint32_t TopLeft() {
    auto d = Paint();
    return d.empty() ? 0 : d[0].image.pixels[0] & 0xFFFFFF;
  }
};

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

TEST_F(CoverTest, CoverOnlyIsDrawnWithoutTheButton) {
  Write("a/Cover.bmp", Bitmap(8, 8, kRed, kRed));
  PlayAndLoad("a/t.mp3");
  EXPECT_EQ(State().CoverShown, 1u);
  EXPECT_EQ(TopLeft(), kRed);
  EXPECT_FALSE(ButtonShown());
  EXPECT_EQ(CoverFailures(), 0u);
  // Drawn into the square beside the right edge, H/2 on each side.
  EXPECT_EQ(Paint()[0].rect, (platform::Rect{1024 - 384, 30, 384, 384}));
}

TEST_F(CoverTest, BothPicturesSwitchWithTheButtonAndTheChoiceIsKept) {
  Write("a/Cover.bmp", Bitmap(8, 8, kRed, kRed));
  Write("a/Disc.bmp", Bitmap(8, 8, kBlue, kBlue));
  PlayAndLoad("a/t.mp3");
  EXPECT_EQ(TopLeft(), kRed);
  EXPECT_TRUE(ButtonShown());
  EXPECT_EQ(Caption(), "Disc");
  SwitchPicture();
  EXPECT_EQ(State().CoverShown, 0u);
  EXPECT_TRUE(Paint().empty());
  LoadCover();
  EXPECT_EQ(TopLeft(), kBlue);
  EXPECT_EQ(Caption(), "Cover");
  // The next tune of such a folder starts with the disc picture.
  Write("b/Cover.bmp", Bitmap(8, 8, kRed, kRed));
  Write("b/Disc.bmp", Bitmap(8, 8, kGreen, kGreen));
  PlayAndLoad("b/t.mp3");
  EXPECT_EQ(TopLeft(), kGreen);
  EXPECT_EQ(Caption(), "Cover");
}

TEST_F(CoverTest, WhichPictureFromWhatTheFolderHolds) {
  struct Case {
    const char* name;
    bool cover, disc, programCover;
    std::uint32_t coverArt, discArt;
    std::uint32_t drawn;  // 0: nothing
  };
  const Case cases[] = {
      {"disc only", false, true, false, 1, 0, kBlue},
      {"DiscArt with the cover only", true, false, false, 1, 1, 0},
      {"Cover Art off: the program's picture", true, true, true, 0, 0, kGreen},
      {"nothing beside: the program's picture", false, false, true, 1, 0, kGreen},
      {"nothing anywhere", false, false, false, 1, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = "f" + std::to_string(n++) + "/";
    if (c.cover) Write(folder + "Cover.bmp", Bitmap(4, 4, kRed, kRed));
    if (c.disc) Write(folder + "Disc.bmp", Bitmap(4, 4, kBlue, kBlue));
    std::filesystem::remove(dir_ / "prog" / "Cover.bmp");
    if (c.programCover) Write("prog/Cover.bmp", Bitmap(4, 4, kGreen, kGreen));
    State().CoverArt = c.coverArt;
    State().DiscArt = c.discArt;
    PlayAndLoad(folder + "t.mp3");
    // With no picture in the program's folder, the one the program ships (beside a built or an
    // installed program) stands in when there is one.
    const std::string programDir(State().ProgramDir.data(), TextLen(State().ProgramDir));
    const bool shipped = !c.programCover && ProgramFile("Cover.bmp") != programDir + "Cover.bmp";
    if (shipped && c.drawn == 0 && c.coverArt != 0 && !c.cover && !c.disc) {
      EXPECT_NE(TopLeft(), 0u);
      EXPECT_EQ(State().CoverShown, 1u);
    } else {
      EXPECT_EQ(TopLeft(), c.drawn);
      EXPECT_EQ(State().CoverShown, c.drawn != 0 ? 1u : 0u);
    }
    EXPECT_FALSE(ButtonShown());
  }
}

TEST_F(CoverTest, PicturesThatAreNotGoodBitmapsAreNotDrawn) {
  Bytes lying = Bitmap(8, 8, kRed, kRed);
  Put32(lying, 2, static_cast<std::uint32_t>(lying.size() + 1));
  Bytes farBits = Bitmap(8, 8, kRed, kRed);
  Put32(farBits, 10, 0x7FFFFFF0);
  Bytes huge = Bitmap(2, 2, kRed, kRed);
  Put32(huge, 18, 30000);
  Put32(huge, 22, 30000);
  Bytes cut = Bitmap(8, 8, kRed, kRed);
  cut.resize(cut.size() - 40);
  Put32(cut, 2, static_cast<std::uint32_t>(cut.size()));  // tells its size, but its rows are short
  const std::pair<const char*, Bytes> cases[] = {
      {"a JPEG named Cover.bmp", Jpeg(7)},
      {"stored size is not the real size", lying},
      {"pixel data beyond the file", farBits},
      {"a 30000 x 30000 header", huge},
      {"rows cut short", cut},
      {"empty", {}},
      {"BM alone", {'B', 'M'}},
  };
  int n = 0;
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const std::string folder = "bad" + std::to_string(n++) + "/";
    Write(folder + "Cover.bmp", bytes);
    PlayAndLoad(folder + "t.mp3");
    EXPECT_TRUE(Paint().empty());
    EXPECT_EQ(State().CoverShown, 0u);
    EXPECT_FALSE(CoverHeld());
    EXPECT_FALSE(ButtonShown());
    EXPECT_EQ(CoverFailures(), 1u);
  }
}

TEST_F(CoverTest, SquashedTopDownAndCoreHeaderPictures) {
  Write("wide/Cover.bmp", Bitmap(600, 300, kRed, kBlue));
  PlayAndLoad("wide/t.mp3");
  auto d = Paint();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].image.width, 600);
  EXPECT_EQ(d[0].image.height, 300);
  EXPECT_EQ(d[0].rect.w, d[0].rect.h);                    // squashed into the square
  EXPECT_EQ(d[0].image.pixels.front() & 0xFFFFFF, kRed);  // upright: red on top
  EXPECT_EQ(d[0].image.pixels.back() & 0xFFFFFF, kBlue);

  Write("down/Cover.bmp", Bitmap(10, 10, kRed, kBlue, true));
  PlayAndLoad("down/t.mp3");
  d = Paint();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(CoverHeight(), 10);
  EXPECT_EQ(d[0].image.pixels.front() & 0xFFFFFF, kRed);
  EXPECT_EQ(d[0].image.pixels.back() & 0xFFFFFF, kBlue);

  // The 12-byte core header: 16-bit sizes, 3-byte palette entries; shown like any other.
  Bytes core(14 + 12 + 4 * 4, 0);
  core[0] = 'B';
  core[1] = 'M';
  Put32(core, 2, static_cast<std::uint32_t>(core.size()));
  Put32(core, 10, 26);
  Put32(core, 14, 12);
  core[18] = 1;                                             // width 1
  core[20] = 4;                                             // height 4
  core[22] = 1;                                             // planes
  core[24] = 24;                                            // bits
  for (int y = 0; y < 4; ++y) core[26 + y * 4 + 2] = 0xFF;  // red rows
  Write("core/Cover.bmp", core);
  PlayAndLoad("core/t.mp3");
  EXPECT_EQ(State().CoverShown, 1u);
  EXPECT_EQ(TopLeft(), kRed);
  EXPECT_EQ(CoverWidth(), 1);
}

TEST_F(CoverTest, OnlyTheMaximisedWindowDrawsAndVideosGetNone) {
  Write("a/Cover.bmp", Bitmap(4, 4, kRed, kRed));
  PlayAndLoad("a/t.mp3");
  State().FullMode = 0;
  EXPECT_TRUE(Paint().empty());
  State().FullMode = 1;
  EXPECT_EQ(Paint().size(), 1u);
  // A video: the picture is freed and none is loaded.
  const std::string clip = Media("a/v.avi", 5000, true);
  Queue(clip);
  PlayNext();
  EXPECT_FALSE(CoverHeld());
  EXPECT_EQ(State().CoverShown, 1u);
  LoadCover();
  EXPECT_FALSE(CoverHeld());
  EXPECT_TRUE(Paint().empty());
}

TEST_F(CoverTest, TodaysCoversBesideTheFileThenInTheTag) {
  // No bitmap beside: a picture of today's kind, by name in any letter case.
  Write("m1/FOLDER.JPG", Jpeg(0x11));
  Write("m1/Front.png", Jpeg(0x22));
  Write("m1/cover.jpg", Jpeg(0x33));
  PlayAndLoad("m1/t.mp3");
  EXPECT_EQ(TopLeft(), 0x33u) << "cover before folder before front";
  EXPECT_FALSE(ButtonShown());

  Write("m2/Folder.Jpg", Jpeg(0x44));
  PlayAndLoad("m2/t.mp3");
  EXPECT_EQ(TopLeft(), 0x44u);

  // The tag's front cover when the folder has no picture at all.
  Write("m3/t.mp3", TagWithPicture(Jpeg(0x55)));
  PlayAndLoad("m3/t.mp3");
  EXPECT_EQ(TopLeft(), 0x55u);

  // A bitmap beside the file wins, and the cover rules hold for it.
  Write("m4/cover.jpg", Jpeg(0x66));
  Write("m4/Cover.bmp", Bitmap(4, 4, kRed, kRed));
  PlayAndLoad("m4/t.mp3");
  EXPECT_EQ(TopLeft(), kRed);
}

TEST_F(CoverTest, DamagedModernCoversAreNotDrawn) {
  Write("prog/Cover.bmp", Bitmap(4, 4, kGreen, kGreen));
  Bytes cut = Jpeg(0x11);
  cut.pop_back();
  Write("d1/cover.jpg", cut);
  PlayAndLoad("d1/t.mp3");
  EXPECT_TRUE(Paint().empty());
  EXPECT_EQ(CoverFailures(), 1u);

  // A damaged picture in the tag: nothing is read past the file's end, and the program's picture
  // stands in for it.
  Bytes tag = TagWithPicture(Jpeg(0x55));
  tag[6] = 0x01;   // the tag claims more bytes than the file holds,
  tag[14] = 0x01;  // and so does its picture frame
  Write("d2/t.mp3", tag);
  PlayAndLoad("d2/t.mp3");
  EXPECT_EQ(TopLeft(), kGreen);

  Bytes badPicture = TagWithPicture({0xFF, 0xD8, 0x01});
  Write("d3/t.mp3", badPicture);
  PlayAndLoad("d3/t.mp3");
  EXPECT_TRUE(Paint().empty());
}

TEST_F(CoverTest, ATuneGetsTwoFailedLoadsThenTheTickStartsNoMore) {
  State().Playing = 1;
  window_->SetTimer(ids::kTimerTick, ids::kTickPeriodMs);
  Write("x/Cover.bmp", Jpeg(1));  // not a bitmap: fails every time
  const std::string tune = Media("x/t.mp3", 60000);
  Queue(tune);
  Queue(Media("x/u.mp3", 60000));
  State().StageBuilding = 1;  // no stage thread beside the loaders
  State().PlayRequest = kPlayWanted;
  OnTickTimer(*window_);
  ASSERT_EQ(Now(), tune);
  std::size_t loaders = 0;
  for (int i = 0; i < 8; ++i) {
    platform_.AdvancePlayback(1000);
    OnTickTimer(*window_);
    loaders += platform_.RunIdleThreads();
  }
  EXPECT_EQ(loaders, kCoverLoadsPerTune);
  EXPECT_EQ(CoverFailures(), 2u);
  // The next tune gets its own tries.
  State().PlayRequest = kPlayWanted;
  OnTickTimer(*window_);
  EXPECT_EQ(CoverFailures(), 0u);
  platform_.AdvancePlayback(1000);
  OnTickTimer(*window_);
  EXPECT_EQ(platform_.RunIdleThreads(), 1u);
}

}  // namespace
}  // namespace vantro
