#include "storage/ata/ata_channel.h"

#include "base/bytes.h"
#include "kernel/print.h"

namespace zmx {
namespace {

constexpr int CHANNEL_PRIORITY = 16;
constexpr u32 CHANNEL_STACK_SIZE = 32 << 10;

struct TrialRead {
  u32 sector;
  u32 count;
};
constexpr u32 LONGEST_TRIAL = 64;
constexpr TrialRead TRIAL_READS[] = {{0, 1}, {10, 1}, {100, 1}, {1000, 1}, {10000, 1}, {2000, LONGEST_TRIAL}};

std::array<u8, LONGEST_TRIAL * ATA_SECTOR_SIZE> trial_buffer;
u32 channel_count;

}  // namespace

void AtaChannel::Attach() {
  softc_.number = channel_count++;
  softc_.port->SetTiming({});
  ata_soft_reset(softc_);
  ata_identify_and_select_mode(softc_);
  TryReads();

  decltype(kthread::name) name;
  name.Format("ata_ch_%d", static_cast<int>(softc_.number));
  kthread_create(&thread_, name.c_str(), CHANNEL_PRIORITY, Serve, this, CHANNEL_STACK_SIZE);

  printf("ata%u: attaching to ioxpt\n", softc_.number);
  ioxpt_register(this);
  printf("ata%u: channel initialised\n", softc_.number);
}

// All that comes of these is that a failing device complains on the console at start-up.
void AtaChannel::TryReads() {
  for (const TrialRead& read : TRIAL_READS)
    ata_read_sectors(softc_, read.sector, std::span(trial_buffer).first(read.count * ATA_SECTOR_SIZE));
}

int AtaChannel::Start(scb* block) {
  const u8 opcode = block->command[0];
  if (opcode == SCSI_READ || opcode == SCSI_WRITE) {
    const MutexLock hold(queue_mutex_);
    queue_.AddTail(block);
    sema_post(&queued_);
    return 0;
  }

  if (opcode == SCSI_READ_CAPACITY) {
    AnswerCapacity(*block);
  } else {
    printf("%s: operation 0x%02x unrecognised\n", "ata_channel_start_ioxpt", opcode);
    block->error = SCB_UNRECOGNISED;
  }
  ioxpt_complete(block);
  return 0;
}

void AtaChannel::AnswerCapacity(scb& block) const {
  const AtaIdentity& identity = softc_.identity;
  std::array<u8, SCSI_CAPACITY_SIZE> answer;
  BigEndianWriter out(answer);
  out.U32(identity.sectors() - 1).U32(ATA_SECTOR_SIZE);
  out.U32(identity.cylinders()).U32(identity.heads()).U32(identity.sectors_per_track());

  BigEndianReader rest(answer);
  for (const std::span<u8> segment : block.segments)
    BigEndianWriter(segment).Bytes(rest.Bytes(std::min(segment.size(), rest.Remaining())));
  block.error = 0;
  block.status = 0;
  block.actual = static_cast<u32>(rest.Position());
}

int AtaChannel::Serve(void* channel) {
  AtaChannel& self = *static_cast<AtaChannel*>(channel);
  for (;;) {
    scb& block = self.NextRequest();
    self.Transfer(block);
    ioxpt_complete(&block);
    ioxpt_signal_any();
  }
}

scb& AtaChannel::NextRequest() {
  procure(&queued_);
  const MutexLock hold(queue_mutex_);
  return *queue_.RemoveHead();
}

void AtaChannel::Transfer(scb& block) {
  const u32 sector = load_be32(&block.command[SCSI_SECTOR_OFFSET]);
  const u32 count = load_be16(&block.command[SCSI_COUNT_OFFSET]);
  ZMX_ASSERT(!block.segments.empty() && block.segments[0].size() >= count * ATA_SECTOR_SIZE);
  const std::span<u8> data = block.segments[0].first(count * ATA_SECTOR_SIZE);

  block.status = block.command[0] == SCSI_READ ? ata_read_sectors(softc_, sector, data)
                                               : ata_write_sectors(softc_, sector, data);
  block.actual = count;
  block.error = 0;
}

}  // namespace zmx
