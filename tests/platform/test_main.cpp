#include <gtest/gtest.h>

#include "tests/platform/driver.h"

namespace {
// The Qt platform lives for the whole program and ends before static destruction.
class QtEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { vantro::platform::test::EndQtDriver(); }
};
}  // namespace

#if defined(__SANITIZE_THREAD__)
// Qt and GStreamer are not instrumented: their own locking is invisible to the thread checker,
// so what their copies and allocations do is left out; this program's code stays checked.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new QtEnvironment);
  return RUN_ALL_TESTS();
}
