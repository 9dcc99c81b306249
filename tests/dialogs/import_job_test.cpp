// The import from the window and the source chooser, on the headless platform with the real
// main window: the DataBase question, the catalogue it makes, the three kinds of import, the
// progress dialog that can stop it, the failures, and the chooser of each mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/choose_source.h"
#include "app/import_job.h"
#include "catalogue/import.h"
#include "catalogue/tune_schema.h"
#include "core/settings.h"
#include "store/memory_file.h"
#include "store/store.h"
#include "store/store_file.h"
#include "tests/support/selection_fixture.h"
#include "ui/message_dialog.h"
#include "ui/message_dialog_table.h"

namespace vantro {
namespace {

using platform::headless::HeadlessWindow;
namespace L = layout;

// What the catalogue holds: path -> (values, scores) of every live record but the blank one.
struct Record {
  std::string path;
  // Both have one element for each user, in user order.
  std::vector<std::uint32_t> values, scores;
};

// Gives the records in the store's order, which the tests compare with the order of import. A
// catalogue that cannot be opened also gives an empty list, so an empty result alone does not
// prove that the file is sound.
std::vector<Record> ReadCatalogue(const std::string& path) {
  std::vector<Record> records;
  if (OpenStore(path.c_str(), 0) == 0) return records;
  // Slot 0 means there is no further record, both from the first search and from NextLive.
  for (std::uint32_t slot = NextWithStatus(kStoreToken, StatusLive, 0); slot != 0;) {
    Record r{ReadText(kStoreToken, slot, FieldPath), {}, {}};
    for (std::uint32_t u = 0; u < kUserCount; ++u) {
      r.values.push_back(ReadNumber(kStoreToken, slot, ValueFieldOf(u)));
      r.scores.push_back(ReadNumber(kStoreToken, slot, CurrentFieldOf(u)));
    }
    // The blank record is known by its empty path. Once a path is written into it, it is listed
    // like a tune.
    if (!r.path.empty()) records.push_back(r);
    const std::uint32_t next = NextLive(kStoreToken, slot);
    // A step that stays on the same slot would loop for ever, so it ends the reading.
    if (next == slot) break;
    slot = next;
  }
  // The store works through one shared token, so it is closed here before a job or another read
  // opens a catalogue.
  CloseStore(kStoreToken);
  return records;
}

// Tests queue the answers to dialogs and choosers first, then call RunImport, which runs the job
// and pumps the window until it ends. What the progress dialog showed is kept in the fields below
// and checked afterwards.
class ImportJobTest : public testing::SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    // The job blocks on its own thread while the test's thread pumps the dialogs, so real threads
    // are needed.
    platform_.SetThreadMode(platform::headless::ThreadMode::Real);
    window_ = &MakeWindow();
    platform_.Pump();
    // The state and the combo are set together, so every test starts in playlist mode and meets
    // the DataBase question unless it changes the mode.
    State().SourceMode = kModePlaylist;
    window_->ComboSelect(ids::kSourceModeCombo, kModePlaylist);
    ApplyViewAndMode(*window_);
    SetText(State().ProgramDir, (dir_.string() + "/").c_str());
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    // A new catalogue gets a bare name, "Vantro.tdx", which is looked up in the current folder. An
    // empty folder of its own keeps such files away from the place the tests were started in.
    std::filesystem::create_directories(dir_ / "cwd");
    ASSERT_EQ(::chdir((dir_ / "cwd").c_str()), 0);
  }
  void TearDown() override {
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    SelectionTest::TearDown();
  }

  // Runs the job on a thread of its own, as the deferred action does, and pumps the UI thread
  // until it has ended.
  void RunImport() {
    // Set on the job's thread and read by the pumping one, hence atomic.
    std::atomic<bool> done{false};
    std::thread job([&] {
      ImportJob();
      done = true;
    });
    EXPECT_TRUE(platform_.PumpUntil([&] { return done.load(); }, 60000));
    // Reached even when the pump gave up, because the check above does not end the function.
    // Destroying a thread that was not joined would terminate the program.
    job.join();
    // Checked after every run, so each path through the job, including cancel and failure, has to
    // give back both flags.
    EXPECT_EQ(State().BusyFlag, 0u);
    EXPECT_EQ(State().JobRunning, 0u);
  }

  // Button 1 is OK and 2 is Cancel. The script runs later, when the job opens the dialog, so the
  // button is captured by value.
  void AnswerQuestion(platform::ControlId button) {
    platform_.QueueDialog([button](HeadlessWindow& d) {
      EXPECT_EQ(d.GetText(L::kMessageLine1), "This can only be done in DataBase mode.");
      EXPECT_EQ(d.GetText(L::kMessageLine3), "Do you want to change to database mode ");
      EXPECT_EQ(d.GetText(L::kMessageLine4), "and create new Database?");
      EXPECT_EQ(d.GetText(1), "OK");
      d.Click(button);
    });
  }

  // The progress dialog: waits for "Finished" (or presses Cancel once pressAt files are done),
  // then presses the button.
  void FollowProgress(int pressAtPercent = -1) {
    // With the default of -1 the script waits for the end. With 2 it leaves the loop at the first
    // look that finds the bar at 2 or more while the button still reads Cancel.
    platform_.QueueDialog([this, pressAtPercent](HeadlessWindow& d) {
      progressShown_ = true;
      firstLine2_ = d.GetText(L::kMessageLine2);
      // A deadline in real time: an import that hangs leaves finishedShown_ false instead of
      // blocking the whole run.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (std::chrono::steady_clock::now() < until && d.GetText(1) != "Finished") {
        // Moves the headless clock on, so the dialog's timer can refresh its texts and its bar.
        platform_.AdvanceTime(200);
        if (pressAtPercent >= 0 && d.GetPosition(L::kMessageProgressBar) >= pressAtPercent &&
            d.GetText(1) == "Cancel") {
          break;
        }
        const std::string line2 = d.GetText(L::kMessageLine2);
        // Keeps the last count seen, as the line may hold something else once the import has
        // ended.
        if (line2.find(" of ") != std::string::npos) countLine_ = line2;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Everything is read before the click, which closes the dialog. A hidden line four is kept
      // as an empty string, so tests can compare the text alone.
      finishedShown_ = d.GetText(1) == "Finished";
      lastLine1_ = d.GetText(L::kMessageLine1);
      lastLine4_ = d.IsControlVisible(L::kMessageLine4) ? d.GetText(L::kMessageLine4) : "";
      barAtEnd_ = d.IsControlVisible(L::kMessageProgressBar);
      // The same button stops a running import and closes a finished one; its caption tells which.
      d.Click(1);
    });
  }

  // Three digits keep creation order and byte order the same up to t999. Beyond that t1000 sorts
  // just after t100, so larger sets are compared only with a playlist, which has its own order.
  std::vector<std::string> MakeTunes(const std::string& folder, int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "t%03d.mp3", i);
      paths.push_back(Touch(folder + "/" + name));
    }
    return paths;
  }

  // Every line gets its line end, the last one too, because the playlist reader drops a last line
  // without one.
  std::string WriteM3u(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = PathIn(name);
    std::ofstream out(path, std::ios::binary);
    out << "#EXTM3U\r\n";
    for (const std::string& l : lines) out << l << "\r\n";
    return path;
  }

  // Makes an empty catalogue the source and switches to DataBase mode, so the job goes to its
  // chooser without the question.
  std::string MakeCatalogue(const std::string& name = "c.tdx") {
    const std::string path = UseCatalogue({}, name);
    State().SourceMode = kModeDataBase;
    return path;
  }

  std::string Source() const { return State().SourcePath.data(); }

  HeadlessWindow* window_ = nullptr;
  std::string oldCwd_;
  // Filled by FollowProgress on the pumping thread and read after RunImport. A second run in the
  // same test overwrites the texts, but progressShown_ stays true once it is set.
  bool progressShown_ = false, finishedShown_ = false;
  std::string firstLine2_, lastLine1_, countLine_, lastLine4_;
  bool barAtEnd_ = false;
};

TEST_F(ImportJobTest, CancelToTheDataBaseQuestionChangesNothing) {
  SetText(State().SourcePath, "/music/list.m3u");
  AnswerQuestion(2);
  RunImport();
  EXPECT_EQ(State().SourceMode, kModePlaylist);
  EXPECT_EQ(Source(), "/music/list.m3u");
  EXPECT_TRUE(platform_.FileDialogs().empty());
  // Index 0 of the combo is the playlist mode, so the window agrees with the state.
  EXPECT_EQ(window_->ComboSelection(ids::kSourceModeCombo), 0);
  // No catalogue may be created before the question has been answered with OK.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "cwd"));
  EXPECT_EQ(platform_.Dialogs().size(), 1u);
}

TEST_F(ImportJobTest, OkMakesANewCatalogueAndFillsItFromAFolderTree) {
  // Three levels: 50 tunes in all, a file that is no tune, and an empty folder.
  std::vector<std::string> tunes = MakeTunes("music/A", 20);
  for (const std::string& t : MakeTunes("music/A/one", 20)) tunes.push_back(t);
  for (const std::string& t : MakeTunes("music/B/two/three", 10)) tunes.push_back(t);
  Touch("music/cover.jpg");
  std::filesystem::create_directories(dir_ / "music/empty");

  const std::string catalogue = PathIn("new.tdx");
  window_->ChooseItem(ids::kImportSourceCombo, kImportDirectory);
  AnswerQuestion(1);
  // The answer's 3 is the chosen filter, the one the save dialog is also expected to offer at
  // first.
  platform_.QueueSaveFile(platform::FileDialogAnswer{catalogue, 3});
  platform_.QueueFolder(PathIn("music"));
  FollowProgress();
  RunImport();

  EXPECT_EQ(State().SourceMode, kModeDataBase);
  EXPECT_EQ(window_->ComboSelection(ids::kSourceModeCombo), 2);
  EXPECT_EQ(Source(), catalogue);
  EXPECT_EQ(window_->GetText(ids::kSourcePathField), catalogue);
  // The order matters: the catalogue is saved first, and only then is the folder to import asked
  // for.
  ASSERT_EQ(platform_.FileDialogs().size(), 2u);
  const auto& save = platform_.FileDialogs()[0];
  EXPECT_EQ(save.kind, platform::headless::FileDialogShown::Kind::Save);
  EXPECT_EQ(save.request.proposedName, "Vantro.tdx");
  EXPECT_EQ(save.request.filterIndex, 3);
  EXPECT_EQ(platform_.FileDialogs()[1].kind, platform::headless::FileDialogShown::Kind::Folder);
  EXPECT_EQ(platform_.FileDialogs()[1].request.title, "Choose Folder");

  EXPECT_TRUE(progressShown_);
  EXPECT_TRUE(finishedShown_);
  EXPECT_EQ(lastLine1_, "Import Complete");
  const std::vector<Record> records = ReadCatalogue(catalogue);
  ASSERT_EQ(records.size(), 50u);
  std::set<std::string> paths;
  for (const Record& r : records) {
    paths.insert(r.path);
    // A new record starts every user at value 32 and score 1000.
    EXPECT_EQ(r.values, std::vector<std::uint32_t>(kUserCount, 32)) << r.path;
    EXPECT_EQ(r.scores, std::vector<std::uint32_t>(kUserCount, 1000)) << r.path;
  }
  // Together with the count of 50 this shows that each tune went in exactly once, without the
  // picture.
  EXPECT_EQ(paths, std::set<std::string>(tunes.begin(), tunes.end()));
  // In the walk's order: a folder's own files, then its subfolders.
  EXPECT_EQ(records.front().path, PathIn("music/A/t000.mp3"));
  // The 20 files directly in A take places 0 to 19, so the first of A/one is at 20; B's ten follow
  // from 40 to 49.
  EXPECT_EQ(records[20].path, PathIn("music/A/one/t000.mp3"));
  EXPECT_EQ(records.back().path, PathIn("music/B/two/three/t009.mp3"));
}

TEST_F(ImportJobTest, ACatalogueAlreadyInTheCurrentFolderBecomesTheSource) {
  const std::string existing = (dir_ / "cwd" / "Vantro.tdx").string();
  UseCatalogue({testing::Tune("/old/tune.mp3", 4)}, "cwd/Vantro.tdx");
  // UseCatalogue has made the file the source, so the mode and the path are set back to a
  // playlist. The job must then find the catalogue by itself.
  State().SourceMode = kModePlaylist;
  SetText(State().SourcePath, "/music/list.m3u");
  MakeTunes("music", 3);
  window_->ChooseItem(ids::kImportSourceCombo, kImportDirectory);
  AnswerQuestion(1);
  platform_.QueueFolder(PathIn("music"));
  FollowProgress();
  RunImport();
  EXPECT_EQ(Source(), existing);
  // No save dialog: only the folder chooser.
  ASSERT_EQ(platform_.FileDialogs().size(), 1u);
  // The old tune and the three new ones: the catalogue found is added to, not replaced.
  EXPECT_EQ(ReadCatalogue(existing).size(), 4u);
}

TEST_F(ImportJobTest, CancelledSaveDialogImportsNothingAndSaysNothing) {
  AnswerQuestion(1);
  platform_.QueueSaveFile(std::nullopt);
  RunImport();
  // The mode is changed before the save dialog opens and is not changed back. The source is left
  // at the proposed name, although no file was chosen.
  EXPECT_EQ(State().SourceMode, kModeDataBase);
  EXPECT_EQ(Source(), "Vantro.tdx");
  EXPECT_EQ(platform_.FileDialogs().size(), 1u);
  EXPECT_EQ(platform_.Dialogs().size(), 1u);  // the question only
}

TEST_F(ImportJobTest, PlaylistImportStoppedFromTheProgressButtonKeepsTheTunesAddedSoFar) {
  const std::string catalogue = MakeCatalogue();
  const std::vector<std::string> tunes = MakeTunes("many", 3000);
  const std::string list = WriteM3u("many.m3u", tunes);
  window_->ChooseItem(ids::kImportSourceCombo, kImportPlaylist);
  platform_.QueueOpenFile(platform::FileDialogAnswer{list, 2});
  // Two percent of 3000 is 60 tunes, which leaves the job plenty still to add when the button is
  // pressed.
  FollowProgress(2);
  RunImport();
  ASSERT_FALSE(platform_.FileDialogs().empty());
  EXPECT_EQ(platform_.FileDialogs()[0].request.proposedName, "Playlist.m3u");
  EXPECT_EQ(platform_.FileDialogs()[0].request.filterIndex, 2);
  const std::vector<Record> records = ReadCatalogue(catalogue);
  // Both bounds are needed: with none added, or all of them, the prefix check below would pass
  // without showing a stop in mid-import.
  EXPECT_GT(records.size(), 0u);
  EXPECT_LT(records.size(), tunes.size());
  // Whole records only, in playlist order: what was added is a prefix of the list.
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].path, tunes[i]);
}

TEST_F(ImportJobTest, FolderImportCountsItsFilesOnLineTwo) {
  const std::string catalogue = MakeCatalogue();
  MakeTunes("music", 400);
  window_->ChooseItem(ids::kImportSourceCombo, kImportDirectory);
  platform_.QueueFolder(PathIn("music"));
  FollowProgress();
  RunImport();
  EXPECT_EQ(ReadCatalogue(catalogue).size(), 400u);
  // Whatever refresh caught it: "N of 400 files".
  if (!countLine_.empty()) {
    EXPECT_NE(countLine_.find(" of 400 files"), std::string::npos);
  }
  EXPECT_EQ(FilesCountText(12, 340), "12 of 340 files");
}

// The finished dialog says what the type options left out, by kind, and how to take it; a
// folder with nothing left out keeps its bar and says nothing more.
TEST_F(ImportJobTest, TheSummaryNamesTheSkippedKindsAndTheWayToIncludeThem) {
  const std::string catalogue = MakeCatalogue();
  MakeTunes("music", 3);
  for (const char* f : {"music/a.flac", "music/sub/b.flac", "music/c.flac", "music/d.ogg",
                        "music/e.ogg", "music/cover.jpg"})
    Touch(f);
  State().AllTypes = 0;
  window_->ChooseItem(ids::kImportSourceCombo, kImportDirectory);
  platform_.QueueFolder(PathIn("music"));
  FollowProgress();
  RunImport();
  EXPECT_EQ(ReadCatalogue(catalogue).size(), 3u);
  EXPECT_EQ(lastLine1_, kImportComplete);
  EXPECT_EQ(lastLine4_, "5 files skipped: 3 .flac, 2 .ogg \u2014 tick All to include them");
  // The summary is shown without the bar; when there is nothing to say the bar stays, as the
  // second import shows.
  EXPECT_FALSE(barAtEnd_);

  State().AllTypes = 1;
  MakeTunes("more", 2);
  platform_.QueueFolder(PathIn("more"));
  FollowProgress();
  RunImport();
  // FollowProgress records an empty string when line four is hidden.
  EXPECT_EQ(lastLine4_, "");
  EXPECT_TRUE(barAtEnd_);
}

TEST_F(ImportJobTest, ASingleFileIsAddedOnceWithoutProgressDialog) {
  const std::string catalogue = MakeCatalogue();
  const std::string tune = Touch("one.mp3");
  window_->ChooseItem(ids::kImportSourceCombo, kImportFile);
  // The second round chooses the same file again. Its path is already in the catalogue, so nothing
  // is added and no message appears.
  for (int i = 0; i < 2; ++i) {
    platform_.QueueOpenFile(platform::FileDialogAnswer{tune, 1});
    RunImport();
  }
  EXPECT_EQ(platform_.FileDialogs()[0].request.filterIndex, 1);
  EXPECT_EQ(platform_.FileDialogs()[0].request.proposedName, "");
  EXPECT_EQ(ReadCatalogue(catalogue).size(), 1u);
  EXPECT_TRUE(platform_.Dialogs().empty());
}

// Folders, a playlist and single files dropped on the window go into the open catalogue with
// the import's progress and summary, and no chooser is asked.
TEST_F(ImportJobTest, DroppedFoldersPlaylistsAndFilesAreImported) {
  const std::string catalogue = MakeCatalogue();
  const std::vector<std::string> tree = MakeTunes("drop/tree/sub", 3);
  const std::vector<std::string> listed = MakeTunes("listed", 2);
  const std::string list = WriteM3u("drop/list.m3u", listed);
  const std::string single = Touch("loose/one.mp3");
  window_->ChooseItem(ids::kImportSourceCombo, kImportPlaylist);  // what Import would ask for
  // The last path does not exist. It is passed over and does not stop the others or turn the
  // result into an error.
  SetDroppedPaths({PathIn("drop/tree"), list, single, PathIn("no/such/thing")});
  FollowProgress();
  RunImport();
  EXPECT_FALSE(HasDroppedPaths()) << "the job took them";
  EXPECT_TRUE(platform_.FileDialogs().empty()) << "the drop named the source";
  EXPECT_TRUE(progressShown_);
  EXPECT_TRUE(finishedShown_);
  EXPECT_EQ(lastLine1_, "Import Complete");
  std::vector<std::string> paths;
  for (const Record& r : ReadCatalogue(catalogue)) paths.push_back(r.path);
  std::vector<std::string> want = tree;
  want.insert(want.end(), listed.begin(), listed.end());
  want.push_back(single);
  // Records follow the order of the drop: the folder's files, the playlist's entries, then the
  // single file.
  EXPECT_EQ(paths, want);

  // A later Import asks for its source again.
  window_->ChooseItem(ids::kImportSourceCombo, kImportDirectory);
  // No answer is queued, so the chooser counts as cancelled. That it was shown at all proves that
  // the dropped paths were not kept for another import.
  RunImport();
  ASSERT_EQ(platform_.FileDialogs().size(), 1u);
  EXPECT_EQ(platform_.FileDialogs()[0].kind, platform::headless::FileDialogShown::Kind::Folder);
}

TEST_F(ImportJobTest, ASecondImportWhileOneRunsDoesNothing) {
  MakeCatalogue();
  State().JobRunning = 1;
  // Called directly, because it must return at once without a dialog that needs pumping.
  ImportJob();
  EXPECT_TRUE(platform_.FileDialogs().empty());
  EXPECT_TRUE(platform_.Dialogs().empty());
  // The flag belongs to the import already running, so the refused call must not clear it.
  EXPECT_EQ(State().JobRunning, 1u);
  EXPECT_EQ(State().BusyFlag, 0u);
}

TEST_F(ImportJobTest, UnreadableSourcesEndWithErrorImporting) {
  struct Case {
    ImportKind kind;
    std::string source;
  };
  // A folder with a playlist's ending: the name alone must not make it readable.
  std::filesystem::create_directories(dir_ / "a-folder.m3u");
  const Case cases[] = {
      {kImportPlaylist, PathIn("missing.m3u")},
      {kImportPlaylist, PathIn("a-folder.m3u")},
      {kImportPlaylist, "/dev/zero"},  // endless: never read
      {kImportDirectory, PathIn("no-such-folder")},
  };
  // Outlives the cases: a script a case did not use answers the next case's dialogs.
  std::string error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string catalogue = MakeCatalogue();
    window_->ChooseItem(ids::kImportSourceCombo, static_cast<int>(c.kind));
    if (c.kind == kImportDirectory) {
      platform_.QueueFolder(c.source);
    } else {
      platform_.QueueOpenFile(platform::FileDialogAnswer{c.source, 2});
    }
    // The progress dialog is taken down by the job (at once when it opens after the job gave
    // up, and then it takes no script); the error then shows as a plain message.
    error.clear();
    const auto answer = [&](HeadlessWindow& d) {
      // The caption tells the two dialogs apart. For the progress dialog the script only fires its
      // timer until the job takes it down, at most 5000 times, so a stuck dialog cannot hold the
      // test for ever.
      if (d.GetText(1) == "Cancel") {
        for (int i = 0; i < 5000 && !d.Ended(); ++i) {
          d.FireTimer(1);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return;
      }
      error = d.GetText(L::kMessageLine2);
      EXPECT_EQ(d.GetText(1), "Continue");
      EXPECT_FALSE(d.IsControlVisible(2));
      d.Click(1);
    };
    // Queued twice because one run can show two dialogs, the progress and then the error; either
    // may be the first to take a script.
    platform_.QueueDialog(answer);
    platform_.QueueDialog(answer);
    RunImport();
    EXPECT_EQ(error, "Error Importing");
    EXPECT_EQ(State().StatusPending, 0u);
    // A source that cannot be read leaves no record behind.
    EXPECT_TRUE(ReadCatalogue(catalogue).empty());
  }
}

TEST_F(ImportJobTest, ACatalogueThatCannotBeWrittenIsSaidPlainly) {
  const std::string damaged = PathIn("damaged.tdx");
  std::ofstream(damaged, std::ios::binary) << "not a catalogue";
  SetText(State().SourcePath, damaged.c_str());
  State().SourceMode = kModeDataBase;
  std::string line2, line3;
  platform_.QueueDialog([&](HeadlessWindow& d) {
    line2 = d.GetText(L::kMessageLine2);
    line3 = d.GetText(L::kMessageLine3);
    d.Click(1);
  });
  RunImport();
  EXPECT_EQ(line2, "Error Importing");
  // rfind from position 0 finds the text only at the very start. The size check after it makes
  // sure that a cause follows the colon.
  EXPECT_EQ(line3.rfind("The catalogue cannot be written: ", 0), 0u) << line3;
  EXPECT_GT(line3.size(), std::string("The catalogue cannot be written: ").size()) << line3;
  // The catalogue is tried before the source is asked for, so nobody chooses files for an import
  // that cannot be written.
  EXPECT_TRUE(platform_.FileDialogs().empty());
}

TEST_F(ImportJobTest, AFullDiskStopsTheImportWithItsCauseAndKeepsTheTunesAdded) {
  // The catalogue in memory behind the store's file seam, with room for a dozen tunes.
  MemoryFileSystem memory;
  SetStoreFileSystem(&memory);
  // An ASSERT leaves the test early, so a destructor puts the real file system back. It is
  // declared after memory and therefore runs first, closing the store while the files in memory
  // still exist.
  struct Restore {
    ~Restore() {
      CloseStore(kStoreToken);
      SetStoreFileSystem(nullptr);
    }
  } restore;
  SetText(State().SourcePath, "mem.tdx");
  State().SourceMode = kModeDataBase;
  ASSERT_EQ(CreateTuneCatalogue(), 1u);
  // The job opens the catalogue itself, and the limit below is taken from the size of the file
  // with nothing but the blank record in it.
  CloseStore(kStoreToken);
  // The limit allows growth by 12 records, so the 40 tunes cannot all fit.
  memory.sizeLimit = memory.Get("mem.tdx")->size() + 12 * kTuneStride;
  MakeTunes("music", 40);
  window_->ChooseItem(ids::kImportSourceCombo, kImportDirectory);
  platform_.QueueFolder(PathIn("music"));
  std::string line2, line3;
  const auto answer = [&](HeadlessWindow& d) {
    if (d.GetText(1) == "Cancel") {  // the progress dialog, taken down by the job
      for (int i = 0; i < 5000 && !d.Ended(); ++i) {
        d.FireTimer(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return;
    }
    line2 = d.GetText(L::kMessageLine2);
    line3 = d.GetText(L::kMessageLine3);
    d.Click(1);
  };
  platform_.QueueDialog(answer);
  platform_.QueueDialog(answer);
  RunImport();
  EXPECT_EQ(line2, "Error Importing");
  EXPECT_EQ(line3.rfind("disk full: ", 0), 0u) << line3;
  EXPECT_NE(line3.find(" added before"), std::string::npos) << line3;
  ASSERT_EQ(OpenStore("mem.tdx", 0), kStoreToken);
  const std::uint32_t live = CountLive(kStoreToken);
  // CountLive includes the blank record: more than 1 means at least one tune went in, and less
  // than 41 means that not all 40 did.
  EXPECT_GT(live, 1u);  // the tunes added before the disk filled stay
  EXPECT_LT(live, 41u);
}

TEST_F(ImportJobTest, ACatalogueInUseByAnotherWriterSaysSo) {
  const std::string catalogue = MakeCatalogue();
  // A flock belongs to the opened file and not to the process, so this second open in the same
  // program blocks the job's writer as another program would.
  const int other = ::open(catalogue.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);  // as a second program's writer holds it
  std::string line2, line3;
  platform_.QueueDialog([&](HeadlessWindow& d) {
    line2 = d.GetText(L::kMessageLine2);
    line3 = d.GetText(L::kMessageLine3);
    d.Click(1);
  });
  RunImport();
  ::close(other);
  EXPECT_EQ(line2, "Error Importing");
  EXPECT_NE(line3.find("in use"), std::string::npos) << line3;
  EXPECT_TRUE(platform_.FileDialogs().empty());
}

TEST_F(ImportJobTest, PlaylistEntriesThatCanNeverPlayAreLeftOut) {
  const std::string catalogue = MakeCatalogue();
  const std::string tune = Touch("real.mp3");
  std::filesystem::create_directories(dir_ / "folder.mp3");
  // Opening a pipe for reading waits until someone writes to it, so the import has to tell by the
  // file's type and not by trying to open it.
  ASSERT_EQ(::mkfifo(PathIn("fifo.mp3").c_str(), 0600), 0);
  const std::string list = WriteM3u(
      "odd.m3u", {tune, PathIn("folder.mp3"), PathIn("fifo.mp3"), "/dev/null", PathIn("gone.mp3")});
  window_->ChooseItem(ids::kImportSourceCombo, kImportPlaylist);
  platform_.QueueOpenFile(platform::FileDialogAnswer{list, 2});
  FollowProgress();
  RunImport();
  std::set<std::string> paths;
  for (const Record& r : ReadCatalogue(catalogue)) paths.insert(r.path);
  // A missing file stays: it may be on a disc not mounted now.
  EXPECT_EQ(paths, (std::set<std::string>{tune, PathIn("gone.mp3")}));
}

TEST_F(ImportJobTest, AFullCatalogueStopsTheImportAndSaysSo) {
  // 65,530 records and the blank one fill every slot a catalogue can have.
  std::vector<testing::TuneSpec> many;
  for (int i = 0; i < 65529; ++i) many.push_back(testing::Tune("/x/" + std::to_string(i), 1));
  const std::string catalogue = UseCatalogue(many);
  State().SourceMode = kModeDataBase;
  MakeTunes("music", 5);
  window_->ChooseItem(ids::kImportSourceCombo, kImportDirectory);
  platform_.QueueFolder(PathIn("music"));
  std::string line3;
  // A full catalogue ends in the ordinary finished dialog with the reason on line three, not in
  // "Error Importing". The loop therefore waits for "Finished" and has a bound in case it never
  // comes.
  platform_.QueueDialog([&](HeadlessWindow& d) {
    for (int i = 0; i < 20000 && d.GetText(1) != "Finished"; ++i) {
      platform_.AdvanceTime(200);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    line3 = d.GetText(L::kMessageLine3);
    d.Click(1);
  });
  RunImport();
  const std::size_t held = ReadCatalogue(catalogue).size();
  // The tunes that were there before must all survive the stopped import.
  EXPECT_GE(held, 65529u);
  EXPECT_NE(line3.find("The catalogue is full"), std::string::npos) << line3;
}

// A chosen file that cannot go in is said, not passed over: no free slot, or a catalogue whose
// slot 1 holds a tune instead of the blank record.
TEST_F(ImportJobTest, AFileThatCannotGoInIsSaid) {
  struct Case {
    const char* name;
    std::uint32_t tunes;
    bool tuneInSlotOne;
    const char* line3;
  };
  const Case cases[] = {
      {"full", 65529, false, "The catalogue is full: 1 not added"},
      {"slot 1", 2, true, "The catalogue cannot be written: slot 1 holds a tune"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<testing::TuneSpec> tunes;
    for (std::uint32_t i = 0; i < c.tunes; ++i)
      tunes.push_back(testing::Tune("/x/" + std::to_string(i), 1));
    const std::string catalogue = UseCatalogue(tunes, std::string(c.name) + ".tdx");
    if (c.tuneInSlotOne) {
      ASSERT_EQ(OpenStore(catalogue.c_str(), 1), kStoreToken);
      // Writing a path into slot 1 turns the blank record into a tune, which is the state the
      // second case needs.
      WriteText(kStoreToken, 1, FieldPath, "/x/first");
      CloseStore(kStoreToken);
    }
    State().SourceMode = kModeDataBase;
    const std::string tune = Touch("one.mp3");
    window_->ChooseItem(ids::kImportSourceCombo, kImportFile);
    platform_.QueueOpenFile(platform::FileDialogAnswer{tune, 1});
    std::string line2, line3;
    // One script is enough: a single file shows no progress dialog, so the error is the only one.
    platform_.QueueDialog([&](HeadlessWindow& d) {
      line2 = d.GetText(L::kMessageLine2);
      line3 = d.GetText(L::kMessageLine3);
      d.Click(1);
    });
    RunImport();
    EXPECT_EQ(line2, "Error Importing");
    EXPECT_EQ(line3.rfind(c.line3, 0), 0u) << line3;
    // The count shows that nothing was added. In the second case it is 3, the two tunes and slot
    // 1, which ReadCatalogue now lists because its path is no longer empty.
    EXPECT_EQ(ReadCatalogue(catalogue).size(), c.tunes + (c.tuneInSlotOne ? 1u : 0u));
  }
}

// ---------------------------------------------------------------------------------------------

class ChooseSourceTest : public ImportJobTest {};

// The mode alone decides between a file chooser and a folder chooser and which filter is offered.
// The choice must reach the state, the window and the settings file before ChooseSource returns.
TEST_F(ChooseSourceTest, EachModeAsksForItsKindOfSourceAndSavesAtOnce) {
  struct Case {
    std::uint32_t mode;
    platform::headless::FileDialogShown::Kind kind;
    int filter;
  };
  using Kind = platform::headless::FileDialogShown::Kind;
  const Case cases[] = {{kModePlaylist, Kind::Open, 2},
                        {kModeDirectory, Kind::Folder, 0},
                        {kModeDataBase, Kind::Open, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    State().SourceMode = c.mode;
    SetText(State().SourcePath, "/before");
    State().NextStage = kNextSelect;
    // The mode is part of the name, so a path left over from the previous case cannot pass for
    // this one.
    const std::string chosen = PathIn("chosen-" + std::to_string(c.mode));
    if (c.kind == Kind::Folder) {
      platform_.QueueFolder(chosen);
    } else {
      platform_.QueueOpenFile(platform::FileDialogAnswer{chosen, c.filter});
    }
    // The list of dialogs shown grows through all the cases, so only the increase is checked.
    const std::size_t before = platform_.FileDialogs().size();
    // With the old settings file gone, the load below can succeed only if ChooseSource has written
    // a new one.
    std::filesystem::remove(SettingsPath());
    ChooseSource();
    ASSERT_EQ(platform_.FileDialogs().size(), before + 1);
    const auto& shown = platform_.FileDialogs().back();
    EXPECT_EQ(shown.kind, c.kind);
    if (c.kind == Kind::Folder) {
      EXPECT_EQ(shown.request.title, "Choose Folder");
    } else {
      EXPECT_EQ(shown.request.filterIndex, c.filter);
      EXPECT_EQ(shown.request.proposedName, "/before");
    }
    EXPECT_EQ(Source(), chosen);
    EXPECT_EQ(window_->GetText(ids::kSourcePathField), chosen);
    // The stage set above is cleared even though a source was chosen, and the cancelled chooser
    // clears it too.
    EXPECT_EQ(State().NextStage, kNextNone);
    EXPECT_EQ(State().BusyFlag, 0u);
    SettingsRecord saved;
    ASSERT_TRUE(LoadSettingsFile(SettingsPath(), saved));
    EXPECT_STREQ(saved.SourcePath.data(), chosen.c_str());
  }
}

TEST_F(ChooseSourceTest, ACancelledChooserKeepsTheSource) {
  for (std::uint32_t mode : {kModePlaylist, kModeDirectory, kModeDataBase}) {
    State().SourceMode = mode;
    SetText(State().SourcePath, "/before");
    State().NextStage = kNextSelect;
    // No answer is queued, which the headless platform treats as a cancelled chooser.
    ChooseSource();
    EXPECT_EQ(Source(), "/before");
    EXPECT_EQ(State().NextStage, kNextNone);
    EXPECT_EQ(State().BusyFlag, 0u);
  }
}

TEST_F(ChooseSourceTest, ABusyCatalogueMakesTheChooserWaitForTheNextTick) {
  State().BusyFlag = 1;
  State().SourceMode = kModeDirectory;
  ChooseSource();
  EXPECT_TRUE(platform_.FileDialogs().empty());
  // The request is kept as the pending action and the deferred timer is started, so the chooser is
  // put off and not lost.
  EXPECT_EQ(State().PendingAction, kActionChooseSource);
  EXPECT_TRUE(window_->TimerRunning(ids::kTimerDeferred));
  // The flag was set by someone else, so a chooser that has to wait must leave it alone.
  EXPECT_EQ(State().BusyFlag, 1u);
}

}  // namespace
}  // namespace vantro
