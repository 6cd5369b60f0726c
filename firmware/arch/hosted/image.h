// The contract between the hosted image and the program that loads it: one entry point and one table of
// board calls. It is all that either side knows of the other.
#pragma once

#include <cstdint>

namespace zmx::hosted {

// Bits of `*BoardCalls::pending`.
inline constexpr std::uint32_t PENDING_EXTERNAL = 1;       // Follows the interrupt controller's output.
inline constexpr std::uint32_t PENDING_DECREMENTER = 2;    // The image clears it on taking the exception.
inline constexpr std::uint32_t PENDING_MACHINE_CHECK = 4;  // Likewise.

// Every call that takes time may change `*pending`, or never return because the board was reset.
struct BoardCalls {
  void* board;  // The first argument of every call.
  std::uint32_t* pending;
  std::uint8_t* memory;  // Main memory, from physical address 0.
  std::uint32_t memory_size;

  std::uint32_t (*read)(void* board, std::uint32_t address, unsigned bytes);
  void (*write)(void* board, std::uint32_t address, unsigned bytes, std::uint32_t value);

  std::uint64_t (*time_base)(void* board);
  std::int32_t (*decrementer)(void* board);
  void (*set_decrementer)(void* board, std::int32_t value);

  void (*kernel_call)(void* board);  // Takes the time of one.
  // Returns the turns that are left when a bit of `wake` became pending first.
  std::uint32_t (*spin)(void* board, std::uint32_t turns, std::uint32_t wake);
  void (*wait)(void* board, std::uint32_t wake);  // Until a bit of `wake` is pending.

  void* (*create_context)(void* board, const void** stack_limit);
  void (*start_context)(void* board, void* context, void (*entry)(void*), void* argument);
  void (*switch_context)(void* board, void* context);

  void (*note)(void* board, const char* text, std::uint32_t size);  // Takes no time.
};

// Called on a stack of the loader's, with interrupts off. It does not return.
using Entry = void (*)(int argc, const char* const* argv, const char* const* environment,
                       const BoardCalls* calls);
inline constexpr char ENTRY_NAME[] = "zmx_start";

// The first thing that the entry point does: from here on `cpu.h` and `bus.h` work.
void attach(const BoardCalls& calls);

}  // namespace zmx::hosted
