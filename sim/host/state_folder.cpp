/*
 * Keeps both slots' memories in files and lets a first start be undone until it is committed. The
 * constructor makes and locks the folder, `Provision` writes the slots under provisional names,
 * `Open` maps them, and `Commit` renames them. `provisional_` decides which names are in use, and
 * tells the destructor whether there are unfinished slots to remove.
 */
#include "sim/host/state_folder.h"

#include <fcntl.h>
#include <sys/file.h>

#include <fstream>

namespace sim {
namespace {

namespace fs = std::filesystem;

constexpr char ENVIRONMENT_FILE[] = "bootenv.txt";
constexpr size_t SECTOR_SIZE = 512;
// Marks a file that may have any size made of whole sectors: 1024 bytes will do, 1000 or none will
// not.
constexpr size_t ANY_SIZE = 0;

struct MemoryFile {
  const char* name;
  Store Memories::*store;
  size_t size;
};

constexpr MemoryFile MEMORY_FILES[] = {{"flash.bin", &Memories::flash, Memories::FLASH_SIZE},
                                       {"cflash.img", &Memories::compact_flash, ANY_SIZE},
                                       {"sram.bin", &Memories::sram, Memories::SRAM_SIZE},
                                       {"rtc.bin", &Memories::rtc, Memories::RTC_SIZE}};

[[noreturn]] void damaged(const fs::path& file, const std::string& fault) {
  throw std::runtime_error("the state folder is damaged: " + file.string() + ' ' + fault);
}

void require_file(const fs::path& file) {
  if (!fs::is_regular_file(file)) damaged(file, "is missing");
}

void save(const Memories& memories, const fs::path& folder) {
  fs::create_directories(folder);
  for (const MemoryFile& file : MEMORY_FILES) (memories.*file.store).SaveAs(folder / file.name);
  std::ofstream environment(folder / ENVIRONMENT_FILE);
  for (const std::string& line : memories.environment) environment << line << '\n';
  // A stream that failed to open or to write stays failed, so this one test covers every step
  // above.
  if (!environment.flush()) throw std::runtime_error("cannot write " + (folder / ENVIRONMENT_FILE).string());
}

std::vector<std::string> read_environment_of(const fs::path& file) {
  require_file(file);
  try {
    return read_environment(file);
  } catch (const std::invalid_argument& fault) {
    // Changed to a `std::runtime_error`, since `main` would report `std::invalid_argument` as a
    // mistake on the command line.
    throw std::runtime_error(std::string("the state folder is damaged: ") + fault.what());
  }
}

}  // namespace

StateFolder::StateFolder(fs::path path) : path_(std::move(path)) {
  // Must run before the folders are made. For `a/b/c` where only `a` exists it notes `a/b/c`, then
  // `a/b`.
  for (fs::path folder = path_; !folder.empty() && !fs::exists(folder); folder = folder.parent_path())
    made_.push_back(folder);
  // An error here is left for `open` below, which then fails and names the path.
  std::error_code reported_below;
  fs::create_directories(path_, reported_below);
  lock_ = Descriptor(
      checked(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "cannot use " + path_.string()));
  // The kernel drops the lock when the process ends, however it ends, so a killed run does not
  // block the next.
  if (flock(lock_.get(), LOCK_EX | LOCK_NB) != 0)
    throw std::runtime_error("the state folder " + path_.string() + " is in use by another zmx-sim");
}

// Removing only empty folders, it cannot take what another program put there meanwhile.
StateFolder::~StateFolder() {
  std::error_code ignored;
  if (provisional_)
    for (const Slot slot : {Slot::TOP, Slot::BOTTOM}) fs::remove_all(Unfinished(slot), ignored);
  // Stops at the first folder that stays, since its parents cannot be empty either. After a commit
  // that is the innermost one, which holds the slots.
  for (const fs::path& folder : made_)
    if (!fs::remove(folder, ignored)) break;
}

bool StateFolder::IsNew() const { return !fs::exists(Of(Slot::TOP)) && !fs::exists(Of(Slot::BOTTOM)); }

// A start that was killed while provisioning may have left unfinished slots, which are made again.
void StateFolder::Provision(const std::function<Memories(Slot)>& factory) {
  // Set before anything is written, so that the destructor also clears up after a failure halfway.
  provisional_ = true;
  for (const Slot slot : {Slot::TOP, Slot::BOTTOM}) {
    fs::remove_all(Unfinished(slot));
    save(factory(slot), Unfinished(slot));
  }
}

// The mapped files keep their places when their folders are renamed.
void StateFolder::Commit() {
  // Does nothing for a folder that was already provisioned at an earlier start.
  if (!std::exchange(provisional_, false)) return;
  for (const Slot slot : {Slot::TOP, Slot::BOTTOM}) fs::rename(Unfinished(slot), Of(slot));
}

Memories StateFolder::Open(Slot slot) const {
  const fs::path folder = provisional_ ? Unfinished(slot) : Of(slot);
  Memories memories;
  for (const MemoryFile& memory : MEMORY_FILES) {
    const fs::path file = folder / memory.name;
    require_file(file);
    const auto size = fs::file_size(file);
    if (memory.size == ANY_SIZE ? size == 0 || size % SECTOR_SIZE != 0 : size != memory.size)
      damaged(file, "has the wrong size");
    memories.*memory.store = Store::MapFile(file);
  }
  memories.environment = read_environment_of(folder / ENVIRONMENT_FILE);
  // Where it will be once committed: the controllers are powered on only after that.
  memories.environment_file = Of(slot) / ENVIRONMENT_FILE;
  return memories;
}

}  // namespace sim
