// The text of the FormatError a check throws, for tests of the protocol's readings.
#pragma once

#include <QString>

#include "shared/errors.h"

namespace test_support {

// The FormatError text `check` throws, or "" when it does not throw.
template <class F>
QString formatErrorOf(F&& check) {
  try {
    check();
  } catch (const FormatError& error) {
    return error.message();
  }
  return QString();
}

}  // namespace test_support
