// Built instead of the Qt driver when the program is configured without Qt.
#include "tests/platform/driver.h"

namespace vantro::platform::test {
Driver* QtDriver() { return nullptr; }
void EndQtDriver() {}
}  // namespace vantro::platform::test
