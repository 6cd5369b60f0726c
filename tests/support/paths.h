// Where the tests find the project's files and what was built from them.
#pragma once

#include <filesystem>

namespace zmx::test {

std::filesystem::path source_path(const std::filesystem::path& relative);
std::filesystem::path build_path(const std::filesystem::path& relative);

}  // namespace zmx::test
