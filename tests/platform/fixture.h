// The fixture that runs a contract case on each platform implementation.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/driver.h"

namespace vantro::platform::test {

// Records what a window is told, and lets a case act on some events.
class Recorder : public WindowEvents {
 public:
  // Default equality lets a case compare the whole commands vector with an expected list such as
  // {{5, 0}, {6, 0}}.
  struct Command {
    ControlId id;
    std::uint32_t code;
    bool operator==(const Command&) const = default;
  };
  std::vector<Command> commands;
  std::vector<std::uint32_t> timers;
  std::vector<SizeEvent> sizes;
  std::vector<std::string> log;  // every event in order, as text
  int destroyed = 0, closed = 0, paints = 0;
  std::vector<ControlId> doubleClicks, contextMenus;
  std::vector<std::vector<std::string>> drops;
  std::vector<std::pair<ControlId, int>> sliders;
  // Each hook runs after its event has been recorded, so code in onCommand already finds its own
  // command last in commands. An empty hook is skipped.
  std::function<void(Window&, ControlId, std::uint32_t)> onCommand;
  std::function<void(Window&, std::uint32_t)> onTimer;
  std::function<void(Window&)> onInit;
  std::function<void(Window&, Painter&)> onPaint;
  // Starts true and is never set back, so one command from another thread leaves it false for the
  // rest of the case.
  bool commandOnUiThread = true;

  void OnInitDialog(Window& w) override {
    log.push_back("init");
    if (onInit) onInit(w);
  }
  void OnCommand(Window& w, ControlId id, std::uint32_t code) override {
    if (!Current().IsUiThread()) commandOnUiThread = false;
    commands.push_back({id, code});
    // Command 5 with code 0 becomes "command 5:0". Init and right button entries go into the same
    // list, so a case can check their order against commands.
    log.push_back("command " + std::to_string(id) + ":" + std::to_string(code));
    if (onCommand) onCommand(w, id, code);
  }
  void OnTimer(Window& w, std::uint32_t id) override {
    timers.push_back(id);
    if (onTimer) onTimer(w, id);
  }
  // Only counts the request; a case that wants the window gone has to do that itself.
  void OnClose(Window&) override { ++closed; }
  void OnDestroy(Window&) override { ++destroyed; }
  void OnSize(Window&, SizeEvent e) override { sizes.push_back(e); }
  void OnPaint(Window& w, Painter& p) override {
    ++paints;
    if (onPaint) onPaint(w, p);
  }
  void OnSlider(Window&, ControlId id, int pos) override { sliders.push_back({id, pos}); }
  void OnContextMenu(Window&, ControlId id) override { contextMenus.push_back(id); }
  void OnRightButtonUp(Window&) override { log.push_back("rbuttonup"); }
  void OnListDoubleClick(Window&, ControlId id) override { doubleClicks.push_back(id); }
  void OnDrop(Window&, const std::vector<std::string>& paths) override { drops.push_back(paths); }
  int TimerCount(std::uint32_t id) const {
    int n = 0;
    // The comparison adds 1 or 0: with timers 1, 2, 1 the count for id 1 is 2.
    for (auto t : timers) n += t == id;
    return n;
  }
};

// Passes a window's events on to a case's recorder, until the case has ended (its recorder is
// gone by the time the fixture removes the window).
class Forwarder : public WindowEvents {
 public:
  // Not owned. While it is null, every event below is dropped.
  WindowEvents* to = nullptr;
  // An event added to WindowEvents needs an override here too, or it stops at the base class and
  // never reaches the recorder.
  void OnCreate(Window& w) override {
    if (to) to->OnCreate(w);
  }
  void OnInitDialog(Window& w) override {
    if (to) to->OnInitDialog(w);
  }
  void OnCommand(Window& w, ControlId id, std::uint32_t c) override {
    if (to) to->OnCommand(w, id, c);
  }
  void OnTimer(Window& w, std::uint32_t id) override {
    if (to) to->OnTimer(w, id);
  }
  void OnClose(Window& w) override {
    if (to) to->OnClose(w);
  }
  void OnDestroy(Window& w) override {
    if (to) to->OnDestroy(w);
  }
  void OnEndSession(Window& w) override {
    if (to) to->OnEndSession(w);
  }
  void OnSize(Window& w, SizeEvent e) override {
    if (to) to->OnSize(w, e);
  }
  void OnPaint(Window& w, Painter& p) override {
    if (to) to->OnPaint(w, p);
  }
  void OnSlider(Window& w, ControlId id, int pos) override {
    if (to) to->OnSlider(w, id, pos);
  }
  void OnSystemCommand(Window& w, std::uint32_t e) override {
    if (to) to->OnSystemCommand(w, e);
  }
  void OnContextMenu(Window& w, ControlId id) override {
    if (to) to->OnContextMenu(w, id);
  }
  void OnRightButtonUp(Window& w) override {
    if (to) to->OnRightButtonUp(w);
  }
  void OnListDoubleClick(Window& w, ControlId id) override {
    if (to) to->OnListDoubleClick(w, id);
  }
  void OnDrop(Window& w, const std::vector<std::string>& paths) override {
    if (to) to->OnDrop(w, paths);
  }
  void OnTray(Window& w, TrayEvent e) override {
    if (to) to->OnTray(w, e);
  }
};

// Runs a case against the driver its parameter names. Headless cases each get a new driver, while
// Qt cases share one process-wide driver, so Reset must clean up between them.
class Contract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "headless") {
      owned_ = MakeHeadlessDriver();
      d_ = owned_.get();
    } else {
      d_ = QtDriver();
      // The skip returns from SetUp with d_ still null, and TearDown runs even so, hence its null
      // check.
      if (!d_) GTEST_SKIP() << "built without the Qt platform";
      SetCurrent(&d_->P());
    }
  }
  void TearDown() override {
    // Must come before Reset: removing the window can raise events, and the recorder, a local of
    // the test body, no longer exists.
    for (auto& f : forwarders_) f->to = nullptr;
    if (d_) d_->Reset();
  }
  // A main window of the program's normal size.
  Window* MakeMain(Recorder& events, int width = 122, int height = 55) {
    MainWindowSpec desc;
    desc.className = "Vantro";
    desc.title = "Vantro";
    desc.x = 30;
    desc.y = 40;
    desc.width = width;
    desc.height = height;
    // Held by pointer so that a forwarder's address, which the window is given below, stays the
    // same when the vector grows.
    forwarders_.push_back(std::make_unique<Forwarder>());
    forwarders_.back()->to = &events;
    desc.events = forwarders_.back().get();
    Window* w = d_->P().CreateMainWindow(desc);
    // Does not end the case: a null window is reported and still returned to the caller.
    EXPECT_NE(w, nullptr);
    return w;
  }
  Driver& d() { return *d_; }
  Platform& p() { return d_->P(); }

 private:
  // Stays empty for Qt, where d_ points to a driver the fixture does not own.
  std::unique_ptr<Driver> owned_;
  Driver* d_ = nullptr;
  std::vector<std::unique_ptr<Forwarder>> forwarders_;
};

// Makes the case name end in /headless or /qt instead of an index. GoogleTest accepts only
// letters, digits and underscores here, and each name must be unique.
inline std::string PlatformName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

// Use it once per suite derived from Contract, where PlatformName can be found unqualified.
#define VANTRO_ON_BOTH_PLATFORMS(suite) \
  INSTANTIATE_TEST_SUITE_P(Platforms, suite, ::testing::Values("headless", "qt"), PlatformName)

}  // namespace vantro::platform::test
