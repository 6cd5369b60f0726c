#include "board/card_state.h"

#include "board/parallel_port.h"

namespace zmx {
namespace {

constexpr u32 BOTTOM_SLOT_PIN = 0x01000000;

bool has_redundancy_started;
bool is_init_main_done;
bool is_boot_complete;
bool is_in_control;

}  // namespace

bool upgrade_mode;
bool master_mode;

bool redundancy_started() { return has_redundancy_started; }
bool init_main_done() { return is_init_main_done; }
bool boot_complete() { return is_boot_complete; }
void mark_redundancy_started() { has_redundancy_started = true; }
void mark_init_main_done() { is_init_main_done = true; }
void mark_boot_complete() { is_boot_complete = true; }

bool fc_is_in_control() { return is_in_control; }
void record_in_control(bool in_control) { is_in_control = in_control; }

bool fc_is_top_card() { return !port_a.IsHigh(BOTTOM_SLOT_PIN); }

}  // namespace zmx
