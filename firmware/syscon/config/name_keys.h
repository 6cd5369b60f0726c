// What names files and panel files have in common: the five marks that they begin with, and the objects and
// keys that fill a name table.
#pragma once

#include "kvml/stream_buf.h"
#include "kvml/values.h"
#include "syscon/config/name_table.h"

namespace zmx {

// Takes the "#####" at the start of a plain file. What follows is parsed, even on the same line.
bool take_plain_text_marks(CStreamBuf& stream);

// A key applies to the source, destination or level that was selected last, in whichever object it stands.
struct NameSelection {
  // Other kinds of object select nothing.
  void Select(std::string_view object_type, KvmlValue argument);

  // Whether the key is one of a name table's, and was stored.
  bool Apply(std::string_view key, KvmlValue value) const;

  CNameTable* table = nullptr;  // With none, every key is ignored.
  u32 source = 0;
  u32 dest = 0;
  u32 level = 0;
};

}  // namespace zmx
