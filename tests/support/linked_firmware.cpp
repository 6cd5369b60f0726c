/*
 * Saves the writable memory of the linked firmware library at the first call, and puts it back at
 * that call and at later ones. Snapshot finds the library among the loaded objects and copies its
 * pages, except those past the file's data that hold only zeros. Restore has the kernel supply
 * zeros for that part again, then writes the kept pages back.
 */
#include "tests/support/linked_firmware.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace zmx::test {
namespace {

using Word = std::uintptr_t;

// The sanitizer's red zones lie between the globals, so these two go unchecked, and word by word.
[[gnu::no_sanitize_address]] void copy_words(volatile Word* to, const volatile Word* from, size_t count) {
  // volatile keeps this loop from becoming a memcpy call, which the sanitizer would check.
  for (size_t i = 0; i < count; ++i) to[i] = from[i];
}

[[gnu::no_sanitize_address]] bool all_zero(const volatile Word* words, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (words[i] != 0) return false;
  return true;
}

class Snapshot {
 public:
  Snapshot() {
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t /*size*/, void* self) {
          if (std::string_view(object->dlpi_name).ends_with("libzmx-fc-linked.so"))
            static_cast<Snapshot*>(self)->Locate(*object);
          return 0;
        },
        this);
    for (Word address = start_; address < end_; address += page_size_) {
      Word* const page = reinterpret_cast<Word*>(address);
      if (address >= zeroed_ && all_zero(page, page_words_)) continue;
      copy_words(pages_.emplace_back(page, page_words_).second.data(), page, page_words_);
    }
  }

  void Restore() const {
    // Discarded pages read as zero afterwards, so this has to come before the copying, which fills
    // in those that were not zero.
    madvise(reinterpret_cast<void*>(zeroed_), end_ - zeroed_, MADV_DONTNEED);
    for (const auto& [page, contents] : pages_) copy_words(page, contents.data(), page_words_);
  }

 private:
  void Locate(const dl_phdr_info& object) {
    const auto round_up = [this](Word address) {
      return (address + page_size_ - 1) / page_size_ * page_size_;
    };
    Word read_only_end = 0;
    for (int i = 0; i < object.dlpi_phnum; ++i) {
      const auto& header = object.dlpi_phdr[i];
      const Word address = object.dlpi_addr + header.p_vaddr;
      // The loader makes this range read-only after relocation, so a write from Restore would
      // fault there.
      if (header.p_type == PT_GNU_RELRO) read_only_end = address + header.p_memsz;
      if (header.p_type != PT_LOAD || (header.p_flags & PF_W) == 0) continue;
      start_ = address;
      // The page in which the file's data ends still counts as file data: with pages of 4096
      // bytes, an end at 5000 gives 8192.
      zeroed_ = round_up(address + header.p_filesz);
      end_ = round_up(address + header.p_memsz);
    }
    start_ = std::max(start_, read_only_end) / page_size_ * page_size_;
  }

  const Word page_size_ = static_cast<Word>(getpagesize());
  const size_t page_words_ = page_size_ / sizeof(Word);
  Word start_ = 0;
  Word zeroed_ = 0;  // From here on the pages do not come from the file.
  Word end_ = 0;
  std::vector<std::pair<Word*, std::vector<Word>>> pages_;
};

}  // namespace

void reset_linked_firmware() {
  static const Snapshot snapshot;
  snapshot.Restore();
}

}  // namespace zmx::test
