/*
 * Feeds a names file through the KVML parser, which calls back into attribute for the keys it
 * meets. The overload with a directory opens the file and passes its stream to the other, which
 * resets the selection and the table before it checks the marks and parses.
 */
#include "syscon/config/names_parser.h"

#include "kvml/parser.h"
#include "syscon/debug_flags.h"

namespace zmx {

bool CNamesParser::Init(const char* directory, const char* file, CNameTable* table) {
  if (file != nullptr) {
    file_.SetPath(directory, file);
    file_.Open('r');
  }
  const ScopeGuard close([this] { file_.Close(); });
  return Init(file_, file, table);
}

bool CNamesParser::Init(CStreamBuf& stream, const char* file, CNameTable* table) {
  names_ = {.table = table};
  // Clearing comes before any check, so a refused file leaves an empty table and not the former
  // names.
  if (table != nullptr) table->Clear();
  return file != nullptr && ParseFile(stream, file);
}

bool CNamesParser::ParseFile(CStreamBuf& stream, const char* file) {
  if (!take_plain_text_marks(stream)) {
    sc_debug_printf(SC_DEBUG_CONFIGURATION, "ERROR: Invalid config file %s\n", file);
    return false;
  }
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Reading un-compressed KVML file %s\n", file);
  parse_kvml(stream, *this);
  return true;
}

void CNamesParser::attribute(const char* key, const char* /*eq*/, const char* value) {
  names_.Select(objectType(), KvmlValue(objectArgument()));
  names_.Apply(key, KvmlValue(value));
}

}  // namespace zmx
