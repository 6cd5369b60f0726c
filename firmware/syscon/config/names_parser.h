// Reads a names file, which is always plain text, into a name table. Too large for a stack.
#pragma once

#include "kvml/file_stream_buf.h"
#include "kvml/semantics.h"
#include "syscon/config/name_keys.h"

namespace zmx {

class CNamesParser final : public Semantics {
 public:
  // The table is cleared first. False when the file is missing or does not begin with "#####"; a syntax error
  // keeps what came before it, and is true.
  bool Init(const char* directory, const char* file, CNameTable* table);

  // The same for a file that is open. Its name is only for the messages.
  bool Init(CStreamBuf& stream, const char* file, CNameTable* table);

 private:
  bool ParseFile(CStreamBuf& stream, const char* file);
  void attribute(const char* key, const char* eq, const char* value) override;

  NameSelection names_;
  CFileStreamBuf file_;
};

}  // namespace zmx
