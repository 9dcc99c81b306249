// The Qt platform's audio engine over many tunes: the one pipeline it keeps must not gather what
// each tune leaves behind. GStreamer's tracing hooks count the messages and elements alive.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/qt/qt_media_engine.h"
#include "platform/qt/qt_testing.h"
#include "tests/platform/driver.h"

namespace {

std::atomic<long> g_messages{0};
std::atomic<long> g_elements{0};

struct CountingTracer {
  GstTracer parent;
};
struct CountingTracerClass {
  GstTracerClass parent_class;
};

// NOLINTBEGIN: GObject's type boilerplate
G_DEFINE_TYPE(CountingTracer, counting_tracer, GST_TYPE_TRACER)
void counting_tracer_class_init(CountingTracerClass*) {}
void counting_tracer_init(CountingTracer*) {}
// NOLINTEND

void MiniObjectCreated(GObject*, GstClockTime, GstMiniObject* object) {
  if (GST_IS_MESSAGE(object)) g_messages.fetch_add(1);
}
void MiniObjectDestroyed(GObject*, GstClockTime, GstMiniObject* object) {
  if (GST_IS_MESSAGE(object)) g_messages.fetch_sub(1);
}
void ElementGone(gpointer, GObject*) { g_elements.fetch_sub(1); }
void ElementNew(GObject*, GstClockTime, GstElement* element) {
  g_elements.fetch_add(1);
  g_object_weak_ref(G_OBJECT(element), &ElementGone, nullptr);
}

// From the first call on, every message and element made in the process is counted (the hooks
// stay for the rest of the program).
void StartCounting() {
  static GstTracer* tracer = [] {
    auto* t = GST_TRACER(g_object_new(counting_tracer_get_type(), nullptr));
    gst_object_ref_sink(t);
    gst_tracing_register_hook(t, "mini-object-created", G_CALLBACK(&MiniObjectCreated));
    gst_tracing_register_hook(t, "mini-object-destroyed", G_CALLBACK(&MiniObjectDestroyed));
    gst_tracing_register_hook(t, "element-new", G_CALLBACK(&ElementNew));
    return t;
  }();
  (void)tracer;
}

TEST(QtAudioEngine, TuneAfterTuneLeavesNoMessagesOrElementsBehind) {
  using namespace vantro::platform;
  ASSERT_NE(test::QtDriver(), nullptr);  // the application and its event loop
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vantro_engine_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string tune = (dir / "tone.wav").string();
  const std::string make = "sox -q -n -r 22050 -c 1 -b 16 '" + tune + "' synth 0.3 sine 440";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;

  int loaded = 0, failed = 0;
  qt::EngineEvents events;
  events.loaded = [&] { ++loaded; };
  events.failed = [&] { ++failed; };
  std::unique_ptr<qt::MediaEngine> engine = qt::MakeAudioEngine(events);
  if (!engine) {
    fs::remove_all(dir);
    GTEST_SKIP() << "GStreamer cannot make its pipeline here";
  }
  StartCounting();
  // Each tune is loaded and played a moment, as the player does from one tune to the next.
  auto playOne = [&] {
    const int before = loaded;
    engine->Load(QString::fromStdString(tune));
    ASSERT_TRUE(qt_testing::ProcessUntil([&] { return loaded > before || failed > 0; }, 5000));
    ASSERT_EQ(failed, 0);
    engine->Play();
    qt_testing::ProcessEvents(50);
  };
  for (int i = 0; i < 3; ++i) playOne();
  const long messages = g_messages.load(), elements = g_elements.load();
  constexpr int kTunes = 12;
  for (int i = 0; i < kTunes; ++i) playOne();
  // Each tune posts dozens of messages and makes its source and decoders anew; a few may still
  // be on their way.
  EXPECT_LT(g_messages.load() - messages, 10) << "messages left by " << kTunes << " tunes";
  EXPECT_LT(g_elements.load() - elements, 4) << "elements left by " << kTunes << " tunes";
  engine.reset();
  fs::remove_all(dir);
}

}  // namespace
