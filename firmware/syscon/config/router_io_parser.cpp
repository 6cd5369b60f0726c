#include "syscon/config/router_io_parser.h"

#include "base/assert.h"
#include "kvml/parser.h"
#include "kvml/values.h"

namespace zmx {

bool CRouterIoParser::Init(const char* directory, const char* file, CRouterMap* RouteMap) {
  file_.SetPath(directory, file);
  const bool found = file_.Open('r') != nullptr;
  const ScopeGuard close([this] { file_.Close(); });
  // A missing file reads as empty, and so leaves the map cleared.
  return Init(file_, RouteMap) && found;
}

bool CRouterIoParser::Init(CStreamBuf& stream, CRouterMap* RouteMap) {
  ZMX_ASSERT(RouteMap != nullptr);
  RouteMap->Clear();
  mapping_ = {.map = RouteMap};
  return parse_kvml(stream, *this) == Parser::PARSED;
}

void CRouterIoParser::objectBegin() {
  const std::string_view type = objectType();
  const u32 index = KvmlValue(objectArgument()).Index();
  if (type == "Dst") mapping_.dest = index;
  if (type == "Src") mapping_.source = index;
  if (type == "LevelOutput" || type == "LevelInput") {
    mapping_.level = index;
    mapping_.physical = NOT_GIVEN;
    mapping_.router_levels = 0;
  }
}

void CRouterIoParser::objectEnd() {
  const Mapping& m = mapping_;
  if (m.level >= SC_MAX_LEVELS) return;
  // Unless the file says otherwise, the router's level is the core's.
  const TLevel router_levels = m.router_levels != 0 ? m.router_levels : static_cast<TLevel>(1 << m.level);
  if (objectType() == "LevelOutput") m.map->SetOutput(m.dest, m.level, m.physical, router_levels);
  if (objectType() == "LevelInput") m.map->SetInput(m.source, m.level, m.physical, router_levels);
}

void CRouterIoParser::attribute(const char* key, const char* /*eq*/, const char* value) {
  using V = KvmlValue;
  static constexpr auto number = [](Mapping& m, V v) { m.physical = v.Index(); };
  static constexpr auto levels = [](Mapping& m, V v) { m.router_levels = levels_from_letters(v.Text()); };
  static constexpr KvmlKey<Mapping> KEYS[] = {
      {"OutputNumber", number},
      {"InputNumber", number},
      {"OutputLevel", levels},
      {"InputLevel", levels},
      {"OutputMonitor",
       [](Mapping& m, V v) {
         if (m.dest < SC_NONE) m.map->SetOutputMonitor(v.Index(), static_cast<TSrcDest>(m.dest));
       }},
      {"InputMonitor",
       [](Mapping& m, V v) {
         if (m.dest < SC_NONE) m.map->SetInputMonitor(v.Index(), static_cast<TSrcDest>(m.dest));
       }},
  };
  apply_key(KEYS, key, &mapping_, KvmlValue(value));
}

}  // namespace zmx
