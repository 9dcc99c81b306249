// Start-up from a settings file whose words hold the extremes: each word of the record at 0,
// -1 (2^32 - 1), 2^31 - 1 and 2^31, the rest as a first run leaves them. The program must start,
// play from its catalogue for a while, show every view and save on its way out; run under the
// sanitizers, any read past a table or overflow is a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/main_window_events.h"
#include "app/play_cycle.h"
#include "app/startup.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "tests/support/selection_fixture.h"

namespace vantro {
namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessWindow;

// Runs one parameterised test for each pair of a settings word and an extreme value. The table
// gives each word a name and an accessor, so the body can overwrite a word by index without
// knowing which one it is. The body builds a small catalogue, writes a first-run record with that
// one word changed, starts the program from it and drives the headless window until it closes. The
// settings file must be in place before StartUp, which reads it.
struct SettingsWord {
  const char* name;
  Word& (*of)(SettingsRecord&);
};

// The argument is used as text as well as code, so array elements work too: TypeFlags[3] gives the
// name "TypeFlags[3]" and a lambda without captures, which converts to the plain function pointer.
#define VANTRO_WORD(f)                                  \
  SettingsWord {                                        \
#f, [](SettingsRecord & r) -> Word& { return r.f; } \
  }
// Array fields are sampled, not listed in full. The suite below takes its range from this table's
// size, so a new entry gets its four cases without another edit.
const SettingsWord kWords[] = {
    VANTRO_WORD(CoverArt),         VANTRO_WORD(SourceMode),      VANTRO_WORD(PrepareCount),
    VANTRO_WORD(AllTypes),         VANTRO_WORD(FullMode),        VANTRO_WORD(OnTop),
    VANTRO_WORD(FullMovie),        VANTRO_WORD(TrayMode),        VANTRO_WORD(DiscArt),
    VANTRO_WORD(DatabaseFunction), VANTRO_WORD(SavePos),         VANTRO_WORD(WindowLeft),
    VANTRO_WORD(WindowTop),        VANTRO_WORD(CurrentUser),     VANTRO_WORD(AltMode),
    VANTRO_WORD(AutoPlay),         VANTRO_WORD(MinimiseOnPlay),  VANTRO_WORD(Reserved668),
    VANTRO_WORD(TypeFlags[0]),     VANTRO_WORD(TypeFlags[3]),    VANTRO_WORD(TypeFlags[7]),
    VANTRO_WORD(ViewMode),         VANTRO_WORD(OffensiveLimit),  VANTRO_WORD(ColumnWidths[0]),
    VANTRO_WORD(ColumnWidths[2]),  VANTRO_WORD(ColumnWidths[4]), VANTRO_WORD(RatingValues[0]),
    VANTRO_WORD(RatingValues[4]),  VANTRO_WORD(RatingValues[9]), VANTRO_WORD(TargetValue),
    VANTRO_WORD(ImportValue),      VANTRO_WORD(HistoryOn),       VANTRO_WORD(DirToId),
    VANTRO_WORD(MinRate),          VANTRO_WORD(NoArtistRepeat),
};
#undef VANTRO_WORD

constexpr std::uint32_t kExtremes[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u};

class SettingsWordTest
    : public testing::SelectionTest,
      public ::testing::WithParamInterface<std::tuple<std::size_t, std::uint32_t>> {};

TEST_P(SettingsWordTest, StartsPlaysAndSaves) {
  const auto [index, value] = GetParam();
  std::vector<testing::TuneSpec> tunes;
  for (int i = 0; i < 30; ++i) {
    tunes.push_back(testing::Tune("/m/t" + std::to_string(i) + ".mp3", 512, 990,
                                  "Artist " + std::to_string(i % 4)));
  }
  const std::string catalogue = UseCatalogue(tunes);
  SettingsRecord saved;
  SetFirstRunDefaults(saved);
  saved.SourceMode = kModeDataBase;
  SetText(saved.SourcePath, catalogue.c_str());
  SetText(saved.UserPatterns[0], "122");
  // Goes last so that the word under test wins over the set-up above: for SourceMode the extreme
  // replaces kModeDataBase.
  kWords[index].of(saved) = value;
  const std::string programDir = dir_.string() + "/";
  ASSERT_TRUE(WriteSettingsFile(programDir + kSettingsFileName, saved));

  // The player's part of a tune start: the first queued entry goes.
  PlayCycleHooks hooks;
  hooks.PlayNext = [this] {
    AppState& s = State();
    HeadlessWindow* w = platform_.Main();
    // ClaimFlag stands last because this return releases nothing: claimed any sooner, BusyFlag
    // would stay held whenever the queue is empty.
    if (w == nullptr || s.QueueCount == 0 || !ClaimFlag(s.BusyFlag)) return;
    Queue().TakeFront(nullptr);
    ReleaseFlag(s.BusyFlag);
    s.PlayRequest = kPlayNone;
  };
  SetPlayCycleHooks(hooks);

  ResetAppState();
  char arg0[] = "vantro";
  char* argv[] = {arg0};
  platform::Window* started = StartUp(platform_, 1, argv, programDir);
  ASSERT_NE(started, nullptr) << kWords[index].name;
  HeadlessWindow& w = *platform_.Main();
  platform_.Pump();

  w.Show(platform::ShowCommand::Maximize);
  // The word under test may already have started play, and the same button would then stop it.
  if (State().Playing == 0) w.Click(ids::kPlayStop);
  for (int second = 0; second < 15; ++second) {
    platform_.AdvanceTime(1000);
    platform_.RunIdleThreads();
    // Five skips, after the ticks of seconds 2, 5, 8, 11 and 14.
    if (second % 3 == 2) w.Click(ids::kSkip);
  }
  const int views = static_cast<int>(w.Find(ids::kViewCombo)->items.size());
  for (int view = 0; view < views; ++view) w.ChooseItem(ids::kViewCombo, view);
  w.Show(platform::ShowCommand::Restore);
  platform_.AdvanceTime(2000);
  platform_.RunIdleThreads();

  w.UserClose();
  platform_.Pump();
  EXPECT_TRUE(platform_.QuitRequested()) << kWords[index].name;
  EXPECT_EQ(fs::file_size(programDir + kSettingsFileName), kSettingsFileSize) << kWords[index].name;
}

std::string CaseName(const ::testing::TestParamInfo<SettingsWordTest::ParamType>& info) {
  std::string name = kWords[std::get<0>(info.param)].name;
  for (char& c : name) {
    // GoogleTest allows only letters, digits and underscores in a case name, so TypeFlags[0] with
    // 4294967295 becomes TypeFlags_0__4294967295.
    if (c == '[' || c == ']') c = '_';
  }
  return name + "_" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryWord, SettingsWordTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kWords)),
                                            ::testing::ValuesIn(kExtremes)),
                         CaseName);

}  // namespace
}  // namespace vantro
