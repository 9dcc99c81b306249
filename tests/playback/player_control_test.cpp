#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/tags.h"
#include "core/status_line.h"
#include "tests/playback/player_fixture.h"

namespace vantro {
namespace {

using testing::PlayerTest;
using testing::Tune;
using testing::TuneSpec;

class PlayerControlTest : public PlayerTest {
 protected:
  // A catalogue of n tunes t0..t(n-1).mp3 in the scratch folder, each known to the player.
  std::vector<std::string> Catalogue(int n, std::uint32_t ms = 4000) {
    std::vector<std::string> paths;
    std::vector<TuneSpec> tunes;
    for (int i = 0; i < n; ++i) {
      paths.push_back(Media("t" + std::to_string(i) + ".mp3", ms));
      tunes.push_back(Tune(paths.back(), 64));
    }
    UseCatalogue(tunes);
    return paths;
  }
};

TEST_F(PlayerControlTest, AnEmptyQueueKeepsTheRequestAndTheFirstPostedTunePlays) {
  Catalogue(2);
  State().PlayRequest = kPlayWanted;
  PlayNext();
  EXPECT_EQ(State().PlayRequest, kPlayWanted);
  EXPECT_TRUE(platform_.Players().empty());
  Queue(PathIn("t1.mp3"));
  PlayNext();
  EXPECT_EQ(State().PlayRequest, kPlayNone);
  EXPECT_EQ(Now(), PathIn("t1.mp3"));
  EXPECT_EQ(State().QueueCount, 0u);
}

// Without a sound device the tunes still play, by the clock; the status line says so at each
// start and a message says it once, not at every tune.
TEST_F(PlayerControlTest, NoSoundOutputIsSaidOnTheStatusLineAndOnceInAMessage) {
  const std::string a = Media("a.mp3", 4000), b = Media("b.mp3", 4000);
  Queue(a);
  Queue(b);
  platform_.SetSoundOutput(false);
  State().PlayRequest = kPlayWanted;
  PlayNext();
  platform_.Pump();
  EXPECT_EQ(Now(), a);
  EXPECT_EQ(StatusText(), "No sound output: the tune plays in silence");
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_NE(platform_.MessageBoxes()[0].text.find("No sound output"), std::string::npos);
  SetStatusMessage("Vantro Playing");
  PlayNext();
  platform_.Pump();
  EXPECT_EQ(Now(), b);
  EXPECT_EQ(StatusText(), "No sound output: the tune plays in silence");
  EXPECT_EQ(platform_.MessageBoxes().size(), 1u);
}

TEST_F(PlayerControlTest, ASoundDeviceGetsNoWord) {
  Queue(Media("a.mp3", 4000));
  State().PlayRequest = kPlayWanted;
  PlayNext();
  platform_.Pump();
  EXPECT_NE(StatusText(), "No sound output: the tune plays in silence");
  EXPECT_TRUE(platform_.MessageBoxes().empty());
}

TEST_F(PlayerControlTest, BusyCatalogueDefersTheStart) {
  Catalogue(1);
  Queue(PathIn("t0.mp3"));
  State().BusyFlag = 1;
  PlayNext();
  EXPECT_EQ(State().PlayRequest, kPlayWaitsForBusy);
  EXPECT_EQ(State().QueueCount, 1u);
  State().BusyFlag = 0;
  PlayNext();
  EXPECT_EQ(State().PlayRequest, kPlayNone);
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(PlayerControlTest, BackWithAnEmptyQueueDoesNothing) {
  for (std::uint32_t mode : {kModeDataBase, kModePlaylist}) {
    State().SourceMode = mode;
    State().BackHistory = {5, 4, 3};
    State().CurrentRecord = 7;
    Back();
    EXPECT_EQ(State().BackRequest, 0u);
    EXPECT_EQ(State().BackHistory[0], 5u);
    EXPECT_EQ(State().CurrentRecord, 7u);
    EXPECT_TRUE(platform_.Players().empty());
  }
}

TEST_F(PlayerControlTest, DataBaseBackTwiceAfterThreeTunesPlaysTheSecondThenTheFirst) {
  const auto paths = Catalogue(5);
  for (int i = 0; i < 5; ++i) Queue(paths[i]);
  EXPECT_EQ(State().CurrentRecord, 1u);  // as the window's creation leaves it
  PlayNext();
  // The first tune pushes record 1, the blank record.
  EXPECT_EQ(State().BackHistory[0], 1u);
  EXPECT_EQ(State().CurrentRecord, 2u);
  PlayNext();
  PlayNext();
  EXPECT_EQ(Now(), paths[2]);
  EXPECT_EQ(State().CurrentRecord, 4u);
  EXPECT_EQ(State().QueueCount, 2u);

  Back();
  EXPECT_EQ(Now(), paths[1]);
  EXPECT_EQ(State().CurrentRecord, 3u);
  Back();
  EXPECT_EQ(Now(), paths[0]);
  EXPECT_EQ(State().CurrentRecord, 2u);
  EXPECT_EQ(State().QueueCount, 2u);
  EXPECT_EQ(window_->ListRowCount(ids::kQueueList), 2);
  EXPECT_EQ(Cell(0), paths[3]);
  EXPECT_EQ(State().BackRequest, 0u);
  // Only record 1 is left; Back plays it from the catalogue (its path is empty: nothing plays).
  EXPECT_EQ(State().BackHistory[0], 1u);
  EXPECT_EQ(State().BackHistory[1], 0u);
}

TEST_F(PlayerControlTest, DataBaseBackWithAnEmptyHistoryActsLikeSkip) {
  const auto paths = Catalogue(3);
  for (const auto& p : paths) Queue(p);
  State().CurrentRecord = 0;
  Back();
  EXPECT_EQ(Now(), paths[0]);
  EXPECT_EQ(State().QueueCount, 2u);
  EXPECT_EQ(State().BackHistory[0], 0u);
}

TEST_F(PlayerControlTest, TheHistoryKeepsTenNewestFirst) {
  const auto paths = Catalogue(14);
  for (const auto& p : paths) Queue(p);
  for (int i = 0; i < 13; ++i) PlayNext();
  // Records 1..13 were current before each start; the newest ten remain.
  for (std::uint32_t i = 0; i < kBackHistorySize; ++i) EXPECT_EQ(State().BackHistory[i], 13 - i);
}

TEST_F(PlayerControlTest, PlaylistBackReplaysTheLastTuneAndKeepsTheFirstRow) {
  State().SourceMode = kModePlaylist;
  const std::string a = Media("a.mp3", 3000), b = Media("b.mp3", 3000);
  Queue(a);
  Queue(b);
  PlayNext();
  EXPECT_EQ(std::string(State().LastPath.data()), a);
  Back();
  EXPECT_EQ(Now(), a);
  EXPECT_EQ(Cell(0), b);
  EXPECT_EQ(State().QueueCount, 1u);
  EXPECT_EQ(Player().path, a);
  EXPECT_EQ(State().CurrentRating, 0u);
  EXPECT_EQ(State().StartPoint, 0u);
}

TEST_F(PlayerControlTest, TheLookupTriesAgainWithoutTheLastTenCharactersOfALongPath) {
  UseCatalogue(
      {Tune("/music/long/name-of-tune.mp3", 64), Tune("/a/b/c.mp3", 64), Tune("/x/ab.mp3", 64)});
  struct Case {
    const char* path;
    std::uint32_t record;
  };
  const Case cases[] = {
      {"/music/long/name-of-tune.mp3", 2},
      {"/music/long/name-of-XXXXXXXXXX", 2},  // 30 characters: found by its first 20
      {"/a/b/c.mp3", 3},
      {"c.mp3", 3},                  // a part of a path counts, as in the store's search
      {"/a/b/c.mp3.0123456789", 0},  // 21: "/a/b/c.mp3." is in no path
      {"/x/ab.mp3ZZZZZZ", 0},        // 15 characters: not shortened
      {"/x/ab.mp3ZZZZZZZ", 4},       // 16: shortened to "/x/ab."
      {"/nowhere/at/all.mp3", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LookUpTune(c.path, nullptr), c.record) << c.path;
}

TEST_F(PlayerControlTest, TheCopyOfThePathsFollowsChangesToTheCatalogue) {
  // Another program's catalogue, put in place of this one at the end.
  ASSERT_TRUE(testing::WriteCatalogue(PathIn("other.tdx"), {Tune("/m/other.mp3", 64)}));
  const std::string cat = UseCatalogue({Tune("/m/one.mp3", 64), Tune("/m/two.mp3", 64)});
  EXPECT_EQ(LookUpTune("/m/two.mp3", nullptr), 3u);
  EXPECT_TRUE(TunePaths().Current(cat.c_str()));
  // A path rewritten, a record deleted, a record added: each is seen at the next lookup.
  ASSERT_EQ(OpenStore(cat.c_str(), 1), kStoreToken);
  WriteText(kStoreToken, 3, FieldPath, "/m/renamed.mp3");
  CloseStore(kStoreToken);
  EXPECT_FALSE(TunePaths().Current(cat.c_str()));
  EXPECT_EQ(LookUpTune("/m/two.mp3", nullptr), 0u);
  EXPECT_EQ(LookUpTune("/m/renamed.mp3", nullptr), 3u);

  ASSERT_EQ(OpenStore(cat.c_str(), 1), kStoreToken);
  DeleteRecord(kStoreToken, 2);
  const std::uint32_t added = AllocateRecord(kStoreToken);
  WriteText(kStoreToken, added, FieldPath, "/m/three.mp3");
  CloseStore(kStoreToken);
  EXPECT_EQ(LookUpTune("/m/one.mp3", nullptr), 0u);
  EXPECT_EQ(LookUpTune("/m/three.mp3", nullptr), added);

  // Scores written by the stages change no path: the copy stays true.
  EXPECT_TRUE(TunePaths().Current(cat.c_str()));
  ASSERT_EQ(OpenStore(cat.c_str(), 1), kStoreToken);
  WriteNumber(kStoreToken, 3, FieldPlayCount, 77);
  CloseStore(kStoreToken);
  EXPECT_TRUE(TunePaths().Current(cat.c_str()));

  // Another catalogue file in its place (as another program would put it there) is read again.
  std::filesystem::rename(PathIn("other.tdx"), cat);
  EXPECT_FALSE(TunePaths().Current(cat.c_str()));
  EXPECT_EQ(LookUpTune("/m/other.mp3", nullptr), 2u);
}

TEST_F(PlayerControlTest, TheCopyAnswersAsTheStoresOwnSearch) {
  std::vector<TuneSpec> tunes;
  for (int i = 0; i < 300; ++i) {
    tunes.push_back(Tune("/home/u/Music/Artist " + std::to_string(i % 17) + "/Album " +
                             std::to_string(i % 5) + "/" + std::to_string(i) + " Song.mp3",
                         64));
  }
  tunes[40].status = StatusDeleted;
  tunes.push_back(Tune("/home/u/Music/Artist 3/Album 3/3 Song.mp3", 64));  // twice: the higher
  const std::string cat = UseCatalogue(tunes);
  const std::vector<std::string> queries = {"/home/u/Music/Artist 3/Album 3/3 Song.mp3",
                                            "/home/u/Music/Artist 6/Album 0/40 Song.mp3",
                                            "Album 4/",
                                            "/9 Song.mp3",
                                            "Song.mp3",
                                            "/home/u/Music/Artist 99/",
                                            "song.mp3",
                                            "x",
                                            "/home/u/Music/Artist 16/Album 1/016 Song.mp3",
                                            "7 Song"};
  for (const std::string& q : queries) {
    ASSERT_EQ(OpenStore(cat.c_str(), 0), kStoreToken);
    const std::uint32_t store = FindInField(kStoreToken, FieldPath, q);
    CloseStore(kStoreToken);
    std::uint32_t expected = store;
    if (expected == 0 && q.size() > 15) {
      ASSERT_EQ(OpenStore(cat.c_str(), 0), kStoreToken);
      expected = FindInField(kStoreToken, FieldPath, q.substr(0, q.size() - 10));
      CloseStore(kStoreToken);
    }
    EXPECT_EQ(LookUpTune(q, nullptr), expected) << q;
  }
}

TEST_F(PlayerControlTest, EndPointsDecideTheEndPosition) {
  const auto paths = Catalogue(2, 9000);
  SetNumber(2, FieldEnd, 500);
  SetNumber(2, FieldStart, 200);
  Queue(paths[0]);
  Queue(paths[1]);
  PlayNext();
  EXPECT_EQ(State().EndPosition, 500u);
  EXPECT_EQ(State().StartPoint, 200u);
  EXPECT_EQ(Player().log.back(), "PlayFrom 200");
  EXPECT_EQ(window_->GetText(5318), "200");
  PlayNext();
  EXPECT_EQ(State().EndPosition, 9000u);  // the length the player tells
  EXPECT_EQ(State().StartPoint, 0u);
  EXPECT_EQ(Player().log.back(), "Play");
}

// The entry carries its record: while the slot still holds the entry's path, the start takes the
// entry's texts and reads only the record's numbers; a slot that holds another tune now (a
// compaction, another writer) or none sends the start to the path lookup.
TEST_F(PlayerControlTest, TheEntrysRecordServesWhileItsSlotStillHoldsItsPath) {
  struct Case {
    const char* label;
    std::uint32_t slot;  // the entry's record
    bool inCatalogue;    // the entry's path is one of the catalogue's
    const char* shown;
    std::uint32_t record;  // CurrentRecord after the start
  };
  const Case cases[] = {
      {"slot holds it", 3, true, "From the entry", 3},
      {"slot moved", 2, true, "Record 1", 3},
      {"no slot", 0, true, "Record 1", 3},
      {"not in the catalogue", 3, false, "elsewhere.mp3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<TuneSpec> tunes;
    for (int i = 0; i < 2; ++i) {
      tunes.push_back(Tune(Media("t" + std::to_string(i) + ".mp3", 4000), ValueFromRating(6)));
      tunes.back().name = "Record " + std::to_string(i);
    }
    UseCatalogue(tunes);
    const std::string path = c.inCatalogue ? PathIn("t1.mp3") : Media("elsewhere.mp3", 4000);
    DetailTexts texts;
    for (std::string& t : texts) t = kNoData;
    texts[kDetailName] = "From the entry";
    vantro::Queue().Append(MakeQueueEntry(c.slot, path, texts));
    PlayNext();
    EXPECT_EQ(Now(), path);
    EXPECT_EQ(window_->GetText(ids::kNowPlayingName), c.shown);
    EXPECT_EQ(State().CurrentRecord, c.record);
    EXPECT_EQ(State().CurrentRating, c.record != 0 ? 6u : 0u);
    EXPECT_TRUE(vantro::Queue().Empty());
  }
}

// A start sends a cycle under way back to its build, but a tune already picked goes on.
TEST_F(PlayerControlTest, AStartKeepsAPickedTuneOnItsWayToTheQueue) {
  const auto paths = Catalogue(2);
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {kNextNone, kNextNone},     {kNextBuild, kNextBuild}, {kNextSelect, kNextBuild},
      {kNextGather, kNextGather}, {kNextPost, kNextPost},
  };
  for (const auto& [before, after] : cases) {
    Queue(paths[0]);
    State().NextStage = before;
    PlayNext();
    EXPECT_EQ(State().NextStage, after) << before;
  }
}

TEST_F(PlayerControlTest, DetailsGoToTheWindowAndTheRatingToTheIcons) {
  std::vector<TuneSpec> tunes = {Tune(Media("song.mp3", 3000), 0)};
  tunes[0].name = "The Name";
  tunes[0].artist = "The Artist";
  tunes[0].album = "The Album";
  tunes[0].values[0] = ValueFromRating(7);
  UseCatalogue(tunes);
  Queue(PathIn("song.mp3"));
  PlayNext();
  EXPECT_EQ(window_->GetText(ids::kNowPlayingName), "The Name");
  EXPECT_EQ(window_->GetText(5342), "The Name");
  EXPECT_EQ(window_->GetText(5340), "The Artist");
  EXPECT_EQ(window_->GetText(5341), "The Album");
  EXPECT_EQ(window_->GetText(5313), PathIn("song.mp3"));
  // The record holds none of these: never another tune's.
  for (platform::ControlId id : {5350u, 5351u, 5314u, 5315u})
    EXPECT_EQ(window_->GetText(id), "No Data");
  EXPECT_EQ(State().CurrentRating, 7u);
  EXPECT_EQ(State().MediaKind, kMediaMp3);
  const auto& inv = window_->Invalidated();
  EXPECT_NE(std::find(inv.begin(), inv.end(), RatingRegion()), inv.end());
  EXPECT_NE(std::find(inv.begin(), inv.end(), CoverRegion()), inv.end());
}

TEST_F(PlayerControlTest, AFileThatCannotBeReadShowsItsNameAndNoDataWithoutWaiting) {
  struct Case {
    const char* name;
    std::uint32_t mode;
  };
  for (const Case c : {Case{"gone.mp3", kModePlaylist}, Case{"here.mp3", kModePlaylist},
                       Case{"gone.mp3", kModeDataBase}, Case{"sub.mp3", kModeDirectory}}) {
    SCOPED_TRACE(c.name);
    State().SourceMode = c.mode;
    UseCatalogue({});
    if (std::string(c.name) == "here.mp3") Touch(c.name);
    if (std::string(c.name) == "sub.mp3") std::filesystem::create_directories(dir_ / c.name);
    Queue(PathIn(c.name));
    const auto start = std::chrono::steady_clock::now();
    PlayNext();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(window_->GetText(ids::kNowPlayingName), c.name);
    EXPECT_EQ(window_->GetText(5340), "No Data");
    EXPECT_EQ(State().PlayRequest, kPlayNone);
    EXPECT_EQ(State().EndPosition, 0u);  // nothing opened: the next tick moves on
    EXPECT_EQ(State().CurrentRecord, c.mode == kModeDataBase ? 0u : State().CurrentRecord);
  }
}

TEST_F(PlayerControlTest, VideoFullScreenTrayAndRestart) {
  struct Case {
    bool fullMovie;
    bool inTray;
    bool fullScreen;
  };
  for (const Case c :
       {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(::testing::Message() << c.fullMovie << c.inTray);
    const std::string clip = Media("clip.avi", 5000, true);
    UseCatalogue({Tune(clip, 64)});
    SetNumber(2, FieldStart, 1500);
    State().FullMovie = c.fullMovie;
    State().InTray = c.inTray;
    Queue(clip);
    PlayNext();
    EXPECT_EQ(Player().fullScreen, c.fullScreen);
    EXPECT_TRUE(Player().topMost);
    EXPECT_EQ(Player().position, 0u) << "a video ignores its start point";
    EXPECT_EQ(Player().geometry, (platform::Rect{512, 30, 512, 384}));
    EXPECT_EQ(State().CoverShown, 1u);
    Player().fullScreen = false;
    Restart();
    EXPECT_EQ(Player().position, 1500u);
    EXPECT_EQ(Player().fullScreen, c.fullScreen);
  }
}

TEST_F(PlayerControlTest, ToggleFullScreenFlipsFullMovieWithOrWithoutATune) {
  State().FullMovie = 0;
  ToggleFullScreen();
  EXPECT_EQ(State().FullMovie, 1u);
  ToggleFullScreen();
  EXPECT_EQ(State().FullMovie, 0u);
  State().SourceMode = kModePlaylist;
  Queue(Media("v.wmv", 3000, true));
  PlayNext();
  ToggleFullScreen();
  EXPECT_TRUE(Player().fullScreen);
  ToggleFullScreen();
  EXPECT_FALSE(Player().fullScreen);
  EXPECT_EQ(Player().geometry, (platform::Rect{512, 30, 512, 384}));
}

// A file admitted only by "All" plays as audio, unless its media carries pictures: then it is a
// video, full screen with "Full Movie" on, again after Restart.
TEST_F(PlayerControlTest, AnyOtherFilePlaysAsAudioOrAsTheVideoItHolds) {
  struct Case {
    const char* name;
    bool pictures;
  };
  for (const Case c : {Case{"tune.ogg", false}, Case{"clip.mp4", true}}) {
    SCOPED_TRACE(c.name);
    State().SourceMode = kModePlaylist;
    State().AllTypes = 1;
    State().FullMovie = 1;
    State().InTray = 0;
    State().CoverShown = 0;
    window_->ShowControl(ids::kDiscButton, true);
    Queue(Media(c.name, 3000, c.pictures));
    PlayNext();
    EXPECT_EQ(State().MediaKind, kMediaOther);
    EXPECT_FALSE(window_->IsControlVisible(ids::kDiscButton));
    EXPECT_EQ(Player().topMost, c.pictures);
    EXPECT_EQ(Player().fullScreen, c.pictures);
    // Audio: the loader may look for a picture; a video gets none.
    EXPECT_EQ(State().CoverShown, c.pictures ? 1u : 0u);
    Player().fullScreen = false;
    Restart();
    EXPECT_EQ(Player().fullScreen, c.pictures);
  }
}

TEST_F(PlayerControlTest, RestartUsesThePlayingTunesStartPointAfterOthersWereGathered) {
  const auto paths = Catalogue(3);
  SetNumber(2, FieldStart, 700);
  SetNumber(3, FieldStart, 1900);
  Queue(paths[0]);
  Queue(paths[1]);
  PlayNext();
  // The gathering stage loads another record's details meanwhile.
  ASSERT_EQ(OpenStore(State().SourcePath.data(), 0), kStoreToken);
  LoadRecordDetails(kStoreToken, 3);
  CloseStore(kStoreToken);
  platform_.AdvancePlayback(1000);
  Restart();
  EXPECT_EQ(Player().position, 700u);
}

TEST_F(PlayerControlTest, SeekPercentPlaysFromItsShareOfTheEnd) {
  State().SourceMode = kModePlaylist;
  Queue(Media("a.wav", 10000));
  PlayNext();
  for (auto [p, at] :
       {std::pair{0, 0u}, {50, 5000u}, {99, 9900u}, {100, 10000u}, {250, 10000u}, {-5, 0u}}) {
    SeekPercent(p);
    EXPECT_EQ(Player().position, at) << p;
  }
}

// A paused tune stays where it is, however many ticks pass, and goes on from there; the watch
// takes the still position for neither an end nor a stall, and a Skip still moves on.
TEST_F(PlayerControlTest, PauseHoldsTheTuneThroughTheTicksAndResumesWhereItStood) {
  State().SourceMode = kModePlaylist;
  Queue(Media("a.wav", 20000));
  Queue(Media("b.wav", 20000));
  State().Playing = 1;
  PlayNext();
  platform_.AdvancePlayback(3000);
  PauseTune();
  ASSERT_EQ(State().Paused, 1u);
  EXPECT_TRUE(Player().paused);
  // The tick's watch, without the stages the tick would start beside it.
  auto tick = [this] {
    platform_.AdvancePlayback(1000);
    WatchTune(*window_, CurrentPlayCycleHooks());
    platform_.Pump();
  };
  for (std::uint32_t i = 0; i < 2 * kStallLimit; ++i) tick();
  EXPECT_EQ(Now(), PathIn("a.wav"));
  EXPECT_EQ(PlayerPosition(), 3000u);
  EXPECT_EQ(State().StallTicks, 0u);

  TogglePause();
  EXPECT_EQ(State().Paused, 0u);
  platform_.AdvancePlayback(500);
  EXPECT_EQ(PlayerPosition(), 3500u);

  // Skip while paused starts the next tune, which plays.
  PauseTune();
  Skip();
  tick();
  EXPECT_EQ(Now(), PathIn("b.wav"));
  EXPECT_EQ(State().Paused, 0u);
  EXPECT_TRUE(Player().playing);
}

TEST_F(PlayerControlTest, SeekToStaysPausedAndRefusesMediaThatCannotSeek) {
  State().SourceMode = kModePlaylist;
  Queue(Media("a.wav", 10000));
  const std::string midi = Touch("m.mid");
  platform_.SetMedia(midi, {10000, false, false});
  Queue(midi);
  PlayNext();
  EXPECT_TRUE(TuneSeekable());
  EXPECT_TRUE(SeekTo(4000));
  EXPECT_EQ(PlayerPosition(), 4000u);
  PauseTune();
  EXPECT_TRUE(SeekTo(12000));  // held to the end
  EXPECT_EQ(PlayerPosition(), 10000u);
  EXPECT_TRUE(SeekTo(2000));
  EXPECT_TRUE(Player().paused);
  EXPECT_EQ(State().Paused, 1u);
  platform_.AdvancePlayback(1000);
  EXPECT_EQ(PlayerPosition(), 2000u);

  PlayNext();
  EXPECT_FALSE(TuneSeekable());
  EXPECT_FALSE(SeekTo(3000));
  EXPECT_EQ(PlayerPosition(), 0u);
}

// Audio after audio: the player is told the next prepared tune and joins it without opening it;
// the tune start then does the rest (window, queue, history) when the joined tune really plays.
TEST_F(PlayerControlTest, TheNextAudioTuneIsJoinedWithoutAGapAndTakenWhenItPlays) {
  const auto paths = Catalogue(4, 2000);
  SetNumber(4, FieldStart, 500);  // t2 (slot 4) starts at a point of its own
  State().Playing = 1;
  SetGapless(true);
  for (const auto& p : paths) Queue(p);
  PlayNext();
  const std::uint32_t first = State().CurrentRecord;
  EXPECT_EQ(Player().next, paths[1]);
  platform_.AdvancePlayback(2100);
  EXPECT_EQ(Player().joined, 1);
  platform_.Pump();
  EXPECT_EQ(Now(), paths[1]);
  EXPECT_EQ(State().QueueCount, 2u);
  EXPECT_EQ(State().BackHistory[0], first);
  EXPECT_EQ(State().EndPosition, 2000u);
  EXPECT_EQ(PlayerPosition(), 100u);
  EXPECT_EQ(window_->GetText(5313), paths[1]);
  // t2 has a start point: joined all the same, it goes there once it is heard.
  EXPECT_EQ(Player().next, paths[2]);
  platform_.AdvancePlayback(2000);
  platform_.Pump();
  EXPECT_EQ(Player().joined, 2);
  EXPECT_EQ(Now(), paths[2]);
  EXPECT_EQ(PlayerPosition(), 500u);
  EXPECT_EQ(Player().log.back(), "PlayFrom 500");
  int opens = 0;
  for (const auto& line : Player().log) opens += line.rfind("Open ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(opens, 1);
  // Paused, or the queue changed: what is joined follows.
  EXPECT_EQ(Player().next, paths[3]);
  PauseTune();
  PreloadNext();
  EXPECT_TRUE(Player().next.empty());
}

// A joined tune whose start has to wait for the catalogue is still the queue's first entry: an
// offer made before its start is taken must not make it follow itself.
TEST_F(PlayerControlTest, AJoinedTuneWaitingForTheCatalogueIsNotOfferedAgain) {
  const auto paths = Catalogue(3, 2000);
  State().Playing = 1;
  SetGapless(true);
  for (const auto& p : paths) Queue(p);
  PlayNext();
  ASSERT_EQ(Player().next, paths[1]);
  ASSERT_TRUE(ClaimFlag(State().BusyFlag));  // a stage holds the catalogue as t1 is heard
  platform_.AdvancePlayback(2100);
  platform_.Pump();
  EXPECT_EQ(State().PlayRequest, kPlayWaitsForBusy);
  EXPECT_EQ(Now(), paths[0]);
  ReleaseFlag(State().BusyFlag);
  PreloadNext();
  EXPECT_TRUE(Player().next.empty());
  PlayNext();  // the driver, once the catalogue is free
  EXPECT_EQ(Now(), paths[1]);
  EXPECT_EQ(State().QueueCount, 1u);
  EXPECT_EQ(Player().next, paths[2]);
  platform_.AdvancePlayback(2000);
  platform_.Pump();
  EXPECT_EQ(Now(), paths[2]);
  EXPECT_EQ(Player().joined, 2);
  std::vector<std::string> joined;
  for (const auto& line : Player().log)
    if (line.rfind("Joined ", 0) == 0) joined.push_back(line.substr(7));
  EXPECT_EQ(joined, (std::vector<std::string>{paths[1], paths[2]}));
}

TEST_F(PlayerControlTest, TheVolumeReachesThePlayerAndPlayersMadeLater) {
  State().SourceMode = kModePlaylist;
  SetPlayerVolume(0.25);
  Queue(Media("a.wav", 10000));
  PlayNext();
  EXPECT_DOUBLE_EQ(Player().volume, 0.25);
  for (auto [asked, kept] : {std::pair{0.5, 0.5}, {-1.0, 0.0}, {3.0, 1.0}}) {
    SetPlayerVolume(asked);
    EXPECT_DOUBLE_EQ(Player().volume, kept) << asked;
    EXPECT_DOUBLE_EQ(PlayerVolume(), kept) << asked;
  }
  SetPlayerVolume(0.4);
  ClosePlayer();
  Queue(Media("b.wav", 10000));
  PlayNext();
  EXPECT_DOUBLE_EQ(Player().volume, 0.4);
}

}  // namespace
}  // namespace vantro
