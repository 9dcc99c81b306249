// Common ground of the selection and driver tests: a fresh AppState with the first-run settings,
// the headless platform as the current one, an optional main window with the real layout, and a
// scratch directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/play_cycle.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/headless/headless_platform.h"
#include "selection/candidate_list.h"
#include "selection/play_queue.h"
#include "selection/selection_state.h"
#include "store/store.h"
#include "tests/support/catalogue_maker.h"
#include "ui/main_window_layout.h"
#include "ui/platform_hooks.h"

namespace vantro::testing {

class LayoutEvents final : public platform::WindowEvents {
 public:
  void OnCreate(platform::Window& w) override { BuildMainWindow(w); }
  void OnCommand(platform::Window&, platform::ControlId id, std::uint32_t) override {
    commands.push_back(id);
  }
  std::vector<platform::ControlId> commands;  // posted commands as they were delivered
};

// Texts of a tune as the selection reads them: the title given, "No Data" elsewhere.
inline DetailTexts TitledTexts(const std::string& title) {
  DetailTexts t;
  for (std::string& s : t) s = kNoData;
  t[kDetailGrouping].clear();
  t[kDetailName] = title;
  return t;
}

class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    ResetSelectionState();
    ResetDriverState();
    SetPlayCycleHooks({});
    Candidates().Release();
    Queue().SetView(nullptr);
    Queue().Reset();
    SetFirstRunDefaults(State());
    State().SourceMode = kModeDataBase;
    platform::SetCurrent(&platform_);
    HookProgramToPlatform();
    SetLastPosted("Vantro.exe");
    dir_ = std::filesystem::temp_directory_path() /
           ("vantro-sel-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }

  void TearDown() override {
    Queue().SetView(nullptr);
    Queue().Reset();
    CloseStore(kStoreToken);
    Candidates().Release();
    SetPlayCycleHooks({});
    platform::SetCurrent(nullptr);
    std::filesystem::remove_all(dir_);
  }

  std::string PathIn(const std::string& name) const { return (dir_ / name).string(); }

  // Writes the catalogue and makes it the source.
  std::string UseCatalogue(const std::vector<TuneSpec>& tunes, const std::string& name = "c.tdx") {
    const std::string path = PathIn(name);
    EXPECT_TRUE(WriteCatalogue(path, tunes));
    SetText(State().SourcePath, path.c_str());
    return path;
  }

  // Makes a file with some bytes (the list sources test that files can be opened).
  std::string Touch(const std::string& name) const {
    const std::string path = PathIn(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << "x";
    return path;
  }

  // The main window with the program's layout; the System page shown so that the status lines
  // are written.
  platform::headless::HeadlessWindow& MakeWindow() {
    platform::MainWindowSpec desc;
    desc.className = "Vantro";
    desc.title = "Vantro";
    desc.width = 122;
    desc.height = 55;
    desc.events = &events_;
    platform_.CreateMainWindow(desc);
    State().ViewMode = 4;
    return *platform_.Main();
  }

  std::string StatusText() const {
    return std::string(State().StatusText.data(), TextLen(State().StatusText));
  }
  std::string Selected() const {
    return std::string(Selection().SelectedPath.data(), TextLen(Selection().SelectedPath));
  }

  platform::headless::HeadlessPlatform platform_;
  LayoutEvents events_;
  std::filesystem::path dir_;
};

}  // namespace vantro::testing
