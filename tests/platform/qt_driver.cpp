#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_testing.h"
#include "tests/platform/driver.h"

namespace vantro::platform::test {

namespace qtt = vantro::platform::qt_testing;

namespace {

// How long a dialog script may leave its dialog open before the driver ends it (with -1).
constexpr int kDialogGraceMs = 3000;
// How long the driver waits for an expected dialog, box or menu to show.
constexpr int kShowWaitMs = 5000;

class QtTestDriver final : public Driver {
 public:
  QtTestDriver() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform_ = CreateQtPlatform(argc_, argv_);
    SetCurrent(platform_.get());
  }
  ~QtTestDriver() override {
    SetCurrent(nullptr);
    platform_.reset();
  }
  std::string Name() const override { return "qt"; }
  Platform& P() override { return *platform_; }
  void Pump() override { qtt::ProcessEvents(5); }
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs) override {
    return qtt::ProcessUntil(done, timeoutMs);
  }
  void Pass(int ms) override { qtt::ProcessEvents(ms); }
  void PressKey(std::uint32_t vk) override { qtt::PressKey(vk); }
  bool Click(Window& w, ControlId id) override { return qtt::Click(w, id); }
  bool ChooseItem(Window& w, ControlId id, int index) override {
    return qtt::ChooseItem(w, id, index);
  }
  bool MoveSlider(Window& w, ControlId id, int pos) override { return qtt::MoveSlider(w, id, pos); }
  bool Spin(Window& w, ControlId id, int steps) override { return qtt::Spin(w, id, steps); }
  bool DoubleClickRow(Window& w, ControlId id, int row) override {
    return qtt::DoubleClickRow(w, id, row);
  }
  bool RightClick(Window& w, ControlId id) override { return qtt::RightClick(w, id); }
  bool DropPaths(Window& w, const std::vector<std::string>& paths) override {
    return qtt::DropOnWindow(w, paths);
  }
  void UserClose(Window& w) override { qtt::UserClose(w); }

  void WhenDialogOpens(std::function<void(Window&)> script) override {
    scripts_.push_back(std::move(script));
    if (scripts_.size() == 1) Watch(kShowWaitMs / 10);
  }
  void WhenMessageBoxOpens(std::function<void(const std::string&)> seen) override {
    Poll(kShowWaitMs / 10, [seen = std::move(seen)] {
      std::string text;
      if (!qtt::AnswerMessageBox(&text)) return false;
      seen(text);
      return true;
    });
  }
  void AnswerOpenFile(std::optional<std::string> path) override { AnswerFile(std::move(path)); }
  void AnswerSaveFile(std::optional<std::string> path) override { AnswerFile(std::move(path)); }
  void AnswerFolder(std::optional<std::string> path) override { AnswerFile(std::move(path)); }
  void AnswerPopup(std::uint32_t id) override {
    Poll(kShowWaitMs / 10, [id] { return qtt::AnswerPopupMenu(id); });
  }
  std::string TrayTip() override { return qtt::TrayTip(); }
  void ProvideMedia(const std::string&, std::uint32_t) override {}
  void UseRealThreads() override {}
  bool TakeAwaySound() override {
    // A sound card would be found without the server; a sound server is taken away by pointing
    // the players at one that is not there.
    if (std::filesystem::exists("/dev/snd")) return false;
    if (!savedPulse_) {
      const char* was = std::getenv("PULSE_SERVER");
      savedPulse_ = was != nullptr ? std::string(was) : std::string();
    }
    ::setenv("PULSE_SERVER", "unix:/nonexistent/vantro-no-sound", 1);
    return true;
  }
  long PixelAt(Window& w, int x, int y) override { return qtt::PixelAt(w, x, y); }
  std::optional<Rect> VideoOnScreen(bool* filled, bool* supported) override {
    if (supported) *supported = true;
    return qtt::ShownVideo(filled);
  }
  std::size_t WindowsHeld() override { return qtt::WindowCount() + qtt::DialogWidgetCount(); }
  void Reset() override {
    if (savedPulse_) {
      if (savedPulse_->empty()) {
        ::unsetenv("PULSE_SERVER");
      } else {
        ::setenv("PULSE_SERVER", savedPulse_->c_str(), 1);
      }
      savedPulse_.reset();
    }
    scripts_.clear();
    if (Window* w = platform_->MainWindow()) w->Destroy();
    qtt::ProcessEvents(5);
  }

 private:
  // Retries f every 10 ms from the event loop (modal loops included) until it succeeds.
  void Poll(int tries, std::function<bool()> f) {
    qtt::After(10, [this, tries, f = std::move(f)]() mutable {
      if (f() || tries <= 0) return;
      Poll(tries - 1, std::move(f));
    });
  }
  void AnswerFile(std::optional<std::string> path) {
    Poll(kShowWaitMs / 10, [path = std::move(path)] { return qtt::AnswerFileDialog(path); });
  }
  // Waits for a dialog not scripted before, then runs the first script on it.
  void Watch(int tries) {
    qtt::After(10, [this, tries] {
      if (scripts_.empty()) return;
      Window* d = qtt::ActiveDialog();
      const std::uint64_t serial = qtt::ActiveDialogSerial();
      if (!d || serial == lastDialog_) {
        if (tries > 0) Watch(tries - 1);
        return;
      }
      lastDialog_ = serial;
      auto script = std::move(scripts_.front());
      scripts_.pop_front();
      if (!scripts_.empty()) Watch(kShowWaitMs / 10);  // a nested dialog opens from the script
      script(*d);
      // A script that left its dialog open would hang the test: end it after a grace period.
      qtt::After(kDialogGraceMs, [serial] {
        if (qtt::ActiveDialogSerial() == serial) qtt::ActiveDialog()->EndDialog(-1);
      });
    });
  }

  std::optional<std::string> savedPulse_;  // PULSE_SERVER as it was before TakeAwaySound
  int argc_ = 1;
  char arg0_[8] = "test";
  char* argvStore_[2] = {arg0_, nullptr};
  char** argv_ = argvStore_;
  std::unique_ptr<Platform> platform_;
  std::deque<std::function<void(Window&)>> scripts_;
  std::uint64_t lastDialog_ = 0;  // the serial of the dialog last scripted
};

std::unique_ptr<QtTestDriver> g_qt;

}  // namespace

Driver* QtDriver() {
  if (!g_qt) g_qt = std::make_unique<QtTestDriver>();
  return g_qt.get();
}

void EndQtDriver() { g_qt.reset(); }

}  // namespace vantro::platform::test
