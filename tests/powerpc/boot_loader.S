// Does on the emulated machine what the card's boot loader does, and jumps to the image.
#include "arch/powerpc/layout.h"

#define IBAT0U 528
#define DBAT0U 536
#define DBAT1U 538
#define DBAT3U 542

.macro LOAD register, value
  lis \register, (\value)@h
  ori \register, \register, (\value)@l
.endm

.macro MAP_BLOCK upper_register, upper, lower
  LOAD r3, \lower
  mtspr \upper_register + 1, r3
  LOAD r3, \upper
  mtspr \upper_register, r3
.endm

  .text
  .globl boot_loader
boot_loader:
  MAP_BLOCK IBAT0U, 0x000003FE, 0x00000002  // 32 MB of main memory.
  MAP_BLOCK DBAT0U, 0x000003FE, 0x00000002
  MAP_BLOCK DBAT1U, 0x80000002, 0x8000002A  // The machine's I/O ports.
  MAP_BLOCK DBAT3U, 0xE8000002, 0x0200002A  // Spare memory in the place of the internal registers.
  li r3, STATE_OF_HANDLER | STATE_HIGH_VECTORS
  mtmsr r3
  isync

  LOAD r1, 0x01FBFFF0
  li r3, 1
  LOAD r4, arguments
  LOAD r5, environment
  b _start

  .section .rodata
  .balign 4
arguments:
  .long name, 0
environment:
  .long variable, 0
name:
  .asciz "trial"
variable:
  .asciz "PROD=TRIAL"

  .section .note.GNU-stack, "", @progbits
