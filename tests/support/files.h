// A board with its volumes mounted, and whole files and listings through the firmware's file interface.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/board/compact_flash.h"
#include "storage/files/files.h"
#include "tests/support/board.h"
#include "tests/support/card_image.h"
#include "tests/support/noise.h"

namespace zmx::test {

class FileBoard : public Board {
 public:
  // With that card in the socket; with null, none.
  explicit FileBoard(const CardImage* card);

  // Off and on. The card has had its chance to mount when this returns.
  void Restart();

  sim::CompactFlash& disk() { return top().compact_flash(); }

 private:
  void StartVolumes();
};

// The rest is for jobs.
bool card_is_mounted();

// Whether every call reported success.
bool write_file(const std::string& path, std::string_view contents, size_t chunk = 32768);

// Empty unless it opens and gives as many bytes as it says it has.
std::optional<std::string> read_file(const std::string& path, size_t chunk = 32768);

using Names = std::vector<std::string>;
Names list_names(const std::string& path);

}  // namespace zmx::test
