// The core's activity indicators. This board has lamps for only two of them, neither of which the core uses.
#pragma once

namespace zmx {

enum ActivityIndicator : int { ACTIVITY_ROUTE = 3, ACTIVITY_TLINK_SENT = 4, ACTIVITY_TLINK_RECEIVED = 5 };

void PlatformActivityLed(int indicator);

}  // namespace zmx
