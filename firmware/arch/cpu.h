// The processor as the kernel sees it: interrupt enable, time base, contexts and address translation.
// hosted/ and powerpc/ implement it. Above the kernel only `spin` and the machine-check input are of use.
#pragma once

#include "arch/types.h"

#if defined(ZMX_TARGET_POWERPC)
#include "arch/powerpc/context.h"
#else
#include "arch/hosted/context.h"
#endif

namespace zmx::cpu {

// Returns whether they were on.
bool interrupts_disable();
void interrupts_enable();
bool interrupts_enabled();

enum SystemCall : u32 {
  SYSTEM_CALL_ENTER_CRITICAL = 0,
  SYSTEM_CALL_LEAVE_CRITICAL = 1,
  SYSTEM_CALL_OBTAIN_MUTEX = 2,
  SYSTEM_CALL_RELEASE_MUTEX = 3,
};

// Runs `exc_system_call` with interrupts off.
void system_call(SystemCall number, void* first, uintptr_t second);

u64 time_base();
s32 decrementer();  // Counts down with the time base and interrupts when it turns negative.
void set_decrementer(s32 value);

// A busy delay. Every loop that waits without touching the bus must spin.
inline constexpr u32 SPIN_TURNS_PER_US = 100;
void spin(u32 turns);

// Turns interrupts on and rests until one has been handled.
void doze();

// Does nothing more until the board is reset.
[[noreturn]] void halt();

// The machine-check input, bit EMCP of HID0. Disabling returns the previous HID0.
void machine_check_input_enable();
u32 machine_check_input_disable();

// Gives a context its stack, once.
void context_create(Context& context, u32 stack_base, u32 stack_size);

// Makes the next switch to the context begin `entry` on an empty stack, with interrupts on. The entry
// never returns.
void context_start(Context& context, void (*entry)(void*), void* argument);

// Interrupts are off. Returns when something switches back to `from`.
void context_switch(Context& from, Context& to);

// The lowest address to which the context's stack may grow.
const void* stack_limit(const Context& context);

// Where the chain of stack frames begins, as a bus address; 0 where the frames are not in card memory.
u32 current_frame();
u32 saved_frame(const Context& context);

// The first physical address above the loaded image.
u32 image_end();

// From here on exceptions come to this image's vectors and not to the boot loader's.
void use_low_vectors();

// Maps 256 MB at the address to themselves, uncached and guarded.
void map_device_block(u32 address);

void set_page_table(u32 sdr1);
void set_segment(u32 segment, u32 value);
void invalidate_translation(u32 address);

// Hands a line to whatever watches the processor from outside, at no cost in time: a simulated frame's
// tests, which learn so what the firmware did without changing when it did it. On a card nothing watches, and
// what would make a note is left out of the image.
#if defined(ZMX_TARGET_POWERPC)
inline constexpr bool WATCHED = false;
#else
inline constexpr bool WATCHED = true;
#endif
void note(const char* text, u32 size);

u32 data_breakpoint();
void set_data_breakpoint(u32 value);

}  // namespace zmx::cpu
