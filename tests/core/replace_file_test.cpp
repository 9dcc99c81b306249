// The whole-file replace: nobody else can steer it, the mode stays, killed writes are cleaned up.
#include "core/replace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace vantro {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so the tests compare with texts that are not
// empty.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Unlike ReplaceFile this writes through a link and truncates in place. The stream is a temporary
// object, closed at the end of the statement, so the bytes can be read by the next line.
void Put(const std::string& path, const std::string& body) {
  std::ofstream(path, std::ios::binary) << body;
}

// lstat looks at the path itself, so a link is not followed. The mask drops the file type and
// keeps the permission, set-id and sticky bits; a missing file gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Also counts the plain target + ".tmp", which TemporaryNameMatches refuses, so that a leftover of
// either form makes a test fail.
std::vector<std::string> Temporaries(const std::string& dir, const std::string& target) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (TemporaryNameMatches(target, name) || name == target + ".tmp") found.push_back(name);
  }
  return found;
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it made into this array, so it must be writable and not a pointer to
    // a literal. The folder is created with mode 0700.
    char tmpl[] = "/tmp/vantro-replace-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    target_ = dir_ + "/list.m3u";
  }
  void TearDown() override { fs::remove_all(dir_); }
  bool Write(const std::string& body) { return ReplaceFile(target_, body.data(), body.size()); }
  std::string dir_, target_;
};

// The accepted form is a dot, the target name, a dot, sixteen lower-case hex digits and ".tmp".
// The refused names depart from it in one place or another: fifteen digits, seventeen digits, no
// leading dot, another target.
TEST(TemporaryName, FormIsTiedToTheTarget) {
  struct Case {
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {".list.m3u.0123456789abcdef.tmp", true},
      {".list.m3u.0123456789ABCDEF.tmp", false},  // the writer makes lower-case digits only
      {".list.m3u.0123456789abcde.tmp", false},
      {".list.m3u.0123456789abcdef0.tmp", false},
      {".list.m3u.0123456789abcdef.tmpx", false},
      {"list.m3u.0123456789abcdef.tmp", false},
      {".other.m3u.0123456789abcdef.tmp", false},
      {".list.m3u0123456789abcdef.tmp", false},
      {"list.m3u.tmp", false},
      {"list.m3u", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TemporaryNameMatches("list.m3u", c.name), c.matches) << c.name;
}

TEST_F(ReplaceFileTest, KeepsTheModeOfTheFileItReplacesAndTheUmaskForANewOne) {
  // The umask belongs to the whole process, so the old value is put back at the end. With 027 a
  // new file asked for with 0666 becomes 0640.
  const mode_t before = ::umask(027);
  ASSERT_TRUE(Write("first"));
  EXPECT_EQ(ModeOf(target_), 0640u) << "a new file follows the umask";
  // 0644 and 0660 would both shrink to 0640 if the umask were applied to a replacement. 0400 shows
  // that the old file need not be writable for its content to be replaced.
  for (mode_t mode : {0600u, 0644u, 0660u, 0400u}) {
    ASSERT_EQ(::chmod(target_.c_str(), mode), 0);
    ASSERT_TRUE(Write("again " + std::to_string(mode)));
    EXPECT_EQ(ModeOf(target_), mode);
    EXPECT_EQ(Slurp(target_), "again " + std::to_string(mode));
  }
  ::umask(before);
  EXPECT_TRUE(Temporaries(dir_, "list.m3u").empty());
}

TEST_F(ReplaceFileTest, ALinkAtTheTargetIsReplacedNotFollowed) {
  const std::string victim = dir_ + "/victim";
  Put(victim, "keep");
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(victim.c_str(), target_.c_str()), 0);
  ASSERT_TRUE(Write("new"));
  EXPECT_EQ(Slurp(victim), "keep");
  // Taking over the mode of the old file must not reach through the link either.
  EXPECT_EQ(ModeOf(victim), 0600u);
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_EQ(Slurp(target_), "new");
}

TEST_F(ReplaceFileTest, LeftoversOfKilledWritesAreRemovedAndNothingElse) {
  Put(target_, "old");
  const std::string mine = dir_ + "/.list.m3u.00112233445566ff.tmp";
  const std::string busy = dir_ + "/.list.m3u.aaaaaaaaaaaaaaaa.tmp";
  const std::string link = dir_ + "/.list.m3u.bbbbbbbbbbbbbbbb.tmp";
  const std::string linked = dir_ + "/linked";
  const std::string otherTarget = dir_ + "/.other.m3u.00112233445566ff.tmp";
  const std::string lookalike = dir_ + "/.list.m3u.not-one-of-ours.tmp";
  // Only the first of these is a true leftover: its name fits the target and nobody holds its
  // lock. The others each fail one condition, by a lock, another target name or a middle part that
  // is not hex; "linked" is merely what the link points to.
  for (const std::string& p : {mine, busy, linked, otherTarget, lookalike}) Put(p, "x");
  ASSERT_EQ(::symlink(linked.c_str(), link.c_str()), 0);
  // A write of the same file still going holds its temporary's lock.
  const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // An flock lock belongs to the open file description, so ReplaceFile meets it as a conflict even
  // though it runs in this same process. A read-only descriptor is enough for an exclusive lock.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(Write("new"));
  EXPECT_EQ(Slurp(target_), "new");
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(busy)) << "an unfinished write keeps its temporary";
  // is_symlink looks at the link itself, where exists would follow it and report on "linked".
  EXPECT_TRUE(fs::is_symlink(link)) << "a link is never taken for a leftover";
  EXPECT_EQ(Slurp(linked), "x");
  EXPECT_TRUE(fs::exists(otherTarget));
  EXPECT_TRUE(fs::exists(lookalike));
  ::close(held);
  // Closing the descriptor gave up the lock, so the same name now counts as a leftover.
  ASSERT_TRUE(Write("newer"));
  EXPECT_FALSE(fs::exists(busy));
}

TEST_F(ReplaceFileTest, FailuresLeaveTheTargetAndTellTheCause) {
  Put(target_, "old");
  errno = 0;
  EXPECT_FALSE(ReplaceFile(dir_ + "/no/such/x.m3u", "a", 1));
  EXPECT_EQ(errno, ENOENT);
  // The folder is not empty, so a replace that got past the directory would have to destroy
  // "inside".
  fs::create_directories(dir_ + "/folder.m3u/inside");
  EXPECT_FALSE(ReplaceFile(dir_ + "/folder.m3u", "a", 1));
  EXPECT_TRUE(fs::is_directory(dir_ + "/folder.m3u/inside"));

  // A file-size limit: with SIGXFSZ ignored the write fails with EFBIG.
  const std::string big(4096, 'b');
  // The limit is set in a child process, because a lowered hard limit cannot be raised again by an
  // ordinary user and would hold for the tests that follow.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    errno = 0;
    const bool ok = ReplaceFile(target_, big.data(), big.size());
    // _exit leaves without running the cleanup of the copied test program. 0 means failed with
    // EFBIG, 1 means the write was reported as good, 2 means failed with another errno.
    _exit(ok ? 1 : (errno == EFBIG ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp(target_), "old");
  EXPECT_TRUE(Temporaries(dir_, "list.m3u").empty());
  EXPECT_TRUE(Temporaries(dir_, "folder.m3u").empty());
}

// What another user may do in a shared folder with the sticky bit (/tmp, say): plant links where
// the writer might put its temporary or its file. Needs root to act as that other user.
TEST_F(ReplaceFileTest, AnotherUsersLinksInAStickyFolderSteerNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const uid_t other = 65534;  // nobody: owns nothing here
  const std::string shared = dir_ + "/shared";
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  // mkdtemp made the folder for its owner alone; without this the other user could not reach
  // "shared" inside it.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  const std::string victim = dir_ + "/victim";
  Put(victim, "secret");
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  const std::string owned = shared + "/mine.m3u";
  Put(owned, "mine");
  ASSERT_EQ(::chmod(owned.c_str(), 0600), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first, since setgid would be refused once setuid has given up root.
    if (::setgid(other) != 0 || ::setuid(other) != 0) _exit(3);
    // In the loop below symlink stands before "&& ok", so each link is tried even after one has
    // failed.
    bool ok = true;
    // The old fixed temporary name, a name of the leftover form, and the target itself.
    for (const char* name : {"/mine.m3u.tmp", "/.mine.m3u.0000000000000000.tmp", "/theirs.m3u"})
      ok = ::symlink(victim.c_str(), (shared + name).c_str()) == 0 && ok;
    // An ordinary file with a valid leftover name and no lock on it: what sets it apart from a
    // leftover of ours is its owner.
    std::ofstream(shared + "/.mine.m3u.1111111111111111.tmp") << "theirs";
    _exit(ok ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not act as another user";

  const std::string body = "replaced";
  EXPECT_TRUE(ReplaceFile(owned, body.data(), body.size()));
  EXPECT_EQ(Slurp(owned), "replaced");
  EXPECT_EQ(ModeOf(owned), 0600u) << "a 0600 file stays 0600";
  // Their link at the name to be written is replaced (root may, in a sticky folder) or the
  // write fails (anyone else); it is never written through.
  const std::string theirs = shared + "/theirs.m3u";
  if (ReplaceFile(theirs, body.data(), body.size())) {
    EXPECT_FALSE(fs::is_symlink(theirs));
    EXPECT_EQ(Slurp(theirs), "replaced");
  } else {
    EXPECT_TRUE(fs::is_symlink(theirs));
  }
  // Root may write a 0600 file, so permissions did not protect the victim; unchanged text means
  // the link was not followed.
  EXPECT_EQ(Slurp(victim), "secret");
  EXPECT_EQ(ModeOf(victim), 0600u);
  EXPECT_TRUE(fs::is_symlink(shared + "/mine.m3u.tmp"));
  EXPECT_TRUE(fs::is_symlink(shared + "/.mine.m3u.0000000000000000.tmp"));
  EXPECT_EQ(Slurp(shared + "/.mine.m3u.1111111111111111.tmp"), "theirs")
      << "another user's file is never removed";
}

// The same with the writer an ordinary user too, whom the sticky bit holds to its own names.
TEST_F(ReplaceFileTest, AnOrdinaryWriterInAStickyFolderIsNotSteeredByAnotherUsersLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
  // setuid and setgid take bare numbers, so these ids need no account on the machine.
  const uid_t writer = 65533, other = 65534;
  const std::string shared = dir_ + "/shared";
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  const std::string victim = shared + "/victim", owned = shared + "/mine.m3u";
  // Runs work in a child process under the given user id and returns its exit code. 90 means the
  // change of user failed and 100 that the child did not exit normally, so work has to keep to
  // other codes. Files it writes remain, but changes to captured variables are lost with the
  // child.
  auto as = [](uid_t uid, const std::function<int()>& work) {
    const pid_t child = fork();
    if (child == 0) {
      if (::setgid(uid) != 0 || ::setuid(uid) != 0) _exit(90);
      _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  };
  // The victim belongs to the writer itself, so a write through the link would be permitted and
  // would show in its text.
  ASSERT_EQ(as(writer,
               [&] {
                 Put(victim, "secret");
                 Put(owned, "mine");
                 return ::chmod(victim.c_str(), 0600) == 0 && ::chmod(owned.c_str(), 0600) == 0 ? 0
                                                                                                : 1;
               }),
            0);
  ASSERT_EQ(as(other,
               [&] {
                 bool ok = true;
                 for (const char* name : {"/mine.m3u.tmp", "/theirs.m3u"})
                   ok = ::symlink(victim.c_str(), (shared + name).c_str()) == 0 && ok;
                 return ok ? 0 : 1;
               }),
            0);
  EXPECT_EQ(as(writer,
               [&] {
                 const std::string body = "replaced";
                 if (!ReplaceFile(owned, body.data(), body.size())) return 1;
                 // The sticky bit stops the writer from renaming over a link that belongs to
                 // someone else, so here success is the error, told apart by code 2.
                 if (ReplaceFile(shared + "/theirs.m3u", body.data(), body.size())) return 2;
                 return 0;
               }),
            0);
  EXPECT_EQ(Slurp(owned), "replaced");
  EXPECT_EQ(ModeOf(owned), 0600u);
  EXPECT_EQ(Slurp(victim), "secret");
  EXPECT_EQ(ModeOf(victim), 0600u);
  EXPECT_TRUE(fs::is_symlink(shared + "/theirs.m3u"));
}

}  // namespace
}  // namespace vantro
