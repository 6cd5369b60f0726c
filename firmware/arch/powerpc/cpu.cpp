// The 603e core of the MPC8270.
#include "arch/cpu.h"

#include "arch/powerpc/registers.h"

extern "C" void switch_registers(zmx::cpu::Context* from, zmx::cpu::Context* to);
extern "C" void context_trampoline();
extern "C" const char zeroed_end[];  // From the linker script.

namespace zmx::cpu {
namespace {

static_assert(offsetof(Context, stack_pointer) == CONTEXT_STACK_POINTER);
static_assert(offsetof(Context, resume_address) == CONTEXT_RESUME_ADDRESS);
static_assert(offsetof(Context, condition) == CONTEXT_CONDITION);
static_assert(offsetof(Context, reservation) == CONTEXT_RESERVATION);
static_assert(offsetof(Context, r2) == CONTEXT_R2);
static_assert(offsetof(Context, r13_to_r31) == CONTEXT_R13);

constexpr u32 HID0_EMCP = 0x80000000;
constexpr u32 HID0_DOZE = 0x00800000;

constexpr u32 BLOCK_256_MB_VALID = 0x0FFF;
constexpr u32 BLOCK_UNCACHED_GUARDED_READ_WRITE = 0x003A;

constexpr u32 SMALLEST_FRAME = 16;

}  // namespace

void system_call(SystemCall number, void* first, uintptr_t second) {
  register u32 r0 asm("r0") = number;
  register void* r3 asm("r3") = first;
  register uintptr_t r4 asm("r4") = second;
  asm volatile("sc" : "+r"(r3), "+r"(r4) : "r"(r0) : "memory");
}

bool interrupts_enabled() { return (read_machine_state() & STATE_INTERRUPTS) != 0; }

bool interrupts_disable() {
  if (!interrupts_enabled()) return false;
  system_call(SYSTEM_CALL_ENTER_CRITICAL, nullptr, 0);
  return true;
}

void interrupts_enable() { system_call(SYSTEM_CALL_LEAVE_CRITICAL, nullptr, 0); }

u64 time_base() {
  for (;;) {
    u32 upper;
    u32 lower;
    u32 upper_again;
    asm volatile("mftbu %0; mftb %1; mftbu %2" : "=r"(upper), "=r"(lower), "=r"(upper_again));
    if (upper == upper_again) return u64{upper} << 32 | lower;
  }
}

s32 decrementer() { return static_cast<s32>(read_special<DEC>()); }
void set_decrementer(s32 value) { write_special<DEC>(static_cast<u32>(value)); }

void spin(u32 turns) {
  while (turns-- > 0) asm volatile("nop; nop; nop; nop");
}

void doze() {
  write_special<HID0>(read_special<HID0>() | HID0_DOZE);
  write_machine_state(read_machine_state() | STATE_INTERRUPTS | STATE_POWER_SAVING);
}

void halt() {
  for (;;) asm volatile("");
}

void note(const char* /*text*/, u32 /*size*/) {}

void machine_check_input_enable() { write_special<HID0>(read_special<HID0>() | HID0_EMCP); }

u32 machine_check_input_disable() {
  const u32 previous = read_special<HID0>();
  write_special<HID0>(previous & ~HID0_EMCP);
  return previous;
}

void context_create(Context& context, u32 stack_base, u32 stack_size) {
  context.stack_base = stack_base;
  context.stack_top = (stack_base + stack_size) / SMALLEST_FRAME * SMALLEST_FRAME;
}

void context_start(Context& context, void (*entry)(void*), void* argument) {
  context.stack_pointer = context.stack_top - SMALLEST_FRAME;
  *reinterpret_cast<u32*>(context.stack_pointer) = 0;  // The end of the back chain.
  context.resume_address = reinterpret_cast<u32>(context_trampoline);
  context.r13_to_r31 = {0, reinterpret_cast<u32>(entry), reinterpret_cast<u32>(argument)};
}

void context_switch(Context& from, Context& to) { switch_registers(&from, &to); }

const void* stack_limit(const Context& context) { return reinterpret_cast<const void*>(context.stack_base); }

// A leaf without a frame of its own, so the stack pointer is its caller's.
u32 current_frame() {
  u32 stack_pointer;
  asm volatile("mr %0, 1" : "=r"(stack_pointer));
  return stack_pointer;
}

u32 saved_frame(const Context& context) { return context.stack_pointer; }

u32 image_end() { return reinterpret_cast<u32>(zeroed_end); }

void use_low_vectors() { write_machine_state(read_machine_state() & ~STATE_HIGH_VECTORS); }

void map_device_block(u32 address) {
  write_special<DBAT2U>(0);  // Invalid while its halves disagree.
  write_special<DBAT2L>(address | BLOCK_UNCACHED_GUARDED_READ_WRITE);
  write_special<DBAT2U>(address | BLOCK_256_MB_VALID);
}

void set_page_table(u32 sdr1) { write_special<SDR1>(sdr1); }

void set_segment(u32 segment, u32 value) {
  asm volatile("isync; mtsrin %0, %1; isync" : : "r"(value), "r"(segment << 28) : "memory");
}

void invalidate_translation(u32 address) { asm volatile("tlbie %0; sync" : : "r"(address) : "memory"); }

u32 data_breakpoint() { return read_special<DABR>(); }
void set_data_breakpoint(u32 value) { write_special<DABR>(value); }

}  // namespace zmx::cpu
