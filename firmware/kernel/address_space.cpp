/*
 * Keeps a tree of address ranges in which each space holds its children sorted by base and free of
 * overlap. Every placement ends in the one claiming routine: a claim by offset adds the space's
 * base first, and an allocation finds a gap and then claims it. That routine alone links a segment
 * into the tree, so a space must be initialised before anything is claimed in it.
 */
#include "kernel/address_space.h"

#include "kernel/memory.h"
#include "kernel/print.h"

namespace zmx {
namespace {

// Four gigabytes is one more than a 32-bit value can hold, hence the 64-bit arithmetic throughout.
constexpr u64 ROOT_SIZE = u64{1} << 32;

const Segment* root_space;

u64 end_of(const Segment& segment) { return segment.base + segment.size; }

}  // namespace

void space_init_root(Segment* root) {
  root->name = "root";
  root->base = 0;
  root->size = ROOT_SIZE;
  space_init(root);
  root_space = root;
}

void space_init(Segment* segment) {
  segment->is_space = true;
  segment->children.Init();
}

int space_claim(Segment* segment, const char* name, u64 base, u64 size, Segment* space) {
  // The size is compared with the room left, not added to the base, so a huge size cannot wrap. At
  // base 0xFFFFF000 in the root, 0x1000 fits and 0x1001 does not.
  if (base < space->base || base > end_of(*space) || size > end_of(*space) - base) return -1;
  Segment* above = space->children.GetHead();
  while (above != nullptr && above->base <= base) above = space->children.GetNext(above);
  const Segment* const below = space->children.GetPrev(above);
  if ((above != nullptr && base + size > above->base) || (below != nullptr && base < end_of(*below)))
    return -1;

  // The segment is filled in only after all checks, so a refused claim leaves it as it was.
  segment->name = name;
  segment->base = base;
  segment->size = size;
  segment->parent = space;
  if (!space->children.InsertBefore(above, segment)) space->children.AddTail(segment);
  return 0;
}

int space_claim_at_offset(Segment* segment, const char* name, u64 offset, u64 size, Segment* space) {
  return space_claim(segment, name, space->base + offset, size, space);
}

// First fit, which relies on the children's order. With 0x0-0x100 and 0x180-0x200 taken, 0x100
// bytes aligned to 0x100 move from 0x0 to 0x100, then past the second child to 0x200. The final
// claim checks the end of the space.
int space_alloc(Segment* segment, const char* name, u64 size, u64 alignment, Segment* space) {
  u64 base = round_up(space->base, alignment);
  for (const Segment& child : space->children) {
    if (base + size <= child.base) break;
    if (base < end_of(child)) base = round_up(end_of(child), alignment);
  }
  return space_claim(segment, name, base, size, space);
}

void space_print(int indent, const Segment* space) {
  printf("%*.*sspace %010qx size %010qx \"%s\"\n", indent, indent, "", space->base, space->size, space->name);
  for (const Segment& child : space->children) {
    if (child.is_space) {
      space_print(indent + 2, &child);
    } else {
      printf("%*.*s  segment %010qx size %010qx \"%s\"\n", indent, indent, "", child.base, child.size,
             child.name);
    }
  }
}

void space_dump_all() { space_print(0, root_space); }

}  // namespace zmx
