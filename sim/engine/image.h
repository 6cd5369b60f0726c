// The firmware image, as the boot loader handles it: loaded with fresh globals at every start.
#pragma once

#include <filesystem>

#include "firmware/arch/hosted/image.h"
#include "sim/engine/descriptor.h"
#include "sim/engine/types.h"

namespace sim {

class Image : Pinned {
 public:
  virtual ~Image() = default;

  // Forgets the previous run, if any. Throws std::runtime_error.
  virtual zmx::hosted::Entry Load() = 0;
};

// A private copy of a shared object, so that each controller has globals of its own.
class SharedObjectImage final : public Image {
 public:
  explicit SharedObjectImage(const std::filesystem::path& file);
  ~SharedObjectImage() override;

  zmx::hosted::Entry Load() override;

 private:
  void Unload();

  Descriptor copy_;  // An anonymous file.
  std::string path_;
  void* handle_ = nullptr;
};

}  // namespace sim
