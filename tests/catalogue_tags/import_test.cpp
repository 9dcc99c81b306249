/*
 * Checks how tunes get into a catalogue: from playlists, from folders and as single files.
 * ReadPlaylist and ScanDirectory hand entries to a sink, which is either the ListSink here, to see
 * the entries themselves, or an ImportRun, which adds them to the open store and counts the
 * outcome. A sink that answers false ends the reading. The tests share the application state and
 * one store under kStoreToken, so the fixture resets the one and makes and closes the other around
 * each test, and CataloguePaths reads back what was stored.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/import.h"
#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "catalogue/user_edits.h"
#include "store/store.h"
#include "store/store_file.h"
#include "tag_test_support.h"

namespace vantro {
namespace {

using namespace test;

// Collects candidates in place of a catalogue. It refuses an entry once room_ are held, so with
// room for 2 the third call returns false and the reader must stop.
class ListSink final : public CandidateSink {
 public:
  explicit ListSink(std::size_t room = 10000) : room_(room) {}
  bool AddCandidate(std::string_view entry) override {
    if (entries.size() == room_) return false;
    entries.emplace_back(entry);
    return true;
  }
  std::vector<std::string> entries;

 private:
  std::size_t room_;
};

// The paths of the live records after slot 1, in slot order.
std::vector<std::string> CataloguePaths() {
  std::vector<std::string> paths;
  // Slot 1 is the blank record, so FirstRecord giving 1 means that no tune is stored.
  std::uint32_t slot = FirstRecord(kStoreToken);
  if (slot == 1) return paths;
  for (;;) {
    paths.push_back(TextField(slot, FieldPath));
    const std::uint32_t next = NextLive(kStoreToken, slot);
    // NextLive stays on the last live slot, which is the only way out of this loop.
    if (next == slot) break;
    slot = next;
  }
  return paths;
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetToDefaults();
    // Making the catalogue also opens it under kStoreToken and leaves its path in
    // State().SourcePath, from which a later test reopens it.
    ASSERT_TRUE(MakeCatalogue(dir_ / "cat.tdx"));
  }
  void TearDown() override { CloseStore(kStoreToken); }
  TempDir dir_;
};

// One playlist read twice, into a list and into a catalogue. The two differ because a list takes
// only entries of the enabled media types, while an import adds them whatever their extension: the
// first case lists two of its three entries but adds three.
struct PlaylistCase {
  const char* label;
  std::string text;
  std::vector<std::string> listed;  // list mode, default type options
  std::size_t added;                // add mode
};

TEST_F(ImportTest, PlaylistForm) {
  // A carriage return ends a line and a line feed alone does not, so the LF case yields nothing.
  // In the case of long lines the first path has 605 characters and is dropped, and the second has
  // 1 + 594 + 4 = 599 and fits.
  const std::vector<PlaylistCase> cases = {
      {"CR LF with extended header and information lines",
       "#EXTM3U\r\n#EXTINF:120,A - One\r\n/m/one.mp3\r\n#EXTINF:99,B\r\n/m/two b.wav\r\n"
       "#EXTINF:1,C\r\n/m/three.txt\r\n",
       {"/m/one.mp3", "/m/two b.wav"},
       3},
      {"a path holding # is skipped", "/m/#1 Hits/a.mp3\r\n/m/b.mp3\r\n", {"/m/b.mp3"}, 1},
      {"LF only is one unended line", "/m/a.mp3\n/m/b.mp3\n", {}, 0},
      {"a last line without CR is not used", "/m/a.mp3\r/m/b.mp3", {"/m/a.mp3"}, 1},
      {"two characters are too few, three enough", "ab\r\nmp3\r\n", {"mp3"}, 1},
      {"entries are kept byte for byte", "  rel/x y.MP3 \r\n", {}, 1},
      {"lines too long for a path are skipped",
       "/" + std::string(600, 'x') + ".mp3\r\n/" + std::string(594, 'y') + ".mp3\r\n",
       {"/" + std::string(594, 'y') + ".mp3"},
       1},
      {"empty file", "", {}, 0},
  };
  for (const PlaylistCase& c : cases) {
    const std::string list = WriteFile(dir_ / "list.m3u", c.text);
    ListSink sink;
    EXPECT_TRUE(ReadPlaylist(list.c_str(), sink)) << c.label;
    EXPECT_EQ(sink.entries, c.listed) << c.label;

    // A new catalogue for each case, or the stored paths would include the tunes of the case
    // before.
    ASSERT_TRUE(MakeCatalogue(dir_ / "cat.tdx"));
    ImportRun run(kStoreToken);
    EXPECT_TRUE(ReadPlaylist(list.c_str(), run)) << c.label;
    EXPECT_EQ(run.counts().added, c.added) << c.label;
    EXPECT_EQ(CataloguePaths().size(), c.added) << c.label;
  }
}

// Names with line breaks: the writer leaves them out and says how many; what it wrote reads back
// as the same tunes. The reader never adds a folder, and a name of nothing counts as unreadable.
TEST_F(ImportTest, LineBreaksInNamesNeverMakeOtherLines) {
  const std::string d = dir_ / "d";
  std::filesystem::create_directories(d);
  const std::vector<std::string> files = {d + "/a.mp3", d + "/\rx.mp3", d + "/y\n.mp3",
                                          d + "/c\r\n.mp3", d + "/b.mp3"};
  for (const std::string& f : files) WriteFile(f, "");
  const std::string list = dir_ / "out.m3u";
  std::uint32_t leftOut = 0;
  ASSERT_TRUE(WritePlaylist(list, files, &leftOut));
  EXPECT_EQ(leftOut, 3u);
  ImportRun run(kStoreToken);
  EXPECT_TRUE(ReadPlaylist(list.c_str(), run));
  EXPECT_EQ(CataloguePaths(), (std::vector<std::string>{d + "/a.mp3", d + "/b.mp3"}));

  // A missing file and a folder are treated differently: the missing file is still stored and
  // counted as both added and unreadable, while a folder leaves no trace in either count.
  struct Case {
    const char* label;
    std::string line;
    std::size_t added, unreadable;
  };
  const Case cases[] = {
      {"the folder itself", d, 0, 0},
      {"the folder with its slash", d + "/", 0, 0},
      {"a name of nothing", d + "/gone.mp3", 1, 1},
      {"a tune", d + "/a.mp3", 1, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(MakeCatalogue(dir_ / "cat.tdx"));
    const std::string one = WriteFile(dir_ / "one.m3u", c.line + "\r\n");
    ImportRun again(kStoreToken);
    EXPECT_TRUE(ReadPlaylist(one.c_str(), again)) << c.label;
    EXPECT_EQ(again.counts().added, c.added) << c.label;
    EXPECT_EQ(again.counts().unreadable, c.unreadable) << c.label;
    EXPECT_EQ(CataloguePaths().size(), c.added) << c.label;
  }
}

TEST_F(ImportTest, PlaylistEntriesAreStoredUnchanged) {
  const std::string list = WriteFile(dir_ / "list.m3u", "  rel/x y.MP3 \r\n/m/a.mp3\r\n");
  ImportRun run(kStoreToken);
  ReadPlaylist(list.c_str(), run);
  EXPECT_EQ(CataloguePaths(), (std::vector<std::string>{"  rel/x y.MP3 ", "/m/a.mp3"}));
  EXPECT_EQ(run.counts().unreadable, 2u);  // neither file exists
}

TEST_F(ImportTest, PlaylistThatCannotBeOpened) {
  ListSink sink;
  EXPECT_FALSE(ReadPlaylist((dir_ / "none.m3u").c_str(), sink));
  EXPECT_EQ(State().StatusPending.load(), 1u);
}

// A device or a FIFO named as the playlist: a device may give bytes for ever (the build stage
// would never end) and a FIFO whatever its writer sends; neither is read as a playlist.
TEST_F(ImportTest, PlaylistThatIsNoFile) {
  const std::string fifo = dir_ / "list.m3u";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer that keeps the FIFO open with one entry waiting in it.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // The waiting entry makes a mistake visible: a reader that took the FIFO for a playlist would
  // hand /m/a.mp3 to the sink.
  ASSERT_EQ(::write(writer, "/m/a.mp3\r\n", 10), 10);
  for (const char* path : {fifo.c_str(), "/dev/null"}) {
    // Cleared for each path, or the flag from the first would satisfy the check for the second.
    State().StatusPending = 0;
    ListSink sink;
    EXPECT_FALSE(ReadPlaylist(path, sink)) << path;
    EXPECT_TRUE(sink.entries.empty()) << path;
    EXPECT_EQ(State().StatusPending.load(), 1u) << path;
    ImportRun run(kStoreToken);
    EXPECT_FALSE(ImportSource(run, kImportPlaylist, path)) << path;
    EXPECT_EQ(run.counts().added, 0u) << path;
  }
  ::close(writer);
}

TEST_F(ImportTest, ProgressButtonStopsAnImportNotAList) {
  std::string text;
  for (int i = 0; i < 5; ++i) text += "/m/" + std::to_string(i) + ".mp3\r\n";
  const std::string list = WriteFile(dir_ / "list.m3u", text);

  // A result left over from an earlier dialog does not end a list build.
  State().DialogResult = 1;
  ListSink sink;
  ReadPlaylist(list.c_str(), sink);
  EXPECT_EQ(sink.entries.size(), 5u);

  // Pressing the button after the second tune: the tunes added so far stay.
  State().DialogResult = 0;
  // Called after each finished tune, it sets the result as the button would. The run must see it
  // before the third of the five entries, so two remain stored.
  struct PressAfter final : ImportObserver {
    void OnTuneDone(const ImportCounts& c) override {
      if (c.done() == 2) State().DialogResult = 1;
    }
  } press;
  ImportRun run(kStoreToken);
  run.SetObserver(&press);
  ReadPlaylist(list.c_str(), run);
  EXPECT_EQ(run.counts().added, 2u);
  EXPECT_EQ(CataloguePaths().size(), 2u);
}

TEST_F(ImportTest, FullCandidateListEndsTheReading) {
  const std::string list = WriteFile(dir_ / "list.m3u", "/a.mp3\r\n/b.mp3\r\n/c.mp3\r\n");
  ListSink sink(2);
  ReadPlaylist(list.c_str(), sink);
  EXPECT_EQ(sink.entries, (std::vector<std::string>{"/a.mp3", "/b.mp3"}));
}

class FolderTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    music_ = dir_ / "Music Folder";
    for (const char* name :
         {"b.mp3", "a.mp3", "B.mp3", "#1 Hits.mp3", "Café Müller.mp3", "readme.txt", "clip.avi"}) {
      WriteFile(music_ + "/" + name, Audio());
    }
    // A folder whose name looks like a tune: neither it nor the file inside may be listed, so the
    // scan must check the kind of entry and not descend.
    std::filesystem::create_directories(music_ + "/sub.mp3");
    WriteFile(music_ + "/sub.mp3/inner.mp3", Audio());
    // Of the three links only this one leads to a file and is listed; the others end at a folder
    // and at nothing.
    std::filesystem::create_symlink(music_ + "/a.mp3", music_ + "/link.mp3");
    std::filesystem::create_directory_symlink(music_ + "/sub.mp3", music_ + "/dirlink.mp3");
    std::filesystem::create_symlink(music_ + "/gone.mp3", music_ + "/broken.mp3");
  }
  std::string music_;
};

TEST_F(FolderTest, ListModeGivesBareNamesOfFilesInByteOrder) {
  ListSink sink;
  EXPECT_TRUE(ScanDirectory(music_.c_str(), sink));
  // Byte order puts # (0x23) before B (0x42), C (0x43) and the lower-case letters from 0x61 on,
  // whatever the locale.
  EXPECT_EQ(sink.entries, (std::vector<std::string>{"#1 Hits.mp3", "B.mp3", "Café Müller.mp3",
                                                    "a.mp3", "b.mp3", "clip.avi", "link.mp3"}));
  State().AllTypes = 1;  // folders, "." / ".." and files that are no media still do not pass
  WriteFile(music_ + "/z.flac", Audio());
  ListSink all;
  ScanDirectory(music_.c_str(), all);
  EXPECT_EQ(all.entries,
            (std::vector<std::string>{"#1 Hits.mp3", "B.mp3", "Café Müller.mp3", "a.mp3", "b.mp3",
                                      "clip.avi", "link.mp3", "z.flac"}));
}

TEST_F(FolderTest, ImportingAFolderTwiceAddsEachTuneOnce) {
  {
    ImportRun run(kStoreToken);
    EXPECT_TRUE(ScanDirectory(music_.c_str(), run));
    EXPECT_EQ(run.counts().added, 7u);
  }
  const std::vector<std::string> first = CataloguePaths();
  EXPECT_EQ(first.front(), music_ + "/#1 Hits.mp3");
  EXPECT_EQ(first.back(), music_ + "/link.mp3");
  // Again, in a new run that must find the paths in the catalogue, and spelt with a trailing '/'.
  ImportRun again(kStoreToken);
  // The extra slash must not be doubled in the paths: with "//" in them all seven would look new.
  ScanDirectory((music_ + "/").c_str(), again);
  EXPECT_EQ(again.counts().added, 0u);
  EXPECT_EQ(again.counts().present, 7u);
  EXPECT_EQ(CataloguePaths(), first);
}

TEST_F(FolderTest, FolderThatCannotBeRead) {
  ListSink sink;
  EXPECT_FALSE(ScanDirectory((dir_ / "nowhere").c_str(), sink));
  EXPECT_EQ(State().StatusPending.load(), 1u);
}

TEST_F(ImportTest, SingleFiles) {
  const std::string a = WriteFile(dir_ / "music/a.mp3", Audio());
  const std::string mnt = WriteFile(dir_ / "mnt/music/a.mp3", Audio());
  EXPECT_EQ(AddTune(kStoreToken, mnt.c_str()), AddResult::kAdded);
  // Its path lies inside the one already catalogued, yet it is another file.
  EXPECT_EQ(AddTune(kStoreToken, a.c_str()), AddResult::kAdded);
  EXPECT_EQ(AddTune(kStoreToken, a.c_str()), AddResult::kPresent);
  EXPECT_EQ(AddTune(kStoreToken, ""), AddResult::kRefused);
  // This path has 600 characters, one more than the longest that fits.
  EXPECT_EQ(AddTune(kStoreToken, ("/" + std::string(599, 'x')).c_str()), AddResult::kRefused);
  EXPECT_EQ(CataloguePaths(), (std::vector<std::string>{mnt, a}));
}

// Fails the write that carries a new record's gathered fields (large and not all zero), so
// the record's zeroing and status writes pass.
class FailFieldWrites final : public StoreFileSystem {
  class File final : public StoreFile {
   public:
    explicit File(std::unique_ptr<StoreFile> inner) : inner_(std::move(inner)) {}
    std::size_t ReadAt(std::uint64_t o, void* d, std::size_t n) noexcept override {
      return inner_->ReadAt(o, d, n);
    }
    bool WriteAt(std::uint64_t o, const void* d, std::size_t n) noexcept override {
      const auto* b = static_cast<const unsigned char*>(d);
      // Both conditions are needed: size alone would also stop the zeroing, and content alone the
      // small status write.
      if (n > 1024 && std::any_of(b, b + n, [](unsigned char c) { return c != 0; })) return false;
      return inner_->WriteAt(o, d, n);
    }
    bool Truncate(std::uint64_t size) noexcept override { return inner_->Truncate(size); }
    std::uint64_t Size() noexcept override { return inner_->Size(); }
    bool Sync() noexcept override { return inner_->Sync(); }
    const std::uint8_t* Map(std::uint64_t& length) noexcept override { return inner_->Map(length); }

   private:
    std::unique_ptr<StoreFile> inner_;
  };

 public:
  // Wraps a file opened by the real file system; a failed open stays null instead of becoming a
  // wrapper around nothing.
  std::unique_ptr<StoreFile> Open(const char* path, FileMode mode) noexcept override {
    auto f = PosixFileSystem().Open(path, mode);
    return f ? std::make_unique<File>(std::move(f)) : nullptr;
  }
};

TEST_F(ImportTest, TuneWhoseFieldsCannotBeWrittenIsNotLeftBehind) {
  const std::string a = WriteFile(dir_ / "music/a.mp3", Audio());
  // The store is closed and opened again so that its file comes from the failing file system.
  CloseStore(kStoreToken);
  FailFieldWrites failing;
  SetStoreFileSystem(&failing);
  ASSERT_EQ(OpenStore(State().SourcePath.data(), 1), kStoreToken);
  EXPECT_EQ(AddTune(kStoreToken, a.c_str()), AddResult::kRefused);
  // Closed first and then put back, while failing still exists: it lives on this test's stack.
  CloseStore(kStoreToken);
  SetStoreFileSystem(nullptr);

  // Opened anew through the real file system, so the checks see what is in the file. The slot
  // taken for the failed tune must have been given back.
  ASSERT_EQ(OpenStore(State().SourcePath.data(), 1), kStoreToken);
  EXPECT_EQ(CountLive(kStoreToken), 1u);  // only the blank record of slot 1
  EXPECT_EQ(AddTune(kStoreToken, a.c_str()), AddResult::kAdded);
  EXPECT_EQ(CataloguePaths(), std::vector<std::string>{a});
}

TEST_F(ImportTest, NewTunesGetTheDefaultValueAndScoreForEveryUser) {
  std::string list;
  for (int i = 0; i < 50; ++i) {
    list += WriteFile(dir_ / ("Artist/Album/" + std::to_string(i) + " Song.mp3"), Audio()) + "\r\n";
  }
  const std::string m3u = WriteFile(dir_ / "fifty.m3u", list);
  ImportRun run(kStoreToken);
  ReadPlaylist(m3u.c_str(), run);
  EXPECT_EQ(run.counts().added, 50u);
  EXPECT_EQ(CountLive(kStoreToken), 51u);  // with the blank record of slot 1
  std::uint32_t slot = FirstRecord(kStoreToken);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(TextField(slot, FieldPath),
              dir_ / ("Artist/Album/" + std::to_string(i) + " Song.mp3"));
    // The files carry no tag texts, so artist and album come from the two folders and the name
    // from the file without its extension.
    EXPECT_EQ(TextField(slot, FieldName), std::to_string(i) + " Song");
    EXPECT_EQ(TextField(slot, FieldArtist), "Artist");
    EXPECT_EQ(TextField(slot, FieldAlbum), "Album");
    // Each of the ten users gets the pair, not only the current one: 32 as the value and 1000 as
    // the score, the defaults of the settings that the next test changes.
    for (std::uint32_t u = 0; u < 10; ++u) {
      EXPECT_EQ(NumberField(slot, ValueFieldOf(u)), 32u);
      EXPECT_EQ(NumberField(slot, CurrentFieldOf(u)), 1000u);
    }
    for (std::uint32_t f : {41u, 42u, 43u, 44u, 45u, 46u}) {
      EXPECT_EQ(NumberField(slot, f), 0u);
    }
    EXPECT_EQ(TextField(slot, 5), "");
    slot = NextLive(kStoreToken, slot);
  }
}

TEST_F(ImportTest, SettingsDecideValueAndScore) {
  // ImportValue goes to the value field and TargetValue to the score field. User 9 is looked at
  // because the last pair is the first to be missed by a loop that ends early.
  State().ImportValue = 256;
  State().TargetValue = 77;
  const std::string a = WriteFile(dir_ / "a.mp3", Audio());
  ASSERT_EQ(AddTune(kStoreToken, a.c_str()), AddResult::kAdded);
  const std::uint32_t slot = FirstRecord(kStoreToken);
  EXPECT_EQ(NumberField(slot, ValueFieldOf(9)), 256u);
  EXPECT_EQ(NumberField(slot, CurrentFieldOf(9)), 77u);
}

}  // namespace
}  // namespace vantro
