/*
 * Forwards calls to the kernel, the FPGA and the version constants. Many methods pass straight
 * through; the others adapt what they are given, such as signed times, missing names and the
 * positions of semaphores. The state is one set for the whole card: the trace mutex, which Init
 * has to create before it can be used, the board address and the in-control flag, both of which
 * read back as last set.
 */
#include "board/platform_services.h"

#include "base/version.h"
#include "board/address_map.h"
#include "board/card_state.h"
#include "kernel/time_base.h"
#include "kernel/timeout.h"

namespace zmx {
namespace {

constexpr int THREAD_PRIORITY = 19;
constexpr u32 THREAD_STACK_SIZE = 0x8000;

constexpr Register<u32> BOARD_ADDRESS{0x1C0C};
constexpr u32 BOARD_ADDRESS_MASK = 0xFE;  // Bit 0 tells the two cards of a frame apart.

int board_address = -1;
bool core_in_control = false;
bool debug_inited = false;
PlatformMutexType trace_mutex;

}  // namespace

void CPlatformServices::Init() {
  MutexCreate(&trace_mutex);
  // Set after the mutex is made, so TraceMutex cannot hand out one that is not initialised.
  debug_inited = true;
}

PlatformMutexType* CPlatformServices::TraceMutex() { return debug_inited ? &trace_mutex : nullptr; }

PlatformMutexType* CPlatformServices::MutexCreate(PlatformMutexType* mutex) {
  kthread_mutex_init(mutex);
  return mutex;
}

void CPlatformServices::MutexLock(PlatformMutexType* mutex) { kthread_obtain_internal(mutex); }

void CPlatformServices::MutexUnlock(PlatformMutexType* mutex) { kthread_release(mutex); }

PlatformSemaphoreType* CPlatformServices::SemaphoreCreate(PlatformSemaphoreType* sema, int count) {
  sema_init(sema, count);
  return sema;
}

void CPlatformServices::SemaphorePost(PlatformSemaphoreType* sema) { sema_post(sema); }

void CPlatformServices::SemaphoreWait(PlatformSemaphoreType* sema) { procure(sema); }

bool CPlatformServices::SemaphoreWaitTimeout(PlatformSemaphoreType* sema, int ms) {
  // A negative time also only looks; cast to u64 it would become an enormous wait.
  return ms > 0 ? procure_within_ms(sema, static_cast<u64>(ms)) : sema_try_procure(sema);
}

int CPlatformServices::SemaphorePend(PlatformSemaphoreType* const* semaphores, int count, int timeoutMs) {
  // One of the ten slots goes to the time-out, which leaves nine for the caller.
  ZMX_ASSERT(count < MAX_PEND_SEM);
  ZMX_ASSERT(timeoutMs >= 0);

  // The time-out stands first, so once it has fired a busy semaphore cannot starve it.
  Deadline deadline(static_cast<u64>(timeoutMs));
  std::array<semaphore*, MAX_PEND_SEM> set{deadline.event()};
  std::copy_n(semaphores, count, set.begin() + 1);
  const int taken = sema_procure_any(set, "procure_one");
  // Slot 0 is the deadline, so the caller's positions are one lower: slot 3 is semaphore 2.
  return taken == 0 ? TIMED_OUT : taken - 1;
}

PlatformThreadType* CPlatformServices::ThreadStart(PlatformThreadType* thread, ThreadEntry func,
                                                   void* argument, u32 stack_size, const char* name) {
  ZMX_ASSERT(thread);
  ZMX_ASSERT(func);
  kthread_create(thread, name != nullptr ? name : "unknown", THREAD_PRIORITY, func, argument,
                 stack_size != 0 ? stack_size : THREAD_STACK_SIZE);
  return thread;
}

// Negative times become 0 before the cast, for -1 as a u64 would be a practically endless sleep.
void CPlatformServices::Sleep(int ms) { sleep_ms(static_cast<u64>(std::max(ms, 0))); }

u32 CPlatformServices::GetTicks() { return tb_now_ms32(); }

int CPlatformServices::InitBoardAddress() {
  // Readings of 0x34 and 0x35 both give 52, so the two cards agree.
  return SetBoardAddress(static_cast<int>(fpga.Read(BOARD_ADDRESS) & BOARD_ADDRESS_MASK));
}

int CPlatformServices::GetBoardAddress() { return board_address; }

// Stores the address as given, without applying the mask, and returns it.
int CPlatformServices::SetBoardAddress(int address) { return board_address = address; }

bool CPlatformServices::IsPrimaryCard() { return fc_is_top_card(); }

bool CPlatformServices::GetInControl() { return core_in_control; }

void CPlatformServices::SetInControl(bool in_control) { core_in_control = in_control; }

CPlatformServices::Version CPlatformServices::GetVersion() {
  return {VERSION_MAJOR, VERSION_MINOR, BUILD_TAG};
}

CPlatformServices::VersionString CPlatformServices::GetVersionString() {
  const Version version = GetVersion();
  VersionString text;
  // The minor number is padded to two digits: 2 and 5 give 2.05, followed by the build tag.
  text.Format("%d.%02d %s", version.major, version.minor, version.build);
  return text;
}

}  // namespace zmx
