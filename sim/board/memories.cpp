#include "sim/board/memories.h"

#include <algorithm>

namespace sim {
namespace {

auto named(std::string_view name) {
  return [prefix = std::string(name) + '='](const std::string& entry) { return entry.starts_with(prefix); };
}

}  // namespace

std::string_view Memories::Variable(std::string_view name) const {
  const auto found = std::ranges::find_if(environment, named(name));
  return found != environment.end() ? std::string_view(*found).substr(name.size() + 1) : std::string_view();
}

void Memories::SetVariable(std::string_view name, std::string_view value) {
  const auto found = std::ranges::find_if(environment, named(name));
  (found != environment.end() ? *found : environment.emplace_back()) =
      std::string(name).append("=").append(value);
}

void Memories::UnsetVariable(std::string_view name) { std::erase_if(environment, named(name)); }

}  // namespace sim
