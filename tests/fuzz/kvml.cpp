// The configuration files: the text of each kind, a panel's compressed file, and a frame configuration that a
// running router then switches to.
#include "tests/support/kvml.h"

#include <map>
#include <sstream>

#include "router/cards/router_locks.h"
#include "router/cards/zmx_router.h"
#include "router/config/config_parser.h"
#include "router/take/entry_points.h"
#include "syscon/config/names_parser.h"
#include "syscon/config/panel_config_parser.h"
#include "syscon/config/router_io_parser.h"
#include "syscon/config/sc_config_parser.h"
#include "tests/fuzz/rig.h"

namespace zmx::test::fuzz {
namespace {

// As on the card, each parser and record is used again and again.
template <typename T>
T& kept() {
  static T* const object = new T;
  return *object;
}

void read_panel(CStreamBuf& file) { kept<CPanelConfigParser>().Read(file, "panel", &kept<CNameTable>()); }

// The first byte of a text chooses among these.
constexpr struct Reader {
  const char* example;
  void (*read)(CStreamBuf& file);
} READERS[] = {
    {"FrameConfig.kvml", [](CStreamBuf& file) { kept<ConfigParser>().Load(file, &kept<CZMXFrameConfig>()); }},
    {"system00.kvml", [](CStreamBuf& file) { kept<CScConfigParser>().Init(file, kept<CScConfig>()); }},
    {"router00.kvml", [](CStreamBuf& file) { kept<CRouterIoParser>().Init(file, &kept<CRouterMap>()); }},
    {"sysnames.kvml",
     [](CStreamBuf& file) { kept<CNamesParser>().Init(file, "names", &kept<CNameTable>()); }},
    {"keypanel.kvml", read_panel},
    {"displaypanel.kvml", read_panel},
};

// On a board, because the readers print.
void read(void (*reader)(CStreamBuf& file), Input text) {
  static Board* const board = new Board;
  TextStream file(text);
  board->Run([&] { reader(file); }, 10min);
}

// Without its comments, and with only two of the lines that differ in nothing but their numbers.
std::string abridged_example(const std::string& name) {
  std::istringstream lines(studio_files().at(name));
  std::map<std::string, int> seen;
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find("# "));
    std::string shape = line;
    std::erase_if(shape, [](char c) { return c == ' ' || (c >= '0' && c <= '9'); });
    const bool is_whole = line.find("obj") != std::string::npos &&
                          std::ranges::count(line, '{') == std::ranges::count(line, '}');
    if (!shape.empty() && (!is_whole || ++seen[shape] <= 2)) text += line + '\n';
  }
  return text;
}

// As the configuration manager does, but without the 17 seconds in which it looks for a partner.
bool offer_to_router(CStreamBuf& file) {
  CZMXRouter& router = *get_router_object();
  const ConfigLock hold;
  router.ClearNewConfigPending();
  CZMXFrameConfig& config = router.GetInactiveConfig();
  if (!kept<ConfigParser>().Load(file, &config)) return false;
  config.ComputeChecksum();
  config.SetValid(true);
  router.SetNewConfigPending();
  return true;
}

}  // namespace

void run_kvml(Input input) {
  const Reader& reader = READERS[take_number(input) % std::size(READERS)];
  read(reader.read, input);
}

Seeds kvml_seeds() {
  Seeds seeds;
  for (const Reader& reader : READERS)
    seeds.push_back(static_cast<char>(seeds.size()) + abridged_example(reader.example));
  return seeds;
}

// The input as a compressed file, and as a text that must come back from being compressed.
void run_compressed_kvml(Input input) {
  read(read_panel, input);

  static std::array<u8, 10> huffman_in, huffman_out;
  static std::array<u8, 65536> lz_in, lz_out;
  static EHuffCompBuf huffman(huffman_in, huffman_out);
  static ELzCompBuf lz(lz_in, lz_out);
  const Input text = input.substr(0, input.size() % 256);
  TextStream file(compressed(text));
  huffman.attach(&file.stream(), 'r');
  lz.attach(&huffman, 'r');
  EXPECT_EQ(read_to_end(lz), text);
}

Seeds compressed_kvml_seeds() {
  return {compressed(abridged_example("keypanel.kvml")),
          compressed("#obj Colour(1) { }" + std::string(900, ' '))};
}

void run_frame_config(Input input) {
  Rig& rig = Rig::Get();
  TextStream file(input);
  bool offered = false;
  rig.Run([&] { offered = offer_to_router(file); });
  if (!offered) return;

  const sim::Host::Connection client = rig.Open(TALVEX_PORT, rig.host());
  ASSERT_NE(client, nullptr);
  rig.Pass(100ms);
  client->Send(".MV1-6,5\r.SV1729,2\r.SV1730,300\r.SA1,2\r.SA2,3\r.SA3,5\r.SV1,576\r.SV2,1152\r.LV1,-\r");
  // Loading every card takes too long to be awaited each time.
  rig.Pass(input.size() % 16 == 0 ? 30s : 100ms);
  client->Abort();
}

Seeds frame_config_seeds() { return {abridged_example("FrameConfig.kvml")}; }

}  // namespace zmx::test::fuzz
