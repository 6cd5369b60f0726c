// An ATA channel as a block transport. It answers for the capacity at once, and queues reads and writes to
// its own thread, "ata_ch_%d".
#pragma once

#include "storage/ata/ata_protocol.h"
#include "storage/ata/ioxpt.h"

namespace zmx {

class AtaChannel final : public Transport {
 public:
  // The controller fills in the port, the register blocks and its modes before `Attach`.
  ata_softc& softc() { return softc_; }

  // Brings the device up and registers the channel. Without a device it is registered too, with no sectors.
  void Attach();

  int Start(scb* block) override;

 private:
  [[noreturn]] static int Serve(void* channel);
  scb& NextRequest();
  void Transfer(scb& block);
  void AnswerCapacity(scb& block) const;
  void TryReads();

  ata_softc softc_;
  kthread_mutex queue_mutex_;
  TIntrusiveList<scb> queue_;
  semaphore queued_;
  kthread thread_;
};

}  // namespace zmx
