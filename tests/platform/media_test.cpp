// The media player on both platforms: real small files for Qt, the same lengths told to the
// headless player.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/platform/fixture.h"

namespace vantro::platform::test {
namespace {

namespace fs = std::filesystem;

// Runs each test against the platform named by its parameter, with the driver d() moving time and
// the platform p() making players. Each test gets a directory of its own for the media files it
// generates, removed again afterwards.
class Media : public Contract {
 protected:
  void SetUp() override {
    Contract::SetUp();
    // A skip inside the base SetUp only ends that function, so it has to be checked here before
    // creating files nobody needs.
    if (IsSkipped()) return;
    // The process id keeps test processes running side by side out of each other's files.
    dir_ = fs::temp_directory_path() / ("vantro_media_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    Contract::TearDown();
    std::error_code ec;
    // The error_code form does not throw, neither when a removal fails nor for the empty dir_ that
    // a skipped set-up leaves behind.
    fs::remove_all(dir_, ec);
  }
  // A 1.5 s tone in the given format, made with sox (and lame for mp3).
  std::string Tone(const std::string& ext) {
    fs::path wav = dir_ / "tone.wav";
    // The wave file is made once per test and reused, as the result itself or as the source for
    // the mp3.
    if (!fs::exists(wav)) {
      std::string cmd = "sox -q -n -r 22050 -c 1 -b 16 '" + wav.string() + "' synth 1.5 sine 440";
      // ASSERT macros need a function returning void, so a failed tool is only recorded here and
      // the test goes on with a path that may not open.
      EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    if (ext == "wav") return wav.string();
    fs::path out = dir_ / ("tone." + ext);
    std::string cmd = "lame --quiet -b 64 '" + wav.string() + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out.string();
  }
  // A 1 s MPEG-1 video with sound, made with ffmpeg.
  std::string Video() {
    fs::path out = dir_ / "clip.mpg";
    // -y overwrites a clip from an earlier call instead of refusing, and -nostdin keeps ffmpeg
    // from reading the test's own input.
    std::string cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:v mpeg1video "
        "-c:a mp2 '" +
        out.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out.string();
  }
  fs::path dir_;
};

// Without a working sound device the player still plays, by the clock, and says it has no output;
// with one it says nothing.
TEST_P(Media, WithoutASoundDeviceMediaPlaysInSilenceAndSaysSo) {
  Recorder ev;
  Window* w = MakeMain(ev, 300, 200);
  const std::string path = Tone("wav");
  d().ProvideMedia(path, 1500);
  // Only the headless platform is sure to have sound at this point. On a real one it depends on
  // the machine, so the positive case is checked here alone.
  if (GetParam() == std::string("headless")) {
    auto heard = p().CreatePlayer(*w);
    ASSERT_TRUE(heard->Open(path));
    EXPECT_FALSE(heard->NoSoundOutput());
  }
  // Where the driver cannot take the sound away the silent case cannot be produced, so the test
  // skips instead of failing.
  if (!d().TakeAwaySound()) GTEST_SKIP() << "a sound card is there for the player to find";
  auto player = p().CreatePlayer(*w);
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->NoSoundOutput()) << "nothing is open yet";
  ASSERT_TRUE(player->Open(path));
  EXPECT_TRUE(player->NoSoundOutput());
  player->Play();
  // Waits at most 20 * 50 ms, one second, for playing to begin, and stops at the first movement.
  for (int i = 0; i < 20 && player->Position() == 0; ++i) d().Pass(50);
  EXPECT_GT(player->Position(), 0u);
}

TEST_P(Media, PlaysToTheEndAndHoldsThere) {
  struct Case {
    const char* ext;
    std::uint32_t ms;
    bool toTheEnd;  // play it through (real time), or only see it start
  };
  // MPEG made by ffmpeg reports positions past its length: the player must clamp them.
  for (const Case& c :
       {Case{"wav", 1500, true}, Case{"mp3", 1500, false}, Case{"mpg", 1000, true}}) {
    SCOPED_TRACE(c.ext);
    Recorder ev;
    Window* w = MakeMain(ev, 300, 200);
    // The conversion to std::string makes this compare text; two plain character pointers would
    // compare addresses.
    const std::string path = c.ext == std::string("mpg") ? Video() : Tone(c.ext);
    d().ProvideMedia(path, c.ms);
    auto player = p().CreatePlayer(*w);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->Open(path));
    const std::uint32_t end = player->End();
    // Encoders may pad the sound or round it to whole frames, so the length may differ from the
    // nominal one by up to 150 ms.
    EXPECT_NEAR(static_cast<double>(end), c.ms, 150.0);
    EXPECT_EQ(player->Position(), 0u);
    player->SetGeometry({150, 30, 150, 100});
    player->SetTopMost(c.ext == std::string("mpg"));
    player->Play();
    for (int i = 0; i < 20 && player->Position() == 0; ++i) d().Pass(50);
    d().Pass(100);
    // Read once, so both checks below judge the same moment: playing has begun but has not reached
    // the end.
    std::uint32_t mid = player->Position();
    EXPECT_GT(mid, 0u);
    EXPECT_LT(mid, end);
    if (c.toTheEnd) {
      // The end comes and the position stays on it.
      for (int i = 0; i < 40 && player->Position() != end; ++i) d().Pass(100);
      EXPECT_EQ(player->Position(), end);
      // Goes on well after the end to show that the position neither runs past it nor falls back
      // to zero.
      d().Pass(300);
      EXPECT_EQ(player->Position(), end);
      player->Play();  // at the end nothing starts again
      d().Pass(100);
      EXPECT_EQ(player->Position(), end);
    }
    player->SetFullScreen(true);
    EXPECT_TRUE(player->IsFullScreen());
    player->SetFullScreen(false);
    // Closing forgets the media, so both length and position read 0 as before any open.
    player->Close();
    EXPECT_EQ(player->End(), 0u);
    EXPECT_EQ(player->Position(), 0u);
    // Destroys the main window, where there is one, before the next case makes its own.
    d().Reset();
  }
}

TEST_P(Media, PlayFromRightAfterOpeningSeeks) {
  for (const char* ext : {"wav", "mpg"}) {
    SCOPED_TRACE(ext);
    Recorder ev;
    Window* w = MakeMain(ev);
    const bool video = ext == std::string("mpg");
    const std::string path = video ? Video() : Tone(ext);
    // Each target lies inside its media: 300 of 1000 ms for the video and 1000 of 1500 ms for the
    // tone.
    const std::uint32_t length = video ? 1000 : 1500, target = video ? 300 : 1000;
    d().ProvideMedia(path, length);
    auto player = p().CreatePlayer(*w);
    ASSERT_TRUE(player->Open(path));
    // The media cannot seek yet; the seek waits until it can.
    player->PlayFrom(target);
    // The result is not needed: if the wait times out, the check of the position below fails.
    d().PumpUntil([&] { return player->Position() >= target; }, 1500);
    d().Pass(50);
    EXPECT_GE(player->Position(), target);
    // Playing goes on during the waits, so the position may be past the target, but by less than
    // 400 ms: 1000 to 1399 for the tone.
    EXPECT_LT(player->Position(), target + 400);
    player->PlayFrom(5000);  // past the end: at the end
    d().Pass(50);
    EXPECT_EQ(player->Position(), player->End());
    player->PlayFrom(200);  // and from the end back into the media
    d().Pass(100);
    // The lower bound shows that the seek took effect and the upper one that the player left the
    // end it was resting on.
    EXPECT_GE(player->Position(), 200u);
    EXPECT_LT(player->Position(), player->End());
    d().Reset();
  }
}

TEST_P(Media, PauseHoldsThePositionAndPlayGoesOnFromIt) {
  for (const char* ext : {"wav", "mpg"}) {
    SCOPED_TRACE(ext);
    Recorder ev;
    Window* w = MakeMain(ev);
    const bool video = ext == std::string("mpg");
    const std::string path = video ? Video() : Tone(ext);
    d().ProvideMedia(path, video ? 1000 : 1500);
    auto player = p().CreatePlayer(*w);
    ASSERT_TRUE(player->Open(path));
    player->Pause();  // nothing plays yet: nothing to hold
    EXPECT_FALSE(player->IsPaused());
    player->Play();
    // Waits up to 1.5 seconds for 200 ms of play, so the pause falls inside the media with enough
    // left to resume.
    for (int i = 0; i < 30 && player->Position() < 200; ++i) d().Pass(50);
    player->Pause();
    EXPECT_TRUE(player->IsPaused());
    const std::uint32_t held = player->Position();
    EXPECT_GT(held, 0u);
    d().Pass(500);
    // A real player may settle slightly after the pause, so 40 ms are allowed; a pause that did
    // not hold would be off by about 500.
    EXPECT_NEAR(static_cast<double>(player->Position()), held, 40.0);
    EXPECT_TRUE(player->IsPaused());
    EXPECT_LT(player->Position(), player->End());  // not at its end
    EXPECT_TRUE(player->Seekable());
    player->Play();
    EXPECT_FALSE(player->IsPaused());
    d().Pass(200);
    // Only 50 of the 200 ms passed are demanded, which leaves a real player time to start up
    // again.
    EXPECT_GT(player->Position(), held + 50);
    // A new open is never paused.
    player->Pause();
    ASSERT_TRUE(player->Open(path));
    EXPECT_FALSE(player->IsPaused());
    d().Reset();
  }
}

// Audio after audio: the next media follows without an end notice, and is then the open one,
// with its own name and length; one longer than the one before is not held to the old length.
TEST_P(Media, TheNextAudioMediaIsJoinedAndToldWhenItPlays) {
  Recorder ev;
  Window* w = MakeMain(ev);
  const std::string first = Tone("wav");
  const fs::path second = dir_ / "second.wav";
  const fs::path third = dir_ / "third.wav";
  // The seconds given to sox must match the milliseconds told to ProvideMedia below, or the two
  // platforms would play different lengths.
  for (const auto& [file, seconds] : {std::pair{second, "2.5"}, {third, "1.0"}}) {
    ASSERT_EQ(std::system(("sox -q -n -r 22050 -c 1 -b 16 '" + file.string() + "' synth " +
                           seconds + " sine 660")
                              .c_str()),
              0);
  }
  d().ProvideMedia(first, 1500);
  d().ProvideMedia(second.string(), 2500);
  d().ProvideMedia(third.string(), 1000);
  auto player = p().CreatePlayer(*w);
  int ends = 0;
  std::vector<std::string> started;
  // Counts end notices. It has to stay 0 through both joins and reach 1 only after the third file.
  player->SetEndOfMedia([&] { ends += 1; });
  player->SetStartedNext([&](const std::string& path) { started.push_back(path); });
  ASSERT_TRUE(player->Open(first));
  player->Play();
  player->SetNextMedia(second.string());
  // Allows 3 seconds, twice the length of the first file, and leaves as soon as the second one is
  // announced.
  for (int i = 0; i < 60 && started.empty(); ++i) d().Pass(50);
  ASSERT_EQ(started, std::vector<std::string>{second.string()});
  EXPECT_EQ(ends, 0);
  EXPECT_NEAR(static_cast<double>(player->End()), 2500.0, 100.0);
  // The position counts from the start of the second file. Had it run on from the first, it would
  // be at 1500 or more.
  EXPECT_LT(player->Position(), 700u);
  player->SetNextMedia(third.string());
  // 1700 lies past the first file's 1500 ms but inside the second one's 2500, so reaching it shows
  // the old length no longer limits the position. The loop also stops if the third file starts too
  // early.
  for (int i = 0; i < 40 && player->Position() < 1700 && started.size() < 2; ++i) d().Pass(50);
  EXPECT_GE(player->Position(), 1700u);  // past the length of the one before
  EXPECT_EQ(started.size(), 1u);
  for (int i = 0; i < 60 && started.size() < 2; ++i) d().Pass(50);
  ASSERT_EQ(started, (std::vector<std::string>{second.string(), third.string()}));
  EXPECT_EQ(ends, 0);
  EXPECT_NEAR(static_cast<double>(player->End()), 1000.0, 100.0);
  // Nothing is joined after it: it ends as usual.
  for (int i = 0; i < 40 && ends == 0; ++i) d().Pass(50);
  EXPECT_EQ(ends, 1);
  // The plain end adds no start notice, so the list still holds just the second and third files.
  EXPECT_EQ(started.size(), 2u);
  d().Reset();
}

TEST_P(Media, TheVolumeIsHeldToItsRangeAndKeptAcrossOpens) {
  Recorder ev;
  Window* w = MakeMain(ev);
  const std::string path = Tone("wav");
  d().ProvideMedia(path, 1500);
  auto player = p().CreatePlayer(*w);
  EXPECT_DOUBLE_EQ(player->Volume(), 1.0);
  // Values outside 0 to 1 are held to the nearer limit: -2.0 becomes 0.0 and 7.0 becomes 1.0. The
  // last value is 0.5 so that the check after Open can tell a kept volume from the default of 1.0.
  for (auto [asked, kept] : {std::pair{0.3, 0.3}, {-2.0, 0.0}, {7.0, 1.0}, {0.5, 0.5}}) {
    player->SetVolume(asked);
    EXPECT_DOUBLE_EQ(player->Volume(), kept) << asked;
  }
  ASSERT_TRUE(player->Open(path));
  EXPECT_DOUBLE_EQ(player->Volume(), 0.5);
}

// The picture is seen wherever it is asked for: in the main window when the window holds the
// rectangle, else in a window of its own at the rectangle's place on the screen, and filling the
// screen in full screen; each time the picture covers its rectangle whole. A main window hidden
// takes the picture with it, also from full screen; media without pictures shows none, and a
// main window that goes while the picture fills the screen takes it along.
TEST_P(Media, AVideoIsSeenWhereAskedAndFullScreenFillsTheScreen) {
  bool supported = false;
  d().VideoOnScreen(nullptr, &supported);
  // The headless driver reports no support, so from here on the test needs a real screen.
  if (!supported) GTEST_SKIP() << "the fake player shows no pictures";
  const Size screen = p().ScreenSize();
  // On a screen of 1920 by 1080 this is {960, 30, 960, 540}, too large for the 400 by 300 window
  // made below.
  const Rect big{screen.w / 2, 30, screen.w / 2, screen.h / 2};  // more than the window holds
  // Edges may touch: a rectangle equal to the outer one counts as inside.
  auto inside = [](const Rect& r, const Rect& in) {
    return r.x >= in.x && r.y >= in.y && r.x + r.w <= in.x + in.w && r.y + r.h <= in.y + in.h;
  };
  struct Case {
    const char* ext;
    const char* codecs;
  };
  // The two formats also end differently: the first goes on to open a tune, the second loses its
  // window in full screen.
  for (const Case c : {Case{"mpg", "-c:v mpeg1video -c:a mp2 -f mpeg"},
                       Case{"mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac"}}) {
    SCOPED_TRACE(c.ext);
    const fs::path clip = dir_ / (std::string("clip.") + c.ext);
    // The clip has to outlast the test: seen() is called eleven times a round at 300 ms each,
    // about 3.3 of the 6 seconds.
    const std::string cmd =
        std::string(
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
            "testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -t 6 ") +
        c.codecs + " '" + clip.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Recorder ev;
    Window* w = MakeMain(ev, 400, 300);
    w->Show(ShowCommand::Normal);
    auto player = p().CreatePlayer(*w);
    ASSERT_TRUE(player->Open(clip.string()));
    EXPECT_TRUE(player->HasVideo());
    bool filled = false;
    auto seen = [&] {
      d().Pass(300);
      // Cleared before each look, so a true left from an earlier picture cannot pass for this one.
      filled = false;
      return d().VideoOnScreen(&filled, nullptr);
    };
    player->SetGeometry({150, 30, 150, 100});
    player->SetTopMost(true);
    player->Play();
    std::optional<Rect> r = seen();
    ASSERT_TRUE(r.has_value()) << "no picture in the window";
    EXPECT_EQ(r->w, 150);
    EXPECT_EQ(r->h, 100);
    // In the window the rectangle is relative to it, and its place on the screen is not fixed
    // here, so only size and containment are checked. The large rectangle below is in screen
    // coordinates and compared exactly.
    EXPECT_TRUE(inside(*r, w->FrameRect()));
    EXPECT_TRUE(filled);

    player->SetGeometry(big);
    EXPECT_EQ(seen(), big);
    EXPECT_TRUE(filled);
    player->SetFullScreen(true);
    EXPECT_EQ(seen(), (Rect{0, 0, screen.w, screen.h}));
    EXPECT_TRUE(filled);
    player->SetFullScreen(false);
    EXPECT_EQ(seen(), big);
    EXPECT_TRUE(filled);
    // Going back to a rectangle that fits must bring the picture back into the main window.
    player->SetGeometry({150, 30, 150, 100});
    r = seen();
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(inside(*r, w->FrameRect()));

    w->Show(ShowCommand::Hide);
    EXPECT_EQ(seen(), std::nullopt) << "the hidden window takes its picture along";
    w->Show(ShowCommand::Normal);
    EXPECT_TRUE(seen().has_value());

    player->SetFullScreen(true);
    EXPECT_EQ(seen(), (Rect{0, 0, screen.w, screen.h}));
    w->Show(ShowCommand::Hide);
    EXPECT_EQ(seen(), std::nullopt);
    w->Show(ShowCommand::Normal);
    // Hiding does not end full screen: once the window is shown again the picture fills the screen
    // as before.
    EXPECT_EQ(seen(), (Rect{0, 0, screen.w, screen.h}));
    if (c.ext == std::string("mpg")) {
      // Opened over the playing video without a Close, and still in full screen, so the open
      // itself has to take the picture away.
      ASSERT_TRUE(player->Open(Tone("wav")));
      EXPECT_FALSE(player->HasVideo());
      player->Play();
      EXPECT_EQ(seen(), std::nullopt) << "a tune shows no picture";
      player->Close();
    } else {
      // The player outlives its window here, and closing it afterwards must still work.
      w->Destroy();
      EXPECT_EQ(seen(), std::nullopt) << "the picture goes with its window";
      player->Close();
    }
    d().Reset();
  }
}

TEST_P(Media, BrokenOrMissingFilesGiveNothing) {
  Recorder ev;
  Window* w = MakeMain(ev);
  const fs::path broken = dir_ / "broken.mp3";
  {
    std::ofstream f(broken, std::ios::binary);
    // A fixed formula gives the same junk on each run (0x00, 0xEF, 0xDE and so on), so a failure
    // can be repeated.
    for (int i = 0; i < 4096; ++i) f.put(static_cast<char>((i * 7919) & 0xFF));
  }
  for (const std::string& path : {broken.string(), (dir_ / "missing.wav").string()}) {
    SCOPED_TRACE(path);
    auto player = p().CreatePlayer(*w);
    EXPECT_FALSE(player->Open(path));
    EXPECT_EQ(player->End(), 0u);
    // After a failed open both calls must do nothing: no position, no length and no crash.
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
  // Only the full path is registered, so the headless player has to resolve the relative name
  // against the working directory to find it.
  d().ProvideMedia(path, 1500);
  auto old = fs::current_path();
  fs::current_path(dir_);
  auto player = p().CreatePlayer(*w);
  bool opened = player->Open("tone.wav");
  // The working directory belongs to the whole process. It is put back before anything is checked,
  // and before TearDown removes the directory it pointed to.
  fs::current_path(old);
  EXPECT_TRUE(opened);
  EXPECT_GT(player->End(), 0u);
}

// One media file of each kind the program plays, about a second long; made with sox, lame and
// ffmpeg, the MIDI file written byte by byte.
std::string MakeMedia(const fs::path& dir, const std::string& ext) {
  // Each extension has one fixed name, so a second call for the same kind in a test writes the
  // same file again.
  const fs::path out = dir / ("one." + ext);
  std::string cmd;
  const std::string tone = "-f lavfi -i sine=frequency=660:sample_rate=22050:duration=0.9 ";
  const std::string picture = "-f lavfi -i testsrc=size=96x64:rate=25:duration=0.9 ";
  const std::string ff = "ffmpeg -nostdin -loglevel error -y ";
  if (ext == "wav") {
    cmd = "sox -q -n -r 22050 -c 1 -b 16 '" + out.string() + "' synth 0.9 sine 660";
  } else if (ext == "mp3") {
    // The shell reports the status of the last command in a pipe, so the check below sees a
    // failure of lame but not one of sox.
    cmd = "sox -q -n -r 22050 -c 1 -b 16 -t wav - synth 0.9 sine 660 | lame --quiet -b 64 - '" +
          out.string() + "'";
  } else if (ext == "wma" || ext == "asf") {
    cmd = ff + tone + "-c:a wmav2 -f asf '" + out.string() + "'";
  } else if (ext == "avi") {
    cmd = ff + picture + tone + "-c:v mjpeg -c:a pcm_s16le '" + out.string() + "'";
  } else if (ext == "mpg") {
    cmd = ff + picture + tone + "-c:v mpeg1video -c:a mp2 -f mpeg '" + out.string() + "'";
  } else if (ext == "wmv") {
    cmd = ff + picture + tone + "-c:v wmv2 -c:a wmav2 -f asf '" + out.string() + "'";
  } else if (ext == "mid") {
    // One track: middle C for one beat at 120 beats a minute, then its end.
    const unsigned char midi[] = {'M', 'T', 'h',  'd',  0,   0,   0,    6,    0,    0,   0,    1,
                                  0,   96,  'M',  'T',  'r', 'k', 0,    0,    0,    12,  0x00, 0x90,
                                  60,  100, 0x60, 0x80, 60,  64,  0x00, 0xFF, 0x2F, 0x00};
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. No tool runs for this kind, hence the early return.
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return out.string();
  }
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return out.string();
}

TEST_P(Media, EveryKindPlaysToItsEndAndTellsSoInOnePlayer) {
  Recorder ev;
  Window* w = MakeMain(ev, 300, 200);
  // One player serves all the kinds, so whatever one file leaves behind in it would show up in the
  // next.
  auto player = p().CreatePlayer(*w);
  int notices = 0;
  player->SetEndOfMedia([&] { ++notices; });
  for (const char* ext : {"mp3", "wav", "mid", "wma", "asf", "avi", "mpg", "wmv"}) {
    SCOPED_TRACE(ext);
    const std::string path = MakeMedia(dir_, ext);
    d().ProvideMedia(path, 900);
    // The counter runs on across files, so each round compares with its own starting value.
    const int before = notices;
    ASSERT_TRUE(player->Open(path));
    const std::uint32_t end = player->End();
    EXPECT_GT(end, 300u);
    // The bounds are wide because the real files differ in length and padding; they only rule out
    // a missing or absurd length.
    EXPECT_LT(end, 2500u);
    player->Play();
    EXPECT_TRUE(d().PumpUntil(
        [&] {
          // Time is moved from inside the condition, so the fake clock advances while the platform
          // is being pumped.
          d().Pass(20);
          return notices > before;
        },
        6000));
    EXPECT_EQ(notices, before + 1);
    EXPECT_EQ(player->Position(), end);
    d().Pass(200);
    EXPECT_EQ(notices, before + 1) << "one notice for one end";
  }
  player->Close();
  d().Reset();
}

TEST_P(Media, ANoticeForMediaReplacedIsDropped) {
  Recorder ev;
  Window* w = MakeMain(ev);
  auto player = p().CreatePlayer(*w);
  int notices = 0;
  player->SetEndOfMedia([&] { ++notices; });
  const std::string a = MakeMedia(dir_, "wav"), b = Tone("wav");
  d().ProvideMedia(a, 900);
  d().ProvideMedia(b, 1500);
  ASSERT_TRUE(player->Open(a));
  // Starts 50 ms before the end of a 900 ms file, so its end notice is about due when the other
  // file is opened.
  player->PlayFrom(850);
  d().PumpUntil([&] { return player->Position() >= 880 || notices > 0; }, 3000);
  ASSERT_TRUE(player->Open(b));  // before the first notice could be seen, or right after it
  // Taken after the open, so a notice that came in time is counted here and only a late one for
  // the first file can raise the number.
  const int seen = notices;
  player->Play();
  // 300 ms is far less than the second file's 1500, so it cannot end by itself and add a notice of
  // its own.
  d().Pass(300);
  EXPECT_EQ(notices, seen);
  EXPECT_GT(player->Position(), 0u);
  d().Reset();
}

TEST_P(Media, BadFilesOpenToNothingAtOnce) {
  Recorder ev;
  Window* w = MakeMain(ev);
  auto player = p().CreatePlayer(*w);
  int notices = 0;
  player->SetEndOfMedia([&] { ++notices; });
  const std::string good = MakeMedia(dir_, "mp3");
  std::vector<std::string> bad;
  {
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first 200 bytes keep the beginning of a real mp3 but almost none of its sound.
    std::ofstream(dir_ / "cut.mp3", std::ios::binary) << bytes.substr(0, 200);
  }
  bad.push_back((dir_ / "cut.mp3").string());
  std::ofstream(dir_ / "empty.wav").close();
  bad.push_back((dir_ / "empty.wav").string());
  std::ofstream(dir_ / "text.avi") << "not a video at all\n";
  bad.push_back((dir_ / "text.avi").string());
  std::ofstream(dir_ / "text.mp3") << "not a tune at all\n";
  bad.push_back((dir_ / "text.mp3").string());
  {
    // A wave header that announces no samples.
    std::ofstream out(dir_ / "silent.wav", std::ios::binary);
    const unsigned char header[44] = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                      'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                      1,   0,   0x22, 0x56, 0,   0,   0x44, 0xAC, 0,   0,   2,
                                      0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  bad.push_back((dir_ / "silent.wav").string());
  // A directory with a media extension: the name exists, but there is no file to read.
  fs::create_directories(dir_ / "folder.mp3");
  bad.push_back((dir_ / "folder.mp3").string());
  // The count makes the whole path 599 characters long. With a directory of 20, 574 letters plus
  // the slash and the extension add up to it. A single name that long is beyond what common file
  // systems allow, so it cannot exist.
  bad.push_back((dir_ / std::string(599 - dir_.string().size() - 5, 'n')).string() + ".mp3");
  for (const std::string& path : bad) {
    // Shows only the last 40 characters, which keeps the very long path readable in a failure
    // message.
    SCOPED_TRACE(path.substr(path.size() > 40 ? path.size() - 40 : 0));
    const auto start = std::chrono::steady_clock::now();
    const bool opened = player->Open(path);
    player->Play();
    d().Pass(200);
    // Covers open, play and the 200 ms pass, so a player that blocks on a bad file fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    if (opened) {
      // A file cut short may still open; it then ends at once.
      d().PumpUntil(
          [&] {
            d().Pass(20);
            return notices > 0 || player->End() == 0;
          },
          3000);
      // Holds both for media that played to its end and for media that turned out to have no
      // length, where both are 0.
      EXPECT_EQ(player->Position(), player->End());
    } else {
      EXPECT_EQ(player->End(), 0u);
      EXPECT_EQ(player->Position(), 0u);
    }
    // The wait above asks for more than 0 notices, so one left over from this file would end the
    // next wait at once.
    notices = 0;
  }
  d().Reset();
}

// Builds an uncompressed 24-bit bitmap in memory whose colours tell the position, so that a
// flipped or mirrored result shows. Used whole, and as the base for the damaged ones.
std::vector<std::uint8_t> BitmapBytes(int w, int h, bool topDown) {
  // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored as 16.
  const int row = (w * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> b(54 + static_cast<std::size_t>(row) * h, 0);
  auto put = [&](std::size_t at, std::uint32_t v) {
    // Writes the number low byte first, as the format demands, whatever the byte order of the
    // machine.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<std::uint32_t>(b.size()));
  put(10, 54);
  put(14, 40);
  put(18, static_cast<std::uint32_t>(w));
  // A negative height is how a bitmap says that its top row comes first.
  put(22, static_cast<std::uint32_t>(topDown ? -h : h));
  b[26] = 1;
  b[28] = 24;
  for (int fileRow = 0; fileRow < h; ++fileRow) {
    // Turns the row in the file into the row in the picture. Bottom-up with 3 rows, file row 0 is
    // picture row 2.
    const int y = topDown ? fileRow : h - 1 - fileRow;
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &b[54 + static_cast<std::size_t>(fileRow) * row + x * 3];
      // Column 4 gives 160, which is 0xA0, and row 2 gives 120, which is 0x78, the values the
      // decoding test looks for. Beyond column 6 or row 4 the byte wraps, which does not matter
      // where only the size counts.
      p[0] = static_cast<std::uint8_t>(x * 40);  // blue grows to the right
      p[2] = static_cast<std::uint8_t>(y * 60);  // red grows downwards
    }
  }
  return b;
}

TEST_P(Media, PicturesDecodeUprightAndDamagedOnesDoNot) {
  for (bool topDown : {false, true}) {
    auto img = p().DecodeImage(BitmapBytes(5, 3, topDown));
    ASSERT_TRUE(img) << topDown;
    EXPECT_EQ(img->width, 5);
    EXPECT_EQ(img->height, 3);
    // Pixels come out as alpha, red, green, blue from the high byte down. The file has no alpha,
    // so the decoder has to fill in 0xFF.
    EXPECT_EQ(img->pixels[0], 0xFF000000u);
    EXPECT_EQ(img->pixels[4], 0xFF0000A0u);      // top right: blue
    EXPECT_EQ(img->pixels[2 * 5], 0xFF780000u);  // bottom left: red
  }
  auto huge = BitmapBytes(2, 2, false);
  // Rewrites width and height to 30000 each while the data still covers 2 by 2. Decoded at four
  // bytes a pixel that would take 3.6 GB, so it has to be refused.
  for (int i = 0; i < 4; ++i)
    huge[18 + i] = huge[22 + i] = static_cast<std::uint8_t>(30000 >> (8 * i));
  EXPECT_FALSE(p().DecodeImage(huge));
  auto cut = BitmapBytes(40, 40, false);
  // The header stays whole and still announces 40 rows, but about half of them are gone.
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(p().DecodeImage(cut));
  EXPECT_FALSE(p().DecodeImage({}));
  // Starts with the right two letters but ends long before a header would, so checking the letters
  // alone is not enough.
  const std::uint8_t junk[] = {'B', 'M', 1, 2, 3};
  EXPECT_FALSE(p().DecodeImage(junk));

  if (GetParam() != "qt") return;
  // The pictures people keep beside their music, whole and damaged.
  for (const char* ext : {"jpg", "png"}) {
    SCOPED_TRACE(ext);
    const fs::path file = dir_ / (std::string("c.") + ext);
    const std::string cmd = "convert -size 12x8 gradient:red-blue '" + file.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    auto img = p().DecodeImage(bytes);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 12);
    EXPECT_EQ(img->height, 8);
    // The limit is 0xC0 and not full red because jpg does not keep colours exactly.
    EXPECT_GT((img->pixels.front() >> 16) & 0xFF, 0xC0u);  // red at the top
    EXPECT_GT(img->pixels.back() & 0xFF, 0xC0u);           // blue at the bottom
    // Size and format can still be read from the first two thirds, so a decoder that returns half
    // a picture fails here.
    bytes.resize(bytes.size() * 2 / 3);
    EXPECT_FALSE(p().DecodeImage(bytes));
  }
}

// Runs each test above once per platform; PlatformName supplies the suffix that tells the runs
// apart.
INSTANTIATE_TEST_SUITE_P(Platforms, Media, ::testing::Values("headless", "qt"), PlatformName);

}  // namespace
}  // namespace vantro::platform::test
