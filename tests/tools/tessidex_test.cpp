// The tessidex tool as its users run it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/replace_file.h"
#include "store/store.h"
#include "tests/support/first_difference.h"

namespace vantro {
namespace {

// Drives the tessidex executable through a shell, or through fork and exec where a test needs a
// resource limit or a kill, and checks exit status, both output streams and the files left behind.
// A fixture gives each test its own scratch directory. Catalogues are built with the tool's create
// command and filled through the store functions in this process, which share one open store, so
// the tests close it before the tool opens the same file. Throughout, status 2 means a bad command
// line and status 1 a file that could not be used.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// The tool runs with dir_ as its working directory, so tests can pass bare names such as
// Vantro.tdx, while calls made in this process need the full path in cat_.
class TessidexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantro-tessidex-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    cat_ = dir_ + "/Vantro.tdx";
  }
  // A failed ASSERT can leave a test early with the store still open, so it is closed here before
  // its file is deleted; tests that closed it themselves simply close it again.
  void TearDown() override {
    CloseStore(kStoreToken);
    std::filesystem::remove_all(dir_);
  }
  // A file that cannot be opened reads as an empty string, so a test that must tell missing from
  // empty checks for existence separately.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The arguments reach the shell unquoted and are split at spaces. Both streams go to the files
  // "out" and "err" in dir_, which every run overwrites, so a test must not use those names for
  // its own files. A status of -1 means the shell did not exit normally.
  ToolRun Tool(const std::string& args) {
    const std::string cmd = "cd '" + dir_ + "' && '" TESSIDEX_PATH "' " + args + " >'" + dir_ +
                            "/out' 2>'" + dir_ + "/err'";
    ToolRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(dir_ + "/out");
    r.err = Slurp(dir_ + "/err");
    return r;
  }
  // A catalogue with two tunes besides the blank slot 1; slot 3 deleted.
  void MakeCatalogue() {
    ASSERT_EQ(Tool("create Vantro.tdx").status, 0);
    ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
    auto text = [](std::uint32_t slot, std::uint32_t field, const char* t) {
      WriteText(kStoreToken, slot, field, t);
    };
    auto number = [](std::uint32_t slot, std::uint32_t field, std::uint32_t v) {
      WriteNumber(kStoreToken, slot, field, v);
    };
    // Slots start at 2 because create already made the blank record in slot 1. The play counts 7,
    // 8 and 9 tell the tunes apart: after slot 3 goes, 7 and 9 remain. Users 1 and 10, at indexes
    // 0 and 9, get different numbers so that a mix-up of users shows.
    for (std::uint32_t i = 0; i < 3; ++i) {
      const std::uint32_t slot = AllocateRecord(kStoreToken);
      ASSERT_EQ(slot, i + 2);
      text(slot, FieldPath, ("/music/t" + std::to_string(i) + ".mp3").c_str());
      text(slot, FieldName, i == 0 ? "Tab\there" : "Song");
      text(slot, FieldArtist, "Artist");
      text(slot, FieldAlbum, "Album");
      number(slot, FieldPlayCount, 7 + i);
      number(slot, FieldOffensive, 6);
      number(slot, ValueFieldOf(0), 32);
      number(slot, CurrentFieldOf(0), 1000);
      number(slot, ValueFieldOf(9), 512);
      number(slot, CurrentFieldOf(9), 3);
    }
    // Leaves a hole between live records, so commands that walk the slots must skip slot 3 and
    // still reach slot 4.
    DeleteRecord(kStoreToken, 3);
    CloseStore(kStoreToken);
  }
  std::string dir_, cat_;
};

TEST_F(TessidexTest, CreateMakesANewCatalogueAndKeepsAnExistingFile) {
  ToolRun r = Tool("create Vantro.tdx");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(cat_), kTuneCatalogueSize);
  // The same command again must fail rather than replace the file; only --force may do that.
  r = Tool("create Vantro.tdx");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists"), std::string::npos);
  EXPECT_EQ(Tool("create Vantro.tdx --force").status, 0);
  EXPECT_EQ(Tool("create").status, 2);
  EXPECT_EQ(Tool("create nodir/x.tdx").status, 1);
}

TEST_F(TessidexTest, InfoListAndCsvReadWithoutWriting) {
  MakeCatalogue();
  const std::string before = Slurp(cat_);
  // The modification time is kept along with the bytes, because rewriting the file with identical
  // content would pass a comparison of bytes alone.
  struct stat st {};
  ASSERT_EQ(stat(cat_.c_str(), &st), 0);
  const auto mtime = st.st_mtim;

  ToolRun r = Tool("info Vantro.tdx");
  EXPECT_EQ(r.status, 0);
  // The numbers hang together: 10 records of 1782 bytes are 17820, which leaves 1538 bytes of the
  // 19358 ahead of them. The three live records are the blank one and slots 2 and 4.
  EXPECT_EQ(r.out, "fields: 46\ncapacity: 10\nlive: 3\nstride: 1782\nfile size: 19358\n");

  r = Tool("list Vantro.tdx");
  EXPECT_EQ(r.status, 0);
  // The blank record is listed with empty texts and zeros, and deleted slot 3 is absent. The tab
  // inside a name is printed as a backslash and a t, since a raw one would add a column. The
  // stored offensive value 6 is listed as 2.
  EXPECT_EQ(r.out,
            "1\t\t\t\t\t0\t0\t0\t0\n"
            "2\t/music/t0.mp3\tTab\\there\tArtist\tAlbum\t7\t2\t32\t1000\n"
            "4\t/music/t2.mp3\tSong\tArtist\tAlbum\t9\t2\t32\t1000\n");
  r = Tool("list --user 10 Vantro.tdx");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("4\t/music/t2.mp3\tSong\tArtist\tAlbum\t9\t2\t512\t3\n"), std::string::npos);
  EXPECT_EQ(Tool("list --user 11 Vantro.tdx").status, 2);
  // The file name stands where the user number belongs, so this is bad use rather than a missing
  // file.
  EXPECT_EQ(Tool("list --user Vantro.tdx").status, 2);

  r = Tool("csv Vantro.tdx");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string csv = Slurp(dir_ + "/Brontile.CSV");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 10);
  // Rows are parted by a lone carriage return: slot 2's row begins right after the first one.
  // Unlike the list command, the export keeps the tab in the name as it is.
  EXPECT_EQ(csv.find("\"/music/t0.mp3\",\"Tab\there\",\"Artist\",\"Album\","), csv.find('\r') + 1);
  EXPECT_EQ(Tool("csv Vantro.tdx --output out.csv").status, 0);
  EXPECT_PRED_FORMAT2(testing::SameBytes, Slurp(dir_ + "/out.csv"), csv);
  EXPECT_EQ(Tool("csv Vantro.tdx --output nodir/out.csv").status, 1);

  EXPECT_PRED_FORMAT2(testing::SameBytes, Slurp(cat_), before);
  ASSERT_EQ(stat(cat_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, mtime.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, mtime.tv_nsec);
}

TEST_F(TessidexTest, UnreadableOrDamagedFilesGetOneLineAndStatusOne) {
  MakeCatalogue();
  std::string damaged = Slurp(cat_);
  damaged[1278] = 0;
  damaged[1279] = 0;  // field count 0
  std::ofstream(dir_ + "/damaged.tdx", std::ios::binary) << damaged;
  std::ofstream(dir_ + "/short.tdx", std::ios::binary) << std::string(100, 'x');
  const char* files[] = {"missing.tdx", "damaged.tdx", "short.tdx"};
  // Three commands on three files make nine runs. Each must name its file in a single line on
  // stderr and print nothing on stdout, so a script never takes part of a listing for a whole one.
  for (const char* cmd : {"info", "list", "csv"}) {
    for (const char* file : files) {
      const ToolRun r = Tool(std::string(cmd) + " " + file);
      EXPECT_EQ(r.status, 1) << cmd << " " << file;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty());
    }
  }
  EXPECT_PRED_FORMAT2(testing::SameBytes, Slurp(dir_ + "/damaged.tdx"), damaged);
  // The csv runs above all failed, and none may leave an export under the default name.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/Brontile.CSV"));

  // A record file that is not a tune catalogue lists nothing.
  ASSERT_EQ(CreateStore((dir_ + "/other.tdx").c_str(), 1), kStoreToken);
  SetFieldType(kStoreToken, 1, kTypeText64);
  LayoutStore(kStoreToken);
  CloseStore(kStoreToken);
  ToolRun r = Tool("list other.tdx");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a tune catalogue"), std::string::npos);
  // The info command describes any record file, whatever its fields, so it accepts what list
  // refuses.
  EXPECT_EQ(Tool("info other.tdx").status, 0);
}

TEST_F(TessidexTest, HelpForTheToolAndEveryCommand) {
  ToolRun r = Tool("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* cmd :
       {"create", "info", "list", "csv", "import", "tags", "pick", "playlist", "dedupe",
        "copy-ratings", "upscore", "remove-missing", "reload", "redefault"}) {
    EXPECT_NE(r.out.find(cmd), std::string::npos) << cmd;
    // Asking for help needs no catalogue and ends with 0, whereas running the tool with no
    // arguments at all is bad use and ends with 2.
    const ToolRun help = Tool(std::string(cmd) + " --help");
    EXPECT_EQ(help.status, 0) << cmd;
    EXPECT_EQ(help.out.rfind(std::string("usage: tessidex ") + cmd, 0), 0u) << help.out;
  }
  EXPECT_EQ(Tool("").status, 2);
  r = Tool("frobnicate");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown command"), std::string::npos);
}

// The database functions as commands: each prints what it changed; bad arguments change nothing.
TEST_F(TessidexTest, DatabaseFunctionsPrintWhatTheyChanged) {
  MakeCatalogue();  // tunes in slots 2 and 4
  // The cases run in order on one catalogue, so each starts from what the earlier ones left. User
  // 2's values go from 0 to 512 by the copy and then to 32 by redefault; user 3's go to 2000 and
  // then to 32. The counts of 2 leave out the blank record. The remove-missing and reload results
  // rely on /music not being a readable folder on the machine.
  struct Case {
    std::string args;
    int status;
    std::string out;
  } const cases[] = {
      {"playlist Vantro.tdx out.m3u", 0, "wrote 2 paths to out.m3u\n"},
      {"copy-ratings Vantro.tdx 10 2", 0, "copied user 10's ratings to user 2 in 2 tunes\n"},
      {"upscore Vantro.tdx 3", 0, "set user 3's rating value to 2000 in 2 tunes\n"},
      {"redefault Vantro.tdx --from 2", 0,
       "set every rating value to 32 in 2 records from record 2\n"},
      {"dedupe Vantro.tdx", 0, "removed 0 duplicates of 2 tunes\n"},
      {"remove-missing Vantro.tdx --dry-run", 0,
       "would remove 0 of 2 tunes, kept 2 whose folder could not be read\n"},
      {"reload Vantro.tdx", 0, "reloaded 0 of 2 tunes, 2 could not be read\n"},
      {"copy-ratings Vantro.tdx 3 3", 2, ""},
      {"copy-ratings Vantro.tdx 0 3", 2, ""},
      {"upscore Vantro.tdx 11", 2, ""},
      {"upscore Vantro.tdx", 2, ""},
      {"redefault Vantro.tdx --from -3", 2, ""},
      {"redefault Vantro.tdx --from 12345678901234567890", 2, ""},
      {"redefault Vantro.tdx --from abc", 2, ""},
      {"dedupe missing.tdx", 1, ""},
      {"remove-missing Vantro.tdx --frobnicate", 2, ""},
  };
  for (const Case& c : cases) {
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    if (c.status != 0) {
      EXPECT_FALSE(r.err.empty()) << c.args;
    }
  }
  // Written by the first case, in slot order, with the blank record left out and every line ended
  // by CR LF.
  EXPECT_EQ(Slurp(dir_ + "/out.m3u"), "/music/t0.mp3\r\n/music/t2.mp3\r\n");
  ASSERT_EQ(OpenStore(cat_.c_str(), 0), kStoreToken);
  for (std::uint32_t slot : {2u, 4u}) {
    // Every user's value is 32 after redefault, including the 512 user 10 began with. That user's
    // current score is still 3, so redefault changes values and leaves scores alone.
    for (std::uint32_t u = 0; u < kUserCount; ++u) {
      EXPECT_EQ(ReadNumber(kStoreToken, slot, ValueFieldOf(u)), 32u) << slot << " " << u;
    }
    EXPECT_EQ(ReadNumber(kStoreToken, slot, CurrentFieldOf(9)), 3u);
  }
  CloseStore(kStoreToken);
}

TEST_F(TessidexTest, RemoveMissingDeletesOnlyWhatIsKnownToBeGone) {
  ASSERT_EQ(Tool("create Vantro.tdx").status, 0);
  const std::string album = dir_ + "/Music/Album";
  std::filesystem::create_directories(album);
  for (const char* n : {"a.mp3", "b.mp3"}) std::ofstream(album + "/" + n) << "x";
  ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  for (const char* n : {"a.mp3", "b.mp3", "c.mp3"}) {
    const std::uint32_t slot = AllocateRecord(kStoreToken);
    WriteText(kStoreToken, slot, FieldPath, (album + "/" + n).c_str());
  }
  CloseStore(kStoreToken);
  // With the whole folder renamed away, as when a drive is not mounted, none of the three files
  // can be found, yet none of the tunes may be deleted.
  std::filesystem::rename(dir_ + "/Music", dir_ + "/Away");
  ToolRun r = Tool("remove-missing Vantro.tdx");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "removed 0 of 3 tunes, kept 3 whose folder could not be read\n");
  std::filesystem::rename(dir_ + "/Away", dir_ + "/Music");
  // The folder is back and holds a.mp3 and b.mp3, so c.mp3 is now known to be gone and is the one
  // tune removed. The live count of 3 is the two tunes plus the blank record.
  r = Tool("remove-missing Vantro.tdx");
  EXPECT_EQ(r.out, "removed 1 of 3 tunes, kept 0 whose folder could not be read\n");
  EXPECT_EQ(Tool("info Vantro.tdx").out.find("live: 3\n") != std::string::npos, true);
}

TEST_F(TessidexTest, DatabaseFunctionsRefuseOtherRecordFilesAndUnwritableTargets) {
  MakeCatalogue();
  ASSERT_EQ(CreateStore((dir_ + "/other.tdx").c_str(), 1), kStoreToken);
  SetFieldType(kStoreToken, 1, kTypeText64);
  LayoutStore(kStoreToken);
  // One record gives the commands something they could alter, which makes the byte comparison
  // afterwards meaningful.
  AllocateRecord(kStoreToken);
  CloseStore(kStoreToken);
  const std::string other = Slurp(dir_ + "/other.tdx");
  for (const char* cmd : {"dedupe other.tdx", "remove-missing other.tdx", "upscore other.tdx 1"}) {
    const ToolRun r = Tool(cmd);
    EXPECT_EQ(r.status, 1) << cmd;
    EXPECT_NE(r.err.find("not a tune catalogue"), std::string::npos) << r.err;
  }
  EXPECT_PRED_FORMAT2(testing::SameBytes, Slurp(dir_ + "/other.tdx"), other);
  // A directory under the playlist's name cannot be replaced by a file, so the write has to fail,
  // and the directory must survive it.
  std::filesystem::create_directory(dir_ + "/folder.m3u");
  const ToolRun r = Tool("playlist Vantro.tdx folder.m3u");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot be written"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/folder.m3u"));
}

// Runs the tool in a child with a file-size limit (and SIGXFSZ at its default, as a shell leaves
// it): the tool must end on its own, with a word on stderr.
ToolRun UnderSizeLimit(const std::string& dir, const std::vector<std::string>& args, rlim_t limit) {
  ToolRun r;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return r;
  const pid_t child = fork();
  if (child == 0) {
    // An ignored signal stays ignored across exec, which would hide the case under test. At its
    // default, SIGXFSZ kills a process that writes past the limit unless the program deals with it
    // itself.
    signal(SIGXFSZ, SIG_DFL);
    rlimit l{limit, limit};
    setrlimit(RLIMIT_FSIZE, &l);
    if (chdir(dir.c_str()) != 0) _exit(99);
    // A pipe, as a file would be held to the limit too.
    dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, 1);
    std::vector<char*> argv{const_cast<char*>(TESSIDEX_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TESSIDEX_PATH, argv.data());
    // Reached only if exec failed. _exit ends the child without running the test program's exit
    // handlers or flushing its copied buffers. Both 98 and 99 are above zero, but the caller also
    // looks for the error text, so neither can pass for a proper report.
    _exit(98);
  }
  ::close(pipeFds[1]);
  char buf[4096];
  ssize_t n;
  // The loop ends when the last write end of the pipe is closed, which is why the parent gives up
  // its own first. Reading before waiting also keeps a child with much to say from blocking on a
  // full pipe.
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
    r.err.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Death by a signal comes back as the negative signal number, so the caller's check for a status
  // above zero tells an orderly failure from being killed.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return r;
}

TEST_F(TessidexTest, AFileSizeLimitIsReportedNotDiedOf) {
  MakeCatalogue();
  std::filesystem::create_directories(dir_ + "/music");
  for (int i = 0; i < 40; ++i) {
    std::ofstream(dir_ + "/music/t" + std::to_string(i) + ".mp3") << "x";
  }
  // Taking the present size as the limit allows writes inside the catalogue but no growth. It has
  // room for 10 records, and 40 new tunes cannot fit. The playlist's limit of 10 bytes is passed
  // by its first line, 13 characters of path and a line end.
  const auto size = std::filesystem::file_size(cat_);
  struct Case {
    const char* label;
    std::vector<std::string> args;
    rlim_t limit;
  };
  const Case cases[] = {
      {"a playlist past the limit", {"playlist", "Vantro.tdx", "out.m3u"}, 10},
      {"an import that grows the catalogue past it", {"import", "Vantro.tdx", "music"}, size},
  };
  for (const Case& c : cases) {
    const ToolRun r = UnderSizeLimit(dir_, c.args, c.limit);
    EXPECT_GT(r.status, 0) << c.label << ": " << r.err;
    // Either the tool's own wording or the system's text for EFBIG will do; the two may differ in
    // capitals.
    EXPECT_TRUE(r.err.find("file too large") != std::string::npos ||
                r.err.find(std::strerror(EFBIG)) != std::string::npos)
        << c.label << ": " << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.m3u"));
}

// A kill at any moment of a playlist write leaves the old file or the new one, and the next write
// leaves no temporary behind.
TEST_F(TessidexTest, KilledPlaylistWritesLeaveNothingBehindTheNextWrite) {
  ASSERT_EQ(Tool("create Vantro.tdx").status, 0);
  ASSERT_EQ(OpenStore(cat_.c_str(), 1), kStoreToken);
  std::string expected;
  // About 650 KB of playlist, so that writing it takes long enough for a kill to land in the
  // middle.
  for (int i = 0; i < 3000; ++i) {
    const std::uint32_t slot = AllocateRecord(kStoreToken);
    ASSERT_NE(slot, 0u);
    const std::string path = "/music/" + std::string(200, 'p') + std::to_string(i) + ".mp3";
    WriteText(kStoreToken, slot, FieldPath, path);
    expected += path + "\r\n";
  }
  CloseStore(kStoreToken);
  const std::string out = dir_ + "/out.m3u";
  std::mt19937 random(24);
  int killed = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = fork();
    // This must hold before the kill below: a failed fork returns -1, and kill with -1 signals
    // every process the user may signal.
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      if (chdir(dir_.c_str()) != 0) _exit(99);
      execl(TESSIDEX_PATH, TESSIDEX_PATH, "playlist", "Vantro.tdx", "out.m3u",
            static_cast<char*>(nullptr));
      _exit(98);
    }
    // Waits from 0 to just under 30 ms, so kills fall at different stages of the run. The seed
    // fixes the waits, though not where the child has got to by then.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that finished before the kill stays unreaped until waitpid, so the signal does
    // nothing to it and it is not counted here.
    if (WIFSIGNALED(status)) ++killed;
    // Early rounds may leave no playlist at all. Once there is one it must be complete; the
    // catalogue never changes, so old and new content are the same and any difference means a torn
    // write.
    if (std::filesystem::exists(out)) {
      EXPECT_EQ(Slurp(out), expected) << "round " << round;
    }
  }
  EXPECT_GT(killed, 0) << "no write was ever killed";
  // One undisturbed write has to clear away whatever temporaries the killed ones left, which the
  // walk through the directory then confirms.
  ASSERT_EQ(Tool("playlist Vantro.tdx out.m3u").status, 0);
  EXPECT_EQ(Slurp(out), expected);
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(TemporaryNameMatches("out.m3u", name) || name == "out.m3u.tmp") << name;
  }
}

}  // namespace
}  // namespace vantro
