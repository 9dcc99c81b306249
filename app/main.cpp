// The program's entry: the Qt platform, then the start-up sequence and the message loop.
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "platform/qt/qt_platform.h"

int main(int argc, char** argv) {
  // Qt's ffmpeg media backend crashes when no sound device exists; GStreamer falls back quietly.
  setenv("QT_MEDIA_BACKEND", "gstreamer", 1);
  auto platform = vantro::platform::CreateQtPlatform(argc, argv);
  vantro::platform::SetCurrent(platform.get());
  int code = vantro::RunProgram(*platform, argc, argv);
  // The settings are saved by now. Job threads are detached and never waited for, so one may
  // still be running: end the process here rather than tear the platform down beneath it.
  std::fflush(nullptr);
  std::_Exit(code);
}
