// The few facts about the whole card that every layer asks for. Each is one word with one writer, read
// without a lock from any thread.
#pragma once

namespace zmx {

// The boot loader was given the word "upgrade": only the network, files and management run.
extern bool upgrade_mode;

// The system-controller core runs and owns the serial ports. Decided once, from the FPGA's strap.
extern bool master_mode;

// Milestones of start-up, in their order.
bool redundancy_started();  // The card has put itself out of control.
bool init_main_done();      // All start-up steps have run.
bool boot_complete();       // The router has its route table.
void mark_redundancy_started();
void mark_init_main_done();
void mark_boot_complete();

// Whether this controller drives the cards and the serial lines. Only `fc_set_in_control` records it.
bool fc_is_in_control();
void record_in_control(bool in_control);

// The slot, from its strap.
bool fc_is_top_card();

}  // namespace zmx
