// The thread "bcm". Once a second it copies the uplinks' state from the PHYs into the switch chips, reads
// every port's link, and renews the snapshot of learnt addresses.
#pragma once

namespace zmx {

void switch_monitor_start();

}  // namespace zmx
