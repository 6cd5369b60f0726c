#include "storage/ata/media.h"

#include "base/bytes.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "storage/files/mount_table.h"

namespace zmx {
namespace {

constexpr int MEDIA_PRIORITY = 31;
constexpr u32 MEDIA_STACK_SIZE = 512 << 10;
constexpr u32 SLOT_POLL_MS = 500;
constexpr u32 LARGEST_COUNT = 0xFFFF;

constexpr std::array SLOT_NAMES = {"ata0", "ata1"};
constexpr size_t COMPACT_FLASH_SLOT = 1;  // Nothing is wired to the other.

struct Slot {
  media medium;
  int mount_index = 0;
};

std::array<Slot, SLOT_NAMES.size()> slots;
size_t slot_count;  // Counts a slot only once it is set up.
semaphore woken;
semaphore mounted;
kthread media_thread;

// False when no transport took the block.
bool carry_out(scb& block) {
  if (ioxpt_submit(&block) < 0) return false;
  ioxpt_arm_wait(&block);
  return ioxpt_wait(&block) == 0;
}

// A medium that does not answer keeps its 0 sectors, and so does not mount.
void probe(media& medium) {
  std::array<u8, SCSI_CAPACITY_SIZE> answer{};
  const std::span<u8> segment = answer;
  scb block(medium.transport, {SCSI_READ_CAPACITY}, {&segment, 1});
  if (!carry_out(block) || block.error != 0 || block.status != 0) return;

  BigEndianReader in(answer);
  medium.num_sec = in.U32() + 1;
  medium.sec_size = in.U32();
  medium.cylinders = static_cast<u16>(in.U32());
  medium.heads = static_cast<u8>(in.U32());
  medium.sectors_per_track = static_cast<u8>(in.U32());
  printf("%u %u byte sectors (c/h/s = %u/%u/%u)\n", medium.num_sec, medium.sec_size, medium.cylinders,
         medium.heads, medium.sectors_per_track);
}

// Each slot is looked at once: a card that is put in later is not noticed.
[[noreturn]] int media_main(void* /*unused*/) {
  procure(&woken);
  for (size_t next = 0;; sleep_ms(SLOT_POLL_MS)) {
    for (; next < slot_count; ++next) {
      if (next != COMPACT_FLASH_SLOT) continue;
      probe(slots[next].medium);
      FileSysHandler::insert_media(slots[next].mount_index, "cflash", &slots[next].medium, FATFS);
    }
  }
}

}  // namespace

int media_action(const media* medium, u32 sector, void* buffer, u32 count, ScsiOpcode opcode) {
  ZMX_ASSERT(u64{sector} + count <= medium->num_sec);
  ZMX_ASSERT(count <= LARGEST_COUNT && (opcode == SCSI_READ || opcode == SCSI_WRITE));

  const std::span<u8> segment(static_cast<u8*>(buffer), size_t{count} * medium->sec_size);
  scb block(medium->transport, {opcode}, {&segment, 1});
  store_be32(&block.command[SCSI_SECTOR_OFFSET], sector);
  store_be16(&block.command[SCSI_COUNT_OFFSET], static_cast<u16>(count));

  ioxpt_wait_any();
  if (!carry_out(block)) {
    ioxpt_signal_any();  // There is no transport to give it back.
    block.error = -1;
  }
  if (block.error != 0 || block.status != 0) {
    printf("an ioxpt error occurred %d %d\n", block.error, static_cast<s32>(block.status));
    return -1;
  }
  ZMX_ASSERT(block.actual == count);
  return static_cast<int>(count);
}

int media_read(const media* medium, u32 sector, void* buffer, u32 count) {
  return media_action(medium, sector, buffer, count, SCSI_READ);
}

int media_write(const media* medium, u32 sector, const void* buffer, u32 count) {
  // One kind of segment serves both directions; a write only reads it.
  return media_action(medium, sector, const_cast<void*>(buffer), count, SCSI_WRITE);
}

void iomedia_start() {
  kthread_create(&media_thread, "iomedia", MEDIA_PRIORITY, media_main, nullptr, MEDIA_STACK_SIZE);
}

void media_attach_slot(u8 transport) {
  if (slot_count == slots.size()) return;
  slots[slot_count] = {{.transport = transport}, FileSysHandler::attach_media(SLOT_NAMES[slot_count])};
  ++slot_count;
}

void media_wake() { sema_post(&woken); }
void media_signal_mounted() { sema_post(&mounted); }

int media_wait_mounted() {
  procure(&mounted);
  return 1;
}

}  // namespace zmx
