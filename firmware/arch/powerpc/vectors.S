// The exception vectors, at address 0. Most save the interrupted state on the interrupted stack and call
// `exception_dispatch`; the three translation misses are served here.
#include "arch/powerpc/layout.h"

#define DMISS 976
#define DCMP 977
#define HASH1 978
#define HASH2 979
#define IMISS 980
#define ICMP 981
#define RPA 982

#define PTE_SECONDARY 0x40
#define PTE_REFERENCED 0x100
#define PTE_CHANGED 0x80
#define PTE_GUARDED 0x08
#define PTE_PROTECTION 0x03
#define PTE_READ_WRITE 2

// The upper halves of causes in DSISR and SRR1.
#define CAUSE_NO_TRANSLATION 0x4000
#define CAUSE_PROTECTION 0x0800
#define CAUSE_STORE 0x0200
#define MISS_KEY 0x0008  // The segment's key for the access that missed.

.macro VECTOR offset
  .org \offset
vector_\offset:
  stwu r1, -FRAME_SIZE(r1)
  stw r3, FRAME_GPR(3)(r1)
  li r3, \offset
  b exception_entry
.endm

// A miss runs untranslated on four shadow registers, with CR0 saved in SRR1. This leaves the entry's
// address in r2 and its second word in r1, or goes to `absent`.
.macro FIND_ENTRY compare, absent
  mfspr r3, \compare
  mfspr r2, HASH1
1:
  addi r0, r2, 64
2:
  lwz r1, 0(r2)
  cmpw r1, r3
  beq 3f
  addi r2, r2, 8
  cmpw r2, r0
  bne 2b
  andi. r1, r3, PTE_SECONDARY
  bne \absent
  ori r3, r3, PTE_SECONDARY
  mfspr r2, HASH2
  b 1b
3:
  lwz r1, 4(r2)
.endm

.macro LOAD_ENTRY marks, miss, instruction
  ori r1, r1, \marks
  stw r1, 4(r2)
  mtspr RPA, r1
  mfspr r0, \miss
  mfsrr1 r3
  mtcrf 0x80, r3
  \instruction r0
  clrlwi r3, r3, 16  // The upper half describes the miss, and must not reach the machine state.
  mtsrr1 r3
  rfi
.endm

// Turns the miss into an ordinary exception. r1 has the bits for the upper half of SRR1.
.macro RAISE vector
  mfsrr1 r3
  mtcrf 0x80, r3
  rlwimi r1, r3, 0, 16, 31
  mtsrr1 r1
  mfmsr r0
  xoris r0, r0, STATE_SHADOW_REGISTERS@h
  mtmsr r0
  isync
  b \vector
.endm

  .section .vectors, "ax"

  VECTOR 0x100
  VECTOR 0x200
  VECTOR 0x300
  VECTOR 0x400
  VECTOR 0x500
  VECTOR 0x600
  VECTOR 0x700
  VECTOR 0x800
  VECTOR 0x900
  VECTOR 0xC00
  VECTOR 0xD00

  .org 0x1000
instruction_miss:
  FIND_ENTRY ICMP, instruction_absent
  andi. r3, r1, PTE_GUARDED
  bne instruction_guarded
  LOAD_ENTRY PTE_REFERENCED, IMISS, tlbli
instruction_guarded:
  lis r1, CAUSE_PROTECTION
  b instruction_fault
instruction_absent:
  lis r1, CAUSE_NO_TRANSLATION
instruction_fault:
  RAISE vector_0x400

  .org 0x1100
load_miss:
  FIND_ENTRY DCMP, load_absent
  LOAD_ENTRY PTE_REFERENCED, DMISS, tlbld
load_absent:
  lis r1, CAUSE_NO_TRANSLATION
data_fault:
  mtdsisr r1
  mfspr r1, DMISS
  mtdar r1
  li r1, 0
  RAISE vector_0x300

  .org 0x1200
store_miss:
  FIND_ENTRY DCMP, store_absent
  andi. r3, r1, PTE_CHANGED
  bne store_allowed
  // Protection 2 lets anyone write and 3 nobody; 0 and 1 only an access whose key is 0.
  andi. r3, r1, PTE_PROTECTION
  cmpwi r3, PTE_READ_WRITE
  beq store_allowed
  bgt store_refused
  mfsrr1 r3
  andis. r3, r3, MISS_KEY
  bne store_refused
store_allowed:
  LOAD_ENTRY PTE_REFERENCED | PTE_CHANGED, DMISS, tlbld
store_refused:
  lis r1, CAUSE_PROTECTION | CAUSE_STORE
  b data_fault
store_absent:
  lis r1, CAUSE_NO_TRANSLATION | CAUSE_STORE
  b data_fault

  VECTOR 0x1300
  VECTOR 0x1400

// r3 has the vector. Main memory is mapped to itself, so the stack is the same with translation off and on.
  .org 0x1500
exception_entry:
  stw r0, FRAME_GPR(0)(r1)
  stw r2, FRAME_GPR(2)(r1)
  stmw r4, FRAME_GPR(4)(r1)
  mfsrr0 r24
  mfsrr1 r25
  mfctr r26
  mfxer r27
  mfcr r28
  mflr r29
  mfdsisr r30
  mfdar r31
  stmw r24, FRAME_SRR0(r1)
  addi r0, r1, FRAME_SIZE
  stw r0, FRAME_GPR(1)(r1)

  mfmsr r0
  ori r0, r0, STATE_OF_HANDLER
  mtmsr r0
  isync
  addi r4, r1, FRAME_RECORD
  bl exception_dispatch

  // From here on another exception would lose SRR0 and SRR1.
  mfmsr r0
  li r3, STATE_OF_HANDLER
  andc r0, r0, r3
  mtmsr r0
  isync
  lmw r24, FRAME_SRR0(r1)
  clrlwi r25, r25, 16  // The upper half held the exception's cause.
  mtsrr0 r24
  mtsrr1 r25
  mtctr r26
  mtxer r27
  li r3, FRAME_DAR
  stwcx. r31, r3, r1  // The interrupted code must not keep a reservation that a handler made.
  mtcr r28
  mtlr r29
  lwz r0, FRAME_GPR(0)(r1)
  lmw r2, FRAME_GPR(2)(r1)
  addi r1, r1, FRAME_SIZE
  rfi

  .section .note.GNU-stack, "", @progbits
