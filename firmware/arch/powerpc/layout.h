// The numbers that the assembly files share with C++, which checks them against its own records.
#pragma once

// An exception's stack frame: back chain and link save, padding, then an ExceptionFrame.
#define FRAME_RECORD 16
#define FRAME_SRR0 (FRAME_RECORD + 0)
#define FRAME_SRR1 (FRAME_RECORD + 4)
#define FRAME_CTR (FRAME_RECORD + 8)
#define FRAME_XER (FRAME_RECORD + 12)
#define FRAME_CR (FRAME_RECORD + 16)
#define FRAME_LR (FRAME_RECORD + 20)
#define FRAME_DSISR (FRAME_RECORD + 24)
#define FRAME_DAR (FRAME_RECORD + 28)
#define FRAME_GPR(n) (FRAME_RECORD + 32 + 4 * (n))
#define FRAME_SIZE FRAME_GPR(32)

#define CONTEXT_STACK_POINTER 0
#define CONTEXT_RESUME_ADDRESS 4
#define CONTEXT_CONDITION 8
#define CONTEXT_RESERVATION 12
#define CONTEXT_R2 16
#define CONTEXT_R13 20

#define FLOATING_POINT_STATUS 256

// Bits of the machine state register.
#define STATE_POWER_SAVING 0x00040000
#define STATE_SHADOW_REGISTERS 0x00020000
#define STATE_INTERRUPTS 0x8000
#define STATE_FLOATING_POINT 0x2000
#define STATE_MACHINE_CHECK 0x1000
#define STATE_HIGH_VECTORS 0x0040
#define STATE_TRANSLATION 0x0030
#define STATE_RECOVERABLE 0x0002
#define STATE_OF_HANDLER (STATE_MACHINE_CHECK | STATE_TRANSLATION | STATE_RECOVERABLE)
#define STATE_OF_THREAD (STATE_OF_HANDLER | STATE_INTERRUPTS)
