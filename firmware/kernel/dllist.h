// The kernel's own list, for its run queues and waiters. List and nodes carry a word derived from their
// address; a wrong word, or a call with interrupts on, prints a line and the operation goes on.
#pragma once

#include "arch/types.h"

namespace zmx {

struct DLLIST_NODE {
  DLLIST_NODE* prev = nullptr;
  DLLIST_NODE* next = nullptr;
  u32 integrity = 0;
};

struct DLLIST {
  DLLIST_NODE tail;
  DLLIST_NODE head;
  u32 integrity = 0;
};

// Positive when the new node belongs before the existing one.
using DLLIST_COMPARATOR = int (*)(const DLLIST_NODE& node, const DLLIST_NODE& existing);

void DLLIST_init(DLLIST* list);  // Needs no critical section.
void DLLIST_append(DLLIST* list, DLLIST_NODE* node);
void DLLIST_insertafter(DLLIST* list, DLLIST_NODE* p, DLLIST_NODE* node);
void DLLIST_insertbefore(DLLIST* list, DLLIST_NODE* p, DLLIST_NODE* node);
void DLLIST_insert(DLLIST* list, DLLIST_NODE* node, DLLIST_COMPARATOR comparator);
void DLLIST_remove(DLLIST* list, DLLIST_NODE* node);  // The list may be null.
DLLIST_NODE* DLLIST_REMHEAD(DLLIST* list);            // Null when it is empty.

inline bool DLLIST_empty(const DLLIST* list) { return list->head.next == &list->tail; }

}  // namespace zmx
