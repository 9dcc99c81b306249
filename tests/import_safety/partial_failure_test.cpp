// Work that is done only in part is said: a line on standard error and an exit status that is not
// 0, for every way a command can fall short (a full catalogue, entries no record can hold,
// output that does not arrive, a file that cannot be written).

#include "safety_fixture.h"
#include "tests/support/catalogue_maker.h"

namespace vantro::testing {
namespace {

struct Shortfall {
  const char* name;
  std::uint32_t tunes;  // records the catalogue holds besides the blank one
  std::string (*args)(const std::string& dir, const std::string& cat);
  int status;
  const char* err;  // a line standard error holds
  const char* out;  // the start of standard output, or nullptr
};
void PrintTo(const Shortfall& s, std::ostream* os) { *os << s.name; }

// 65,530 slots at most, the blank record among them.
constexpr std::uint32_t kFull = kMaxCapacity - 1;

const Shortfall kShortfalls[] = {
    {"FolderIntoAlmostFullCatalogue", kFull - 2,
     [](const std::string& dir, const std::string& cat) {
       return "import '" + cat + "' '" + dir + "/music'";
     },
     3, "the catalogue is full: 3 not added\n",
     "added 2, already there 0, unreadable 0, not added 3"},
    {"FileIntoFullCatalogue", kFull,
     [](const std::string& dir, const std::string& cat) {
       return "import '" + cat + "' '" + dir + "/music/00000 Tune 0.mp3'";
     },
     3, "the catalogue is full: 1 not added\n", "added 0"},
    {"PlaylistNamingAFolder", 0,
     [](const std::string& dir, const std::string& cat) {
       return "import '" + cat + "' '" + dir + "/odd.m3u'";
     },
     3, "1 not added: a path empty, too long for a record, or a folder\n", "added 1"},
    {"ListToAFullDevice", 3,
     [](const std::string&, const std::string& cat) { return "list '" + cat + "' >/dev/full"; }, 1,
     "tessidex list: standard output: No space left on device\n", nullptr},
    {"InfoToAFullDevice", 3,
     [](const std::string&, const std::string& cat) { return "info '" + cat + "' >/dev/full"; }, 1,
     "tessidex info: standard output: No space left on device\n", nullptr},
    {"CsvIntoAMissingFolder", 3,
     [](const std::string& dir, const std::string& cat) {
       return "csv '" + cat + "' --output '" + dir + "/nowhere/x.csv'";
     },
     1, "cannot write the CSV file (No such file or directory)\n", nullptr},
};

class PartialFailureTest : public SafetyTest, public ::testing::WithParamInterface<Shortfall> {};

TEST_P(PartialFailureTest, IsSaidOnStandardErrorWithANonZeroExit) {
  const Shortfall& s = GetParam();
  MakeFolder("music", 5);
  std::filesystem::create_directories(dir_ + "/music/sub.mp3");
  std::ofstream(dir_ + "/odd.m3u", std::ios::binary) << dir_ << "/music/00000 Tune 0.mp3\r\n"
                                                     << dir_ << "/music/sub.mp3\r\n";
  std::vector<TuneSpec> tunes;
  tunes.reserve(s.tunes);
  for (std::uint32_t i = 0; i < s.tunes; ++i) tunes.push_back(Tune("/x/" + std::to_string(i), 1));
  ASSERT_TRUE(WriteCatalogue(cat_, tunes));

  // The redirection of the case, if any, comes after the tool's own.
  const std::string cmd = "'" TESSIDEX_PATH "' " + s.args(dir_, cat_);
  const std::string redirected = cmd.find('>') != std::string::npos
                                     ? cmd + " 2>'" + dir_ + "/err'"
                                     : cmd + " >'" + dir_ + "/out' 2>'" + dir_ + "/err'";
  const int raw = std::system(redirected.c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const std::string err = Slurp(dir_ + "/err");
  EXPECT_EQ(status, s.status) << err;
  EXPECT_NE(err.find(s.err), std::string::npos) << err;
  if (s.out != nullptr) {
    const std::string out = Slurp(dir_ + "/out");
    EXPECT_EQ(out.rfind(s.out, 0), 0u) << out;
  }
  // What could be added is there, whole; the catalogue opens.
  ASSERT_EQ(OpenStore(cat_.c_str(), 0), kStoreToken);
  EXPECT_LE(CountLive(kStoreToken), kMaxCapacity);
  CloseStore(kStoreToken);
}

INSTANTIATE_TEST_SUITE_P(Commands, PartialFailureTest, ::testing::ValuesIn(kShortfalls),
                         [](const auto& info) { return std::string(info.param.name); });

// The overview names the exit statuses that scripts meet.
TEST_F(SafetyTest, HelpDocumentsTheExitStatuses) {
  const ToolRun r = Tool("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* line : {"Exit status:", "  0  done", "  1  a file could not be opened",
                           "  2  bad usage", "  3  done in part"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace vantro::testing
