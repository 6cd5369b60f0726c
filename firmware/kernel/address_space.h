// The board's address map, as a tree of named segments. It allocates nothing; it only records and checks
// claims. Built during start-up by one thread.
#pragma once

#include "arch/types.h"
#include "base/intrusive_list.h"

namespace zmx {

struct Segment : TIntrusiveNode<> {
  const char* name = nullptr;
  u64 base = 0;
  u64 size = 0;
  Segment* parent = nullptr;
  bool is_space = false;             // Whether it can hold others.
  TIntrusiveList<Segment> children;  // In order of address.
};

void space_init_root(Segment* root);
void space_init(Segment* segment);

// All three return 0, or -1 when there is no such room in the space.
int space_claim(Segment* segment, const char* name, u64 base, u64 size, Segment* space);
int space_claim_at_offset(Segment* segment, const char* name, u64 offset, u64 size, Segment* space);
int space_alloc(Segment* segment, const char* name, u64 size, u64 alignment, Segment* space);

inline u64 space_base(const Segment* segment) { return segment->base; }
inline u64 space_offset(const Segment* segment) { return segment->base - segment->parent->base; }
inline u64 space_size(const Segment* segment) { return segment->size; }
inline u64 space_last(const Segment* segment) { return segment->base + segment->size - 1; }

void space_print(int indent, const Segment* space);
void space_dump_all();

}  // namespace zmx
