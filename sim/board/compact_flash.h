// A compact-flash card in its IDE mode: the task file, programmed I/O and the interrupt line. ERR stays set
// until the next command, and the interrupt stays asserted until the status is read.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>

#include "sim/engine/engine.h"
#include "sim/engine/store.h"

namespace sim {

class CompactFlash : Pinned {
 public:
  static constexpr size_t SECTOR_SIZE = 512;

  // What every register of a channel without a device reads: only the top data line has a pull-down.
  static constexpr u8 FLOATING_BUS = 0x7F;

  // An empty store is an empty socket.
  CompactFlash(Engine& engine, const Store& contents, std::function<void()> cut_power);

  // Faults. A bad sector fails every read and write; a failed write shows only after its data was taken.
  void SetBadSector(u32 sector, bool bad = true);
  void CutPowerAfterWrites(unsigned sectors) { writes_before_cut_ = sectors; }  // The next one is lost.
  void FailAfterWrites(unsigned sectors) { writes_before_error_ = sectors; }    // The next one fails.
  void LoseInterrupts(unsigned count) { interrupts_to_lose_ = count; }
  void StickBusy(bool stuck) { stuck_ = stuck; }
  void RefuseFeatures(bool refuse) { refuses_features_ = refuse; }
  void Heal();

  u64 sectors_read() const { return sectors_read_; }
  u64 sectors_written() const { return sectors_written_; }
  std::optional<u8> transfer_mode() const { return transfer_mode_; }  // As SET FEATURES gave it.
  bool present() const { return !contents_.empty(); }

  // The controller's side. In a data word the earlier byte is the high one, as the processor sees it.
  void OnInterruptChange(std::function<void()> listener) { listener_ = std::move(listener); }
  bool interrupt() const { return interrupt_ && !interrupt_disabled_; }
  u8 ReadRegister(unsigned index);
  void WriteRegister(unsigned index, u8 value);
  u16 ReadData();
  void WriteData(u16 value);
  u8 AlternateStatus() const;
  void WriteControl(u8 value);
  void Reset();

 private:
  enum class Step { RESET, COMMAND, READ_SECTOR, WRITE_SECTOR };

  u32 sector_count() const { return static_cast<u32>(contents_.size() / SECTOR_SIZE); }
  std::span<u8> Sector() const { return contents_.bytes().subspan(sector_ * SECTOR_SIZE, SECTOR_SIZE); }

  void BeBusy(Step step);
  void FinishStep();
  void Execute();
  void StartTransfer();
  void ReadSector();
  void WriteSector();
  void Identify();
  void AwaitData();
  void Fail(u8 error);
  void SetInterrupt(bool asserted);

  const Store& contents_;
  std::function<void()> cut_power_;
  std::function<void()> listener_;
  Timer busy_;
  Step step_ = Step::RESET;

  std::array<u8, 8> registers_{};  // As they were written: features first, the command last.
  u8 status_ = 0;
  u8 error_ = 0;
  bool interrupt_ = false;
  bool interrupt_disabled_ = false;
  bool in_reset_ = false;
  std::array<u8, SECTOR_SIZE> buffer_{};
  size_t buffer_position_ = 0;
  u32 sector_ = 0;
  unsigned sectors_left_ = 0;
  std::optional<u8> transfer_mode_;

  std::set<u32> bad_sectors_;
  std::optional<unsigned> writes_before_cut_;
  std::optional<unsigned> writes_before_error_;
  unsigned interrupts_to_lose_ = 0;
  bool stuck_ = false;
  bool refuses_features_ = false;
  u64 sectors_read_ = 0;
  u64 sectors_written_ = 0;
};

}  // namespace sim
