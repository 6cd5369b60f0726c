// The block transport: a registry of transports that take SCSI command blocks and complete them later.
// For threads. A block has its own lock, so completing it and starting to wait for it may come in any order.
#pragma once

#include <array>
#include <span>

#include "base/intrusive_list.h"
#include "kernel/mutex.h"
#include "kernel/semaphore.h"

namespace zmx {

inline constexpr size_t MAX_TRANSPORTS = 16;

enum ScsiOpcode : u8 { SCSI_READ_CAPACITY = 0x25, SCSI_READ = 0x28, SCSI_WRITE = 0x2A };

// A ten-byte command; its fields are big-endian.
using ScsiCommand = std::array<u8, 10>;
inline constexpr size_t SCSI_SECTOR_OFFSET = 2;
inline constexpr size_t SCSI_COUNT_OFFSET = 7;

// Five words: last sector, sector size and, beyond the standard, cylinders, heads and sectors per track.
inline constexpr size_t SCSI_CAPACITY_SIZE = 20;

inline constexpr s32 SCB_UNRECOGNISED = -2;

// A command block. Its submitter owns it and keeps it until it is complete; the base is the transport's.
struct scb : TIntrusiveNode<> {
  scb(u8 transport_index, ScsiCommand command_bytes, std::span<const std::span<u8>> data)
      : transport(transport_index), command(command_bytes), segments(data) {}

  u8 transport;
  ScsiCommand command;
  std::span<const std::span<u8>> segments;

  // Set by the transport. Both are 0 when all went well.
  s32 error = 0;
  u32 status = 0;
  u32 actual = 0;  // Sectors moved, or bytes of the capacity.

  kthread_mutex lock;
  bool awaited = false;
  bool completed = false;
  semaphore done;
};

class Transport {
 public:
  // Completes the block, now or later. After a read or a write it also gives the gate back.
  virtual int Start(scb* block) = 0;

 protected:
  ~Transport() = default;
};

void ioxpt_init();

// The transport's index, or -1 when the registry is full.
int ioxpt_register(Transport* transport);

// -1 when no transport has the block's index: it will then never complete.
int ioxpt_submit(scb* block);
void ioxpt_arm_wait(scb* block);
int ioxpt_wait(scb* block);  // 0 when it is complete. Waits only if it was armed.
void ioxpt_complete(scb* block);

// The gate, which lets one read or write be in flight in the whole system.
void ioxpt_wait_any();
void ioxpt_signal_any();

}  // namespace zmx
