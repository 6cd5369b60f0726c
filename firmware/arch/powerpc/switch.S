// The context switch, the start of a context, and moving the floating-point registers.
#include "arch/powerpc/layout.h"

  .text

// (Context* from, Context* to)
  .globl switch_registers
switch_registers:
  mflr r5
  mfcr r6
  stw r1, CONTEXT_STACK_POINTER(r3)
  stw r5, CONTEXT_RESUME_ADDRESS(r3)
  stw r6, CONTEXT_CONDITION(r3)
  stw r2, CONTEXT_R2(r3)
  stmw r13, CONTEXT_R13(r3)
  li r5, CONTEXT_RESERVATION
  stwcx. r5, r5, r3

  // The next floating-point instruction traps, whoever runs it.
  mfmsr r5
  li r6, STATE_FLOATING_POINT
  andc r5, r5, r6
  mtmsr r5
  isync
  mtsprg 3, r4

  lwz r1, CONTEXT_STACK_POINTER(r4)
  lwz r5, CONTEXT_RESUME_ADDRESS(r4)
  lwz r6, CONTEXT_CONDITION(r4)
  lwz r2, CONTEXT_R2(r4)
  lmw r13, CONTEXT_R13(r4)
  mtlr r5
  mtcr r6
  blr

// Where a new context resumes, with its entry in r14 and the argument in r15.
  .globl context_trampoline
context_trampoline:
  li r0, 0
  ori r0, r0, STATE_OF_THREAD
  mtmsr r0
  isync
  mr r3, r15
  mtctr r14
  bctrl
  trap

.macro EVERY_FLOATING_POINT_REGISTER instruction
  .set number, 0
  .rept 32
  \instruction number, 8 * number(r3)
  .set number, number + 1
  .endr
.endm

// (FloatingPointState*), both with the unit switched on.
  .globl save_floating_point
save_floating_point:
  EVERY_FLOATING_POINT_REGISTER stfd
  mffs f0
  stfd f0, FLOATING_POINT_STATUS(r3)
  blr

  .globl load_floating_point
load_floating_point:
  lfd f0, FLOATING_POINT_STATUS(r3)
  mtfsf 0xFF, f0
  EVERY_FLOATING_POINT_REGISTER lfd
  blr

  .section .note.GNU-stack, "", @progbits
