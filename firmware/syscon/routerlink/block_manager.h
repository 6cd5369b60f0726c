// The blocks in which Router-Link messages wait for their acknowledgement. One block may be queued to many
// peers, and is free again when its last user lets go. Callable from any thread.
#pragma once

#include <array>
#include <span>

#include "base/intrusive_list.h"
#include "kernel/mutex.h"

namespace zmx {

inline constexpr int TOTAL_DATA_BLOCKS = 2048;
inline constexpr int TOTAL_DATA_USERS = 10240;

struct DataBlock;

struct DataBlockUser : TIntrusiveNode<> {
  DataBlock* block = nullptr;
};

struct DataBlock : TIntrusiveNode<> {
  static constexpr size_t CAPACITY = 520;

  std::span<u8> data() { return std::span(bytes).first(size); }

  std::array<u8, CAPACITY> bytes{};
  size_t size = 0;
  bool held = false;  // By its maker, who may still be queueing it.
  TIntrusiveList<DataBlockUser> users;
};

class CDataBlockManager {
 public:
  // Once. It leaves the manager closed.
  void Init();

  // Takes back every block, whoever still has it.
  void Reset();
  void SetOpen(bool open);

  // Null when it is too long, none is free or the manager is closed. It never waits, for the thread that
  // would wait is the one that frees blocks. The caller holds the block until `Free`.
  DataBlock* Allocate(size_t size);
  void Free(DataBlock* block);

  DataBlockUser* AddUser(DataBlock* block);  // Null when there is no record left.
  void RemoveUser(DataBlockUser* user);

  int in_use() const { return m_used.GetCount(); }

 private:
  void ReclaimIfUnused(DataBlock* block);

  kthread_mutex mutex_;
  bool open_ = false;
  std::array<DataBlock, TOTAL_DATA_BLOCKS> blocks_;
  std::array<DataBlockUser, TOTAL_DATA_USERS> users_;
  TIntrusiveList<DataBlock> m_free;
  TIntrusiveList<DataBlock> m_used;
  TIntrusiveList<DataBlockUser> m_freeUsers;
};

}  // namespace zmx
