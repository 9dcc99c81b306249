// The media player on both platforms: real small files for Qt, the same lengths told to the
// headless player.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/platform/fixture.h"

namespace vantro::platform::test {
namespace {

namespace fs = std::filesystem;

class Media : public Contract {
 protected:
  void SetUp() override {
    Contract::SetUp();
    if (IsSkipped()) return;
    dir_ = fs::temp_directory_path() / ("vantro_media_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    Contract::TearDown();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A 1.5 s tone in the given format, made with sox (and lame for mp3).
  std::string Tone(const std::string& ext) {
    fs::path wav = dir_ / "tone.wav";
    if (!fs::exists(wav)) {
      std::string cmd = "sox -q -n -r 22050 -c 1 -b 16 '" + wav.string() + "' synth 1.5 sine 440";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    if (ext == "wav") return wav.string();
    fs::path out = dir_ / ("tone." + ext);
    std::string cmd = "lame --quiet -b 64 '" + wav.string() + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out.string();
  }
  fs::path dir_;
};


TEST_P(Media, PlaysToTheEndAndHoldsThere) {
  for (const char* ext : {"wav", "mp3"}) {
    SCOPED_TRACE(ext);
    Recorder ev;
    Window* w = MakeMain(ev, 300, 200);
    const std::string path = Tone(ext);
    d().ProvideMedia(path, 1500);
    auto player = p().CreatePlayer(*w);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->Open(path));
    const std::uint32_t end = player->End();
    EXPECT_NEAR(static_cast<double>(end), 1500.0, 100.0);
    EXPECT_EQ(player->Position(), 0u);
    player->SetGeometry({150, 30, 150, 100});
    player->SetTopMost(false);
    player->Play();
    for (int i = 0; i < 20 && player->Position() == 0; ++i) d().Pass(50);
    d().Pass(200);
    std::uint32_t mid = player->Position();
    EXPECT_GT(mid, 0u);
    EXPECT_LT(mid, end);
    // The end comes and the position stays on it.
    for (int i = 0; i < 40 && player->Position() != end; ++i) d().Pass(100);
    EXPECT_EQ(player->Position(), end);
    d().Pass(300);
    EXPECT_EQ(player->Position(), end);
    player->Play();  // at the end nothing starts again
    d().Pass(100);
    EXPECT_EQ(player->Position(), end);
    player->Close();
    EXPECT_EQ(player->End(), 0u);
    EXPECT_EQ(player->Position(), 0u);
    d().Reset();
  }
}

TEST_P(Media, PlayFromRightAfterOpeningSeeks) {
  Recorder ev;
  Window* w = MakeMain(ev);
  const std::string path = Tone("wav");
  d().ProvideMedia(path, 1500);
  auto player = p().CreatePlayer(*w);
  ASSERT_TRUE(player->Open(path));
  // The media cannot seek yet; the seek waits until it can.
  player->PlayFrom(1000);
  d().PumpUntil([&] { return player->Position() >= 1000; }, 1500);
  d().Pass(50);
  EXPECT_GE(player->Position(), 1000u);
  player->PlayFrom(5000);  // past the end: at the end
  d().Pass(50);
  EXPECT_EQ(player->Position(), player->End());
  player->PlayFrom(200);  // and from the end back into the media
  d().Pass(100);
  EXPECT_GE(player->Position(), 200u);
  EXPECT_LT(player->Position(), player->End());
}

TEST_P(Media, BrokenOrMissingFilesGiveNothing) {
  Recorder ev;
  Window* w = MakeMain(ev);
  const fs::path broken = dir_ / "broken.mp3";
  {
    std::ofstream f(broken, std::ios::binary);
    for (int i = 0; i < 4096; ++i) f.put(static_cast<char>((i * 7919) & 0xFF));
  }
  for (const std::string& path : {broken.string(), (dir_ / "missing.wav").string()}) {
    SCOPED_TRACE(path);
    auto player = p().CreatePlayer(*w);
    EXPECT_FALSE(player->Open(path));
    EXPECT_EQ(player->End(), 0u);
    player->Play();
    player->PlayFrom(300);
    d().Pass(200);
    EXPECT_EQ(player->Position(), 0u);
    EXPECT_EQ(player->End(), 0u);
  }
}

TEST_P(Media, ARelativeNameOpensFromTheWorkingDirectory) {
  Recorder ev;
  Window* w = MakeMain(ev);
  const std::string path = Tone("wav");
  d().ProvideMedia(path, 1500);
  auto old = fs::current_path();
  fs::current_path(dir_);
  auto player = p().CreatePlayer(*w);
  bool opened = player->Open("tone.wav");
  fs::current_path(old);
  EXPECT_TRUE(opened);
  EXPECT_GT(player->End(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Platforms, Media, ::testing::Values("headless", "qt"), PlatformName);

}  // namespace
}  // namespace vantro::platform::test
