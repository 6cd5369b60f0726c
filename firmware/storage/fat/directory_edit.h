// Adding a name to a directory and taking it out. A power cut in between can orphan a long name, no more.
// Under the file-system mutex.
#pragma once

#include "storage/fat/directory.h"

namespace zmx {

// Whether an entry can be made for the name at all.
bool fat_name_is_valid(std::string_view name);

// The name must not be there yet. Every name gets a long-name entry, even one that fits 8.3. All of it is on
// the medium on return.
std::optional<FoundEntry> fat_add_entry(FatVolume& volume, FatFile& directory, std::string_view name,
                                        FatAttribute attributes, u32 first_cluster);

// Leaves the entry's clusters alone.
[[nodiscard]] bool fat_delete_entry(FatVolume& volume, FatFile& directory, const FoundEntry& found);

}  // namespace zmx
