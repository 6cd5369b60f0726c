/*
 * Looks up and edits the boot loader's variables in a plain list of "name=value" strings, and
 * loads such a list from a text file. Lookup is linear and takes the first entry that matches.
 */
#include "sim/board/memories.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace sim {
namespace {

// The '=' belongs to the prefix, so that "ip" does not match "ipaddr=1". The lambda owns its copy
// of the name.
auto named(std::string_view name) {
  return [prefix = std::string(name) + '='](const std::string& entry) { return entry.starts_with(prefix); };
}

}  // namespace

std::string_view Memories::Variable(std::string_view name) const {
  const auto found = std::ranges::find_if(environment, named(name));
  // The result points into the entry and is good only until the environment changes. A variable
  // set to nothing looks the same as one that is not set.
  return found != environment.end() ? std::string_view(*found).substr(name.size() + 1) : std::string_view();
}

void Memories::SetVariable(std::string_view name, std::string_view value) {
  // The new string is built before the entry is assigned or added, so value may itself be a view
  // into the environment.
  const auto found = std::ranges::find_if(environment, named(name));
  (found != environment.end() ? *found : environment.emplace_back()) =
      std::string(name).append("=").append(value);
}

void Memories::UnsetVariable(std::string_view name) { std::erase_if(environment, named(name)); }

std::vector<std::string> read_environment(const std::filesystem::path& file) {
  std::ifstream text(file);
  if (!text) throw std::invalid_argument("cannot read " + file.string());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    if (line.empty()) continue;
    if (line.find('=') == std::string::npos)
      throw std::invalid_argument(file.string() + " has a line that is not name=value");
    lines.push_back(line);
  }
  return lines;
}

}  // namespace sim
