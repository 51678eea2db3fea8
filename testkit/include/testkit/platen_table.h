// The driver's table generator (driver/tables/), as the tests reach it through the test kit.
#pragma once

#include "drivertables/platen_table.h"

namespace kq::testkit {
using namespace kq::drivertables;  // NOLINT(google-build-using-namespace)
}  // namespace kq::testkit
