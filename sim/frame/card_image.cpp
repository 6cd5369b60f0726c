/*
 * Builds a FAT volume in a scratch folder and hands out its contents as a Store. make_card_image
 * first looks at its cache of one volume; on a miss make_volume formats an image, writes the files
 * beside it, and has run_tool copy them in folder by folder. The image outlives its folder only as
 * an open descriptor, which the cache keeps.
 */
#include "sim/frame/card_image.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/engine/descriptor.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// The tools' whole environment. With a fixed date they make the same bytes every time.
constexpr const char* TOOL_ENVIRONMENT[] = {"SOURCE_DATE_EPOCH=1767225600", "TZ=UTC", "LC_ALL=C.UTF-8",
                                            "MTOOLS_SKIP_CHECK=1", nullptr};

class ScratchFolder : Pinned {
 public:
  ScratchFolder() {
    std::string name = fs::temp_directory_path() / "zmx-card-XXXXXX";
    // mkdtemp writes the real name over the X's in place, so path_ can only be set afterwards.
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make the folder " + name);
    path_ = name;
  }
  ~ScratchFolder() {
    // With an error code remove_all reports a failed removal without throwing, so the destructor
    // cannot end the program while another exception is passing.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A user's search path often lacks the folders of the administrator's tools.
fs::path find_tool(const std::string& name) {
  const char* search_path = std::getenv("PATH");
  std::istringstream folders(std::string(search_path ? search_path : "") + ":/usr/bin:/usr/sbin:/sbin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    fs::path tool = fs::path(folder) / name;
    if (!folder.empty() && access(tool.c_str(), X_OK) == 0) return tool;
  }
  throw std::runtime_error(name + " is missing: install dosfstools and mtools");
}

void run_tool(const std::vector<std::string>& words, const fs::path& log) {
  const fs::path tool = find_tool(words.front());
  std::vector<char*> arguments;
  arguments.reserve(words.size() + 1);
  for (const std::string& word : words) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t streams;
  posix_spawn_file_actions_init(&streams);
  posix_spawn_file_actions_addopen(&streams, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&streams, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&streams, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int error = posix_spawn(&child, tool.c_str(), &streams, nullptr, arguments.data(),
                                const_cast<char**>(TOOL_ENVIRONMENT));
  posix_spawn_file_actions_destroy(&streams);

  // If the spawn fails, the loop does not run and -1 stays, so that case ends in the same
  // exception as a tool that fails. A wait that a signal interrupts is repeated.
  int status = -1;
  while (error == 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (status == 0) return;
  std::string complaint;
  std::getline(std::ifstream(log), complaint);
  throw std::runtime_error(words.front() + " could not make the compact flash: " + complaint);
}

void write_files(const Files& files, const fs::path& folder) {
  for (const auto& [name, contents] : files) {
    const fs::path file = folder / name;
    fs::create_directories(file.parent_path());
    if (!(std::ofstream(file, std::ios::binary) << contents << std::flush))
      throw std::runtime_error("cannot write " + file.string());
  }
}

// The finished volume, as an open file that no longer has a name.
Descriptor make_volume(const Files& files) {
  const ScratchFolder scratch;
  const fs::path image = scratch / "card.img";
  // mkfs.fat takes the size in KiB: 32 MiB is 32768.
  run_tool({"mkfs.fat", "--invariant", "-F", "16", "-C", image, std::to_string(COMPACT_FLASH_SIZE / 1024)},
           scratch / "log");

  // One call for each folder, so that the order of its entries is not the host's.
  write_files(files, scratch / "files");
  std::map<fs::path, std::vector<std::string>> by_folder;
  for (const auto& [name, contents] : files) {
    by_folder[fs::path(name).parent_path()].push_back(scratch / "files" / name);
    for (fs::path folder = fs::path(name).parent_path(); !folder.empty(); folder = folder.parent_path())
      by_folder[folder];
  }
  for (const auto& [folder, sources] : by_folder) {
    const std::string target = "::/" + folder.string();
    if (!folder.empty()) run_tool({"mmd", "-D", "s", "-i", image, target}, scratch / "log");
    if (sources.empty()) continue;
    // -Q makes mcopy stop at the first file that fails, for instance on a full volume, and -D s
    // settles a name clash without a question.
    std::vector<std::string> words = {"mcopy", "-Q", "-D", "s", "-i", image};
    words.insert(words.end(), sources.begin(), sources.end());
    words.push_back(target);
    run_tool(words, scratch / "log");
  }

  // Opened before scratch goes out of scope: its destructor removes the name, and the descriptor
  // keeps the contents.
  return Descriptor(checked(open(image.c_str(), O_RDONLY | O_CLOEXEC), image));
}

}  // namespace

Store make_card_image(const Files& files) {
  // Both controllers of a frame get the same files, so the tools run once and each maps the result.
  static Files last_files;
  static Descriptor last_volume;
  if (!last_volume.is_open() || files != last_files) {
    // The volume comes first: if make_volume throws, the cache still holds a matching pair.
    last_volume = make_volume(files);
    last_files = files;
  }
  return Store::CopyOfFile("/proc/self/fd/" + std::to_string(last_volume.get()));
}

}  // namespace sim
