// vantro_gallery OUTDIR: draws the main window (mini, and maximised with each view), every dialog
// and both popup menus on the Qt platform, offscreen, into OUTDIR as PNG pictures, one each, for
// the README's gallery. Ends with status 1 when a picture could not be made or when a text of a
// control does not fit it (each one is named on standard error).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/main_window_events.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/settings.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_testing.h"
#include "selection/selection_state.h"
#include "store/store.h"
#include "tests/support/catalogue_maker.h"
#include "ui/database_options.h"
#include "ui/internals.h"
#include "ui/main_window_layout.h"
#include "ui/message_dialog.h"
#include "ui/tune_info.h"

namespace vantro {
namespace {

namespace qt = platform::qt_testing;

// Drives the real main window and its dialogs with made-up data. The class here only passes window
// events on to the program's own handler. Run prepares the application state and a two-tune
// catalogue before it creates the window, then goes through sizes, views, dialogs and menus. A
// dialog holds its caller until it closes, so its picture is taken by a timer callback set before
// it opens. Faults are counted, not thrown, so one run reports as many as it can. main must
// install the platform first, as Run reaches it through platform::Current().
class MainEvents : public platform::WindowEvents {
 public:
  void OnCreate(platform::Window& w) override { MainWindowEventsInstance().OnCreate(w); }
  void OnCommand(platform::Window& w, platform::ControlId id, std::uint32_t code) override {
    MainWindowEventsInstance().OnCommand(w, id, code);
  }
  void OnSize(platform::Window& w, platform::SizeEvent e) override {
    MainWindowEventsInstance().OnSize(w, e);
  }
  void OnPaint(platform::Window& w, platform::Painter& p) override {
    MainWindowEventsInstance().OnPaint(w, p);
  }
  void OnRightButtonUp(platform::Window& w) override {
    MainWindowEventsInstance().OnRightButtonUp(w);
  }
};

// Each unfit text, failed picture and missing dialog or menu adds one; Run turns any count above
// zero into status 1.
int g_faults = 0;
std::string g_out;

// A window with three unfit texts adds three faults. The picture's name leads each line, so the
// view or dialog can be found.
void Check(platform::Window& w, const std::string& name) {
  for (const std::string& line : qt::UnfitTexts(w)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), line.c_str());
    ++g_faults;
  }
}

void Save(platform::Window& w, const std::string& name) {
  // Pending layout and painting must run before the texts are measured and the picture is taken.
  // Inside Dialog this runs nested in the dialog's own modal loop.
  qt::ProcessEvents(80);
  Check(w, name);
  if (!qt::SaveWindowPicture(w, g_out + "/" + name + ".png")) {
    std::fprintf(stderr, "%s: no picture\n", name.c_str());
    ++g_faults;
  }
}

// Runs open(), which shows a modal dialog, and pictures that dialog before closing it.
void Dialog(const std::string& name, const std::function<void()>& open, int waitMs = 400) {
  bool seen = false;
  // Must be set before open(), which returns only once the dialog has closed. The callback looks
  // once, so the dialog has to be up within waitMs.
  qt::After(waitMs, [&] {
    platform::Window* d = qt::ActiveDialog();
    if (d == nullptr) return;
    Save(*d, name);
    // Set even when Save failed, as Save has then counted that fault itself.
    seen = true;
    // Lets open() return. In the message dialog, 2 is also the result of Escape and Cancel.
    d->EndDialog(2);
  });
  open();
  if (!seen) {
    std::fprintf(stderr, "%s: no dialog showed\n", name.c_str());
    ++g_faults;
  }
}

void Menu(platform::Window& main, const std::string& name, bool list) {
  bool seen = false;
  qt::After(400, [&] {
    seen = qt::SavePopupPicture(g_out + "/" + name + ".png");
    qt::AnswerPopupMenu(0);
  });
  // Set before the event is posted, since the handler runs later and must find the wanted menu in
  // the state.
  State().ListMenu = list ? 1 : 0;
  main.PostRightButtonUp();
  // The posted click is handled in here, and the callback at 400 falls well within the 900.
  qt::ProcessEvents(900);
  if (!seen) {
    std::fprintf(stderr, "%s: no menu showed\n", name.c_str());
    ++g_faults;
  }
}

int Run(const std::string& out) {
  g_out = out;
  std::filesystem::create_directories(out);
  // The process id keeps two runs at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantro-gallery-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ResetAppState();
  ResetSelectionState();
  // The defaults go in first, so that they cannot replace the values set below.
  SetFirstRunDefaults(State());
  State().FullMode = 0;
  State().SourceMode = kModeDataBase;
  // The closing slash is added by hand, as path::string() gives none here.
  SetText(State().ProgramDir, (dir.string() + "/").c_str());
  const std::string cat = (dir / "Vantro.tdx").string();
  testing::WriteCatalogue(
      cat, {testing::Tune("/music/Ada Harbour/First Tides/01 Morning Light.mp3", 32),
            testing::Tune("/music/Mira Vale/Orchard Songs/05 Glass Orchard.mp3", 32)});
  SetText(State().SourcePath, cat.c_str());

  // The window is given a pointer to this object, so it must live until Destroy() below.
  MainEvents events;
  platform::MainWindowSpec desc;
  desc.className = "Vantro";
  desc.title = "Vantro";
  desc.x = 0;
  desc.y = 0;
  desc.width = 122;
  desc.height = 55;
  desc.events = &events;
  platform::Window* main = platform::Current().CreateMainWindow(desc);
  if (main == nullptr) return 1;
  main->Show(platform::ShowCommand::Normal);
  qt::ProcessEvents(100);
  Save(*main, "mini");

  main->Show(platform::ShowCommand::Maximize);
  // Maximising may take effect only after some events, so the wait is for the state itself, up to
  // 2000 ms.
  qt::ProcessUntil([&] { return main->IsMaximized(); }, 2000);
  const char* rows[][5] = {
      {"Morning Light", "Ada Harbour", "First Tides",
       "/music/Ada Harbour/First Tides/01 Morning Light.mp3", "Audio"},
      {"Paper Lanterns", "The Quiet Engines", "Signals",
       "/music/The Quiet Engines/Signals/03 Paper Lanterns.mp3", "Audio"},
      {"Glass Orchard", "Mira Vale", "Orchard Songs",
       "/music/Mira Vale/Orchard Songs/05 Glass Orchard.mp3", "Audio"},
  };
  // The rows go straight into the list control, without the program's queue. Inserting fills
  // column 0; columns 1 to 4 are set afterwards.
  for (int r = 0; r < 3; ++r) {
    main->ListInsertRow(ids::kQueueList, r, rows[r][0]);
    for (int c = 1; c < 5; ++c) main->ListSetCell(ids::kQueueList, r, c, rows[r][c]);
  }
  // In the combo's order, since v is both the combo index and the index of the picture's name: 5
  // gives full-help.
  const char* views[] = {"tune", "file", "filter", "misc", "system", "help"};
  for (int v = 0; v < 6; ++v) {
    main->ComboSelect(ids::kViewCombo, v);
    // Sends the command that a user's choice would send, so the shown view follows the combo.
    MainWindowEventsInstance().OnCommand(*main, ids::kViewCombo, platform::kSelChange);
    qt::ProcessEvents(100);
    Save(*main, std::string("full-") + views[v]);
  }

  Dialog("message-import", [&] {
    ShowMessage(main, "Import Complete", "", "43 new tunes",
                "5 files skipped: 3 .flac, 2 .ogg \u2014 tick All to include them");
  });
  Dialog("message-question", [&] {
    AskQuestion(main, "This can only be done in DataBase mode.", "",
                "Do you want to change to database mode ", "and create new Database?");
  });
  Dialog("about", [&] { ShowAbout(main); });
  Dialog("welcome", [&] { ShowWelcome(); });
  Dialog("rating-pad", [&] { RunRatingPad(main); });
  // Tune records start at 2, so this is the first tune written above, "Morning Light".
  State().TuneInfoRecord = 2;
  Dialog(
      "tune-info", [&] { ShowTuneInfo(*main); }, 1500);
  Dialog("database-options", [&] { ShowDatabaseOptions(*main); });
  Dialog("internals", [&] { ShowInternals(*main); });
  Menu(*main, "menu-window", false);
  Menu(*main, "menu-list", true);

  // The store is closed and the window destroyed before the directory with the catalogue is
  // removed.
  CloseStore(kStoreToken);
  main->Destroy();
  qt::ProcessEvents(50);
  std::filesystem::remove_all(dir);
  return g_faults == 0 ? 0 : 1;
}

}  // namespace
}  // namespace vantro

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantro_gallery OUTDIR\n");
    return 2;
  }
  // Copied before Qt receives argv, because a Qt application takes its own options out of it.
  const std::string out = argv[1];
  // A 1280 x 800 screen, as the program's layout is seen on a small laptop.
  const std::string config = "/tmp/vantro-gallery-screen-" + std::to_string(::getpid()) + ".json";
  if (std::FILE* f = std::fopen(config.c_str(), "w")) {
    std::fputs(R"({"screens":[{"name":"main","x":0,"y":0,"width":1280,"height":800,)"
               R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})",
               f);
    std::fclose(f);
  }
  const std::string qpa = "offscreen:configfile=" + config;
  // Qt reads this variable when the application is created, so it must be set before
  // CreateQtPlatform. The 1 replaces a value already in the environment.
  setenv("QT_QPA_PLATFORM", qpa.c_str(), 1);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  const int code = vantro::Run(out);
  // Cleared first, so that Current() never points to a destroyed platform.
  vantro::platform::SetCurrent(nullptr);
  platform.reset();
  std::remove(config.c_str());
  return code;
}
