/*
 * Copies a shared object into an anonymous file and loads it from there by path, closing the
 * earlier handle before each load.
 */
#include "sim/engine/image.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <stdexcept>

#include "sim/engine/store.h"

namespace sim {

SharedObjectImage::SharedObjectImage(const std::filesystem::path& file)
    : copy_(checked(memfd_create("zmx-fc.so", MFD_CLOEXEC), "copy of the image")),
      // With the process number and not "self", so that a debugger finds it too.
      path_("/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(copy_.get())) {
  // Opening this path reaches the anonymous file that `copy_` holds, so the bytes land there.
  Store::CopyOfFile(file).SaveAs(path_);
}

SharedObjectImage::~SharedObjectImage() { Unload(); }

void SharedObjectImage::Unload() {
  if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

zmx::hosted::Entry SharedObjectImage::Load() {
  // While a handle is open, `dlopen` would return the same image with its used globals.
  Unload();
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* const entry = handle_ != nullptr ? dlsym(handle_, zmx::hosted::ENTRY_NAME) : nullptr;
  if (entry == nullptr) throw std::runtime_error(std::string("cannot load the firmware image: ") + dlerror());
  return reinterpret_cast<zmx::hosted::Entry>(entry);
}

}  // namespace sim
