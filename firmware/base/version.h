// The name and version of this firmware. The date is the release's, so that builds are reproducible.
#pragma once

namespace zmx {

inline constexpr char PRODUCT_NAME[] = "ZMX-FC";
inline constexpr int VERSION_MAJOR = 3;
inline constexpr int VERSION_MINOR = 0;
inline constexpr int BUILD_NUMBER = 1;
inline constexpr char BUILD_TAG[] = "r1";
inline constexpr char BUILD_DATE[] = "Dec 26 2026";

}  // namespace zmx
