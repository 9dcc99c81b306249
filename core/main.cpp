// The program's entry: the Qt platform, then the start-up sequence and the message loop.
#include <cstdlib>

#include "core/startup.h"
#include "platform/qt/qt_platform.h"

int main(int argc, char** argv) {
  // Qt's ffmpeg media backend crashes when no sound device exists; GStreamer falls back quietly.
  setenv("QT_MEDIA_BACKEND", "gstreamer", 1);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  int code = vantro::RunProgram(*platform, argc, argv);
  vantro::platform::SetCurrent(nullptr);
  return code;
}
