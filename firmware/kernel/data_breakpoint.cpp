/*
 * Decodes a PowerPC integer load or store, prints it with its register values, performs it on
 * memory and the saved registers, and moves the saved program counter on. Decoding yields one
 * description that covers the displacement, indexed and update forms, and the later steps work
 * from that alone. An instruction that does not decode is neither printed nor skipped.
 */
#include "kernel/data_breakpoint.h"

#include <array>

#include "arch/bus.h"
#include "kernel/print.h"

namespace zmx {
namespace {

enum class Action { LOAD, LOAD_SIGNED, STORE };

struct Operation {
  const char* name;
  u32 bytes;
  Action action;
};

// In order of opcode; each is followed by its update form. The indexed forms run in the same order.
constexpr std::array<Operation, 7> OPERATIONS = {{{"lwz", 4, Action::LOAD},
                                                  {"lbz", 1, Action::LOAD},
                                                  {"stw", 4, Action::STORE},
                                                  {"stb", 1, Action::STORE},
                                                  {"lhz", 2, Action::LOAD},
                                                  {"lha", 2, Action::LOAD_SIGNED},
                                                  {"sth", 2, Action::STORE}}};
constexpr u32 FIRST_OPCODE = 32;
constexpr u32 EXTENDED_OPCODE = 31;
constexpr u32 INDEXED_ACCESS = 23;  // The low five bits of the extended opcode.

struct Access {
  Operation operation;
  bool update;
  bool indexed;
  u32 data;  // Register numbers.
  u32 base;
  u32 index;
  s16 displacement;
};

std::optional<Access> decode(u32 instruction) {
  const auto field = [&](u32 shift) { return instruction >> shift & 31; };
  const u32 opcode = instruction >> 26;
  // An indexed form keeps its operation in the upper five bits of the extended opcode. For lbzx,
  // 87 is 2 * 32 + 23, so the form is 2, the same as for lbz with opcode 34.
  const bool indexed = opcode == EXTENDED_OPCODE && field(1) == INDEXED_ACCESS;
  const u32 form = indexed ? field(6) : opcode - FIRST_OPCODE;
  // Half the form is the table index and its lowest bit marks an update. An opcode below 32 wraps
  // to a huge number, so this one test rejects both ends.
  if (form / 2 >= OPERATIONS.size()) return std::nullopt;
  return Access{.operation = OPERATIONS[form / 2],
                .update = form % 2 != 0,
                .indexed = indexed,
                .data = field(21),
                .base = field(16),
                .index = field(11),
                .displacement = static_cast<s16>(instruction)};
}

u32 value_of(const ExceptionFrame& frame, u32 number) { return static_cast<u32>(frame.gpr[number]); }

void print(const Access& access, const ExceptionFrame& frame) {
  kprintf("%s%s%s %%r%u", access.operation.name, access.update ? "u" : "", access.indexed ? "x" : "",
          access.data);
  if (access.operation.action == Action::STORE) kprintf("=%08x", value_of(frame, access.data));
  if (access.indexed) {
    kprintf(",%%r%u=%08x,%%r%u=%08x\n", access.base, value_of(frame, access.base), access.index,
            value_of(frame, access.index));
  } else {
    kprintf(",%d(%%r%u=%08x)\n", access.displacement, access.base, value_of(frame, access.base));
  }
}

u32 load(u32 address, const Operation& operation) {
  // The access has the instruction's own width, so neighbouring bytes are not touched.
  if (operation.bytes == 4) return bus::read32(address);
  if (operation.bytes == 1) return bus::read8(address);
  const u16 half = bus::read16(address);
  // For lha, 0x8000 becomes 0xFFFF8000; lhz leaves the upper half zero.
  return operation.action == Action::LOAD_SIGNED ? static_cast<u32>(static_cast<s16>(half)) : half;
}

void store(u32 address, const Operation& operation, u32 value) {
  if (operation.bytes == 4) return bus::write32(address, value);
  if (operation.bytes == 1) return bus::write8(address, static_cast<u8>(value));
  bus::write16(address, static_cast<u16>(value));
}

}  // namespace

void emulate_load_or_store(u32 instruction, ExceptionFrame& frame) {
  const std::optional<Access> access = decode(instruction);
  if (!access) return;
  // Printing comes first, since a load or an update may overwrite the registers shown.
  print(*access, frame);

  const u32 base = access->base != 0 ? value_of(frame, access->base) : 0;  // As a base, r0 means none.
  // A negative displacement is sign-extended and wraps: 0x1000 with -8 gives 0xFF8.
  const u32 address = base + (access->indexed ? value_of(frame, access->index) : access->displacement);
  if (access->operation.action == Action::STORE) {
    store(address, access->operation, value_of(frame, access->data));
  } else {
    frame.gpr[access->data] = load(address, access->operation);
  }
  // The update follows the access, so a stwu that stores its own base register writes the old
  // value, as the processor does.
  if (access->update) frame.gpr[access->base] = address;
  // Execution resumes behind the instruction; otherwise it would run a second time.
  frame.srr0 += sizeof(instruction);
}

}  // namespace zmx
