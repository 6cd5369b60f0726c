// Reads a router's map file: which of its outputs and inputs serve the core's destinations and sources, level
// by level, and which destinations are its monitors. Too large for a stack.
#pragma once

#include "kvml/file_stream_buf.h"
#include "kvml/semantics.h"
#include "syscon/config/router_map.h"

namespace zmx {

class CRouterIoParser final : public Semantics {
 public:
  // The map is cleared first. False when the file is missing or breaks the grammar; what came before stays.
  bool Init(const char* directory, const char* file, CRouterMap* RouteMap);
  bool Init(CStreamBuf& stream, CRouterMap* RouteMap);

 private:
  static constexpr u32 NOT_GIVEN = ~0u;

  // What has been read of the objects that are open.
  struct Mapping {
    CRouterMap* map = nullptr;
    u32 dest = 0;
    u32 source = 0;
    u32 level = 0;
    u32 physical = NOT_GIVEN;
    TLevel router_levels = 0;
  };

  void objectBegin() override;
  void objectEnd() override;
  void attribute(const char* key, const char* eq, const char* value) override;

  Mapping mapping_;
  CFileStreamBuf file_;
};

}  // namespace zmx
