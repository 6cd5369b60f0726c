// Being in control, and everything that goes with it. Only `HwControl` switches it, under its mutex, once
// the redundancy start has put the card out of control. `fc_is_in_control` tells the result.
#pragma once

#include <optional>

#include "arch/types.h"
#include "router/take/control_hooks.h"

namespace zmx {

// The start-up step RED: the thread "FC Redundancy", which runs once.
void redundancy_start();

// Leaves the front panel's LED to the caller.
void fc_set_in_control(bool on);

// Loads the auto failover option.
void fc_control_init();

// Tells the FPGA which slot this is.
void fc_slot_select_write();

// The option says whether silence on the F-Link is logged. Fail-over itself does not depend on it.
void fc_set_auto_failover(bool enabled);        // At once, until the next start.
std::optional<bool> fc_stored_auto_failover();  // Nothing when it cannot be read.
bool fc_store_auto_failover(bool enabled);

// Whether `fc_request_take_control` has recorded a request. It stays pending: only `HwControl` moves control.
bool fc_take_control_requested();

// By the partner's control status, which nothing on this board refreshes: so it never is.
bool fc_remote_available();

// The hardware address of Ethernet unit 2, as a number. Printed when it is first read.
u64 fc_read_uid();

}  // namespace zmx
