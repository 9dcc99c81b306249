#include <gtest/gtest.h>

#include "tests/platform/driver.h"

namespace {
// The Qt platform lives for the whole program and ends before static destruction.
class QtEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { vantro::platform::test::EndQtDriver(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new QtEnvironment);
  return RUN_ALL_TESTS();
}
