// Commands to the communications processor. All channels share one command register. Any context.
#pragma once

#include "arch/types.h"

namespace zmx {

inline constexpr u32 CPM_INIT_RX_AND_TX = 0;

constexpr u32 cpm_command_word(u32 page, u32 sub_block, u32 opcode, u32 protocol = 0) {
  return page << 26 | sub_block << 21 | protocol << 6 | opcode;
}

// Returns when the command has been carried out.
void cpm_command(u32 command_word);

}  // namespace zmx
