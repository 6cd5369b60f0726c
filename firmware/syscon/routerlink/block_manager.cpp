/*
 * Lends blocks and user records from fixed pools, moving them between free and used lists under
 * one mutex. A block stays in use while its maker holds it or a user refers to it; whichever ends
 * last, in Free or RemoveUser, puts it back through ReclaimIfUnused.
 */
#include "syscon/routerlink/block_manager.h"

namespace zmx {

void CDataBlockManager::Init() {
  for (DataBlock& block : blocks_) m_free.AddTail(&block);
  for (DataBlockUser& user : users_) m_freeUsers.AddTail(&user);
}

void CDataBlockManager::Reset() {
  const MutexLock hold(mutex_);
  for (DataBlock& block : m_used) {
    while (DataBlockUser* user = block.users.RemoveHead()) m_freeUsers.AddTail(user);
    // Both claims must be gone before the call below, which otherwise leaves the block in use.
    block.held = false;
    ReclaimIfUnused(&block);
  }
  ZMX_ASSERT(m_free.GetCount() == TOTAL_DATA_BLOCKS);
  ZMX_ASSERT(m_used.GetCount() == 0);
  ZMX_ASSERT(m_freeUsers.GetCount() == TOTAL_DATA_USERS);
}

void CDataBlockManager::SetOpen(bool open) {
  const MutexLock hold(mutex_);
  open_ = open;
}

DataBlock* CDataBlockManager::Allocate(size_t size) {
  const MutexLock hold(mutex_);
  if (!open_ || size > DataBlock::CAPACITY || !m_free.NotEmpty()) return nullptr;
  DataBlock* block = m_free.RemoveHead();
  block->size = size;
  block->held = true;
  m_used.AddTail(block);
  return block;
}

void CDataBlockManager::Free(DataBlock* block) {
  const MutexLock hold(mutex_);
  block->held = false;
  ReclaimIfUnused(block);
}

// The block must still be held or have a user, or it could be reclaimed before this call.
DataBlockUser* CDataBlockManager::AddUser(DataBlock* block) {
  const MutexLock hold(mutex_);
  DataBlockUser* user = m_freeUsers.RemoveHead();
  if (user == nullptr) return nullptr;
  user->block = block;
  block->users.AddTail(user);
  return user;
}

void CDataBlockManager::RemoveUser(DataBlockUser* user) {
  const MutexLock hold(mutex_);
  user->block->users.Remove(user);
  m_freeUsers.AddTail(user);
  ReclaimIfUnused(user->block);
}

void CDataBlockManager::ReclaimIfUnused(DataBlock* block) {
  if (block->held || block->users.NotEmpty()) return;
  m_used.Remove(block);
  m_free.AddTail(block);
}

}  // namespace zmx
