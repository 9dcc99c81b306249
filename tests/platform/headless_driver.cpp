/*
 * Runs tests written against the Driver interface on the headless platform. The driver owns one
 * HeadlessPlatform and makes it the current platform for as long as the driver lives. Clicks,
 * drops and closes go to the window the test passes in, while keys, time, sound and media go to
 * the platform. Answers to dialogs, message boxes and popups are set beforehand and used when the
 * code under test opens one.
 */
#include "platform/headless/headless_platform.h"
#include "tests/platform/driver.h"

namespace vantro::platform::test {

namespace {

using headless::HeadlessPlatform;
using headless::HeadlessWindow;

// A window of another platform throws std::bad_cast here instead of being misread.
HeadlessWindow& H(Window& w) { return dynamic_cast<HeadlessWindow&>(w); }

class HeadlessDriver final : public Driver {
 public:
  HeadlessDriver() { SetCurrent(&p_); }
  // The body runs before p_ is destroyed, so the current platform is cleared while it still
  // exists.
  ~HeadlessDriver() override { SetCurrent(nullptr); }
  std::string Name() const override { return "headless"; }
  Platform& P() override { return p_; }
  void Pump() override { p_.Pump(); }
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs) override {
    return p_.PumpUntil(done, timeoutMs);
  }
  void Pass(int ms) override { p_.AdvanceTime(static_cast<std::uint32_t>(ms)); }
  void PressKey(std::uint32_t vk) override { p_.PressKey(vk); }
  bool Click(Window& w, ControlId id) override { return H(w).Click(id); }
  bool ChooseItem(Window& w, ControlId id, int index) override {
    return H(w).ChooseItem(id, index);
  }
  bool MoveSlider(Window& w, ControlId id, int pos) override { return H(w).MoveSlider(id, pos); }
  bool Spin(Window& w, ControlId id, int steps) override { return H(w).Spin(id, steps); }
  bool DoubleClickRow(Window& w, ControlId id, int row) override {
    return H(w).DoubleClickRow(id, row);
  }
  bool RightClick(Window& w, ControlId id) override { return H(w).RightClick(id); }
  bool DropPaths(Window& w, const std::vector<std::string>& paths) override {
    if (paths.empty()) return false;
    H(w).DropPaths(paths);
    return true;
  }
  void UserClose(Window& w) override { H(w).UserClose(); }
  void WhenDialogOpens(std::function<void(Window&)> script) override {
    p_.QueueDialog([script = std::move(script)](HeadlessWindow& d) { script(d); });
  }
  void WhenMessageBoxOpens(std::function<void(const std::string&)> seen) override {
    p_.SetMessageBoxHook([this, seen = std::move(seen)](const headless::MessageBoxShown& box) {
      auto keep = seen;  // the hook is replaced below, which destroys this lambda
      p_.SetMessageBoxHook(nullptr);
      // The hook is already cleared here, so the callback may set one for the next box without
      // losing it.
      keep(box.text);
    });
  }
  void AnswerOpenFile(std::optional<std::string> path) override {
    p_.QueueOpenFile(path ? std::optional<FileDialogAnswer>(FileDialogAnswer{*path, 1})
                          : std::nullopt);
  }
  void AnswerSaveFile(std::optional<std::string> path) override {
    p_.QueueSaveFile(path ? std::optional<FileDialogAnswer>(FileDialogAnswer{*path, 1})
                          : std::nullopt);
  }
  void AnswerFolder(std::optional<std::string> path) override { p_.QueueFolder(std::move(path)); }
  void AnswerPopup(std::uint32_t id) override { p_.QueuePopupAnswer(id); }
  std::string TrayTip() override { return p_.TrayTip(); }
  void ProvideMedia(const std::string& path, std::uint32_t durationMs) override {
    p_.SetMedia(path, headless::FakeMedia{durationMs, true, false});
  }
  void UseRealThreads() override { p_.SetThreadMode(headless::ThreadMode::Real); }
  bool TakeAwaySound() override {
    p_.SetSoundOutput(false);
    return true;
  }
  // The fake player draws nothing anywhere.
  std::optional<Rect> VideoOnScreen(bool* filled, bool* supported) override {
    // Either pointer may be null. Reporting no support lets a test skip instead of taking the
    // empty result for a missing picture.
    if (filled) *filled = false;
    if (supported) *supported = false;
    return std::nullopt;
  }
  long PixelAt(Window& w, int x, int y) override {
    // The last paint call covering the point wins, as on a screen. A call that is not an image
    // resets the answer to -1, which means no known colour.
    long colour = -1;
    for (const auto& call : H(w).Paint()) {
      const Rect& r = call.rect;
      if (x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h) continue;
      if (call.kind != headless::PaintCall::Kind::DrawImage) {
        colour = -1;
        continue;
      }
      const Image& im = call.image;
      // Scales the point to a source pixel: 5 pixels into a rectangle 8 wide, an image 4 wide
      // gives column 5 * 4 / 8 = 2. The bounds test above rules out a zero width or height.
      int sx = (x - r.x) * im.width / r.w, sy = (y - r.y) * im.height / r.h;
      colour =
          static_cast<long>(im.pixels[static_cast<std::size_t>(sy * im.width + sx)] & 0xFFFFFF);
    }
    return colour;
  }
  std::size_t WindowsHeld() override { return p_.WindowCount(); }
  void Reset() override {
    if (Window* w = p_.MainWindow()) w->Destroy();
    // Undoes TakeAwaySound, so the next round has its sound again.
    p_.SetSoundOutput(true);
  }

 private:
  HeadlessPlatform p_;
};

}  // namespace

std::unique_ptr<Driver> MakeHeadlessDriver() { return std::make_unique<HeadlessDriver>(); }

}  // namespace vantro::platform::test
