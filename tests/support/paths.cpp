/*
 * Joins a relative path to the source or build directory, which macros fix at compile time.
 */
#include "tests/support/paths.h"

namespace zmx::test {

std::filesystem::path source_path(const std::filesystem::path& relative) { return ZMX_SOURCE_DIR / relative; }
std::filesystem::path build_path(const std::filesystem::path& relative) { return ZMX_BUILD_DIR / relative; }

}  // namespace zmx::test
