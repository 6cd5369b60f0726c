/*
 * Maintains doubly linked lists whose nodes are embedded by the caller, between a head and a tail
 * sentinel. All insertions end in one linking step, and taking the first node goes through the
 * general removal. Lists and nodes carry a check word that is tested before use, but a mismatch or
 * a missing critical section is only reported, and the operation goes on. Callers must hold
 * interrupts off themselves.
 */
#include "kernel/dllist.h"

#include "kernel/print.h"
#include "kernel/thread.h"

namespace zmx {
namespace {

constexpr u32 LIST_MAGIC = 0xDEADCAFE;
constexpr u32 NODE_MAGIC = 0xCAFEBABE;

u32 low_address_bits(const void* pointer) { return static_cast<u32>(reinterpret_cast<uintptr_t>(pointer)); }
// The check word depends on the item's own address, so an item that was copied elsewhere fails as
// well as one that was overwritten.
u32 integrity_of(const DLLIST* list) { return low_address_bits(list) ^ LIST_MAGIC; }
u32 integrity_of(const DLLIST_NODE* node) { return low_address_bits(node) ^ NODE_MAGIC; }

template <typename T>
bool is_broken(const T* item) {
  return item->integrity != integrity_of(item);
}

// Before threads run there is no current one, and the messages must still work.
const char* caller_name() { return kthread_current() ? kthread_current()->name.c_str() : "null"; }

void check_critical_section(const char* operation) {
  if (cpu::interrupts_enabled())
    kprintf("NOT IN A CRITICAL SECTION: %s (%p)\n", operation, kthread_current());
}

// Overwrites the node entirely, so it must not be in a list, whose neighbours would go on pointing
// to it. A removed node gets a valid check word again.
void link(DLLIST_NODE* before, DLLIST_NODE* node, DLLIST_NODE* after) {
  *node = {.prev = before, .next = after, .integrity = integrity_of(node)};
  before->next = node;
  after->prev = node;
}

}  // namespace

void DLLIST_init(DLLIST* list) {
  // An empty list is head and tail pointing at each other. Real nodes thus have two neighbours,
  // and linking needs no null checks.
  list->head = {.prev = nullptr, .next = &list->tail, .integrity = integrity_of(&list->head)};
  list->tail = {.prev = &list->head, .next = nullptr, .integrity = integrity_of(&list->tail)};
  list->integrity = integrity_of(list);
}

void DLLIST_append(DLLIST* list, DLLIST_NODE* node) {
  check_critical_section(__func__);
  if (is_broken(list))
    kprintf("DLLIST_append: l=%p n=%p bad magic (%p %.16s)\n", list, node, kthread_current(), caller_name());
  DLLIST_insertafter(list, list->tail.prev, node);
}

void DLLIST_insertafter(DLLIST* list, DLLIST_NODE* p, DLLIST_NODE* node) {
  check_critical_section(__func__);
  if (is_broken(list))
    kprintf("DLLIST_insertafter: l=%p n=%p bad magic (%p %.16s)\n", list, node, kthread_current(),
            caller_name());
  if (is_broken(p))
    kprintf("DLLIST_insertafter l=%p n=%p p=%p bad magic (%p %.16s)\n", list, node, p, kthread_current(),
            caller_name());
  // The position may be the head sentinel but not the tail, which has no successor to link.
  link(p, node, p->next);
}

void DLLIST_insertbefore(DLLIST* list, DLLIST_NODE* p, DLLIST_NODE* node) {
  check_critical_section(__func__);
  if (is_broken(list))
    kprintf("%s: l=%p n=%p bad magic (%p %.16s)\n", __func__, list, node, kthread_current(), caller_name());
  if (is_broken(p))
    kprintf("%s: l=%p n=%p p=%p bad magic (%p %.16s)\n", __func__, list, node, p, kthread_current(),
            caller_name());
  link(p->prev, node, p);
}

// Walks past each node for which the comparator gives zero or less, so equals keep their order of
// arrival. If it returns the first key minus the second, 5 inserted into 9, 7, 5, 3 lands behind
// the old 5 and before 3. The loop stops at the tail sentinel, which the comparator never sees.
void DLLIST_insert(DLLIST* list, DLLIST_NODE* node, DLLIST_COMPARATOR comparator) {
  check_critical_section(__func__);
  if (is_broken(list)) kprintf("%s: l=%p n=%p bad magic (%p)\n", __func__, list, node, kthread_current());
  DLLIST_NODE* p = list->head.next;
  while (p->next != nullptr && comparator(*node, *p) <= 0) p = p->next;
  DLLIST_insertbefore(list, p, node);
}

void DLLIST_remove(DLLIST* list, DLLIST_NODE* node) {
  check_critical_section(__func__);
  if (list != nullptr && is_broken(list))
    kprintf("DLLIST_remove l=%p n=%p list bad magic (%p %.16s)\n", list, node, kthread_current(),
            caller_name());
  if (is_broken(node))
    kprintf("DLLIST_remove l=%p n=%p node bad magic(%08x != %08x) (%p %.16s)\n", list, node, node->integrity,
            integrity_of(node), kthread_current(), caller_name());
  // The sentinels also have a null neighbour, so they cannot be removed either. For a node,
  // clearing the links and inverting the check word below make a second removal report a mismatch
  // and change nothing.
  if (node->prev == nullptr || node->next == nullptr) return;  // It was removed before.
  node->prev->next = node->next;
  node->next->prev = node->prev;
  *node = {.integrity = ~node->integrity};
}

DLLIST_NODE* DLLIST_REMHEAD(DLLIST* list) {
  check_critical_section(__func__);
  if (is_broken(list))
    kprintf("DLLIST_REMHEAD: l=%p bad magic (%p %.16s)\n", list, kthread_current(), caller_name());
  // Without this test the first item of an empty list would be the tail sentinel, returned as if
  // it were a node.
  if (DLLIST_empty(list)) return nullptr;
  DLLIST_NODE* first = list->head.next;
  DLLIST_remove(list, first);
  return first;
}

}  // namespace zmx
