// Reads a hosted panel's file, plain or compressed, and holds what it said until the next is read. About
// half a megabyte; it belongs to one panel protocol, which does the locking.
#pragma once

#include "kvml/comp_buf.h"
#include "kvml/file_stream_buf.h"
#include "kvml/semantics.h"
#include "syscon/config/name_keys.h"
#include "syscon/config/panel_config.h"

namespace zmx {

class CPanelConfigParser final : public Semantics {
 public:
  static constexpr u32 MAX_MENUS = 50;
  static constexpr u32 MAX_COLOURS = 51;

  // False, with the last panel still held, when it is no panel file. A syntax error or damaged compression
  // keeps what came before it, and is true. The panel's own names go into the table, if one is given.
  bool ReadFile(const char* directory, const char* file, CNameTable* table);

  // The same for a file that is open and past its header. Its name is only for the messages.
  bool Read(CStreamBuf& stream, const char* file, CNameTable* table);

  bool NamesPresent() const { return namesPresent; }

  // Null, or 0, beyond the last of its kind in the file, which need not be the highest. Without any, the
  // first is still there.
  const TPanelMenuConfig* GetMenu(u32 n) const { return Within(menus, n, selected_.menu); }
  const TSubpanelConfig* GetSubpanel(u32 n) const { return Within(subpanels, n, selected_.subpanel); }
  const TPanelDisplayConfig* GetDisplay(u32 n) const { return Within(displays, n, selected_.display); }
  const TJoystickMappingConfig* GetJoystickMapping(u32 n) const {
    return Within(jsMappings, n, selected_.mapping);
  }
  u32 GetColour(u32 n) const;  // A lamp code.

  void reset() override;

 private:
  static constexpr size_t HUFFMAN_BUFFER_SIZE = 10;
  static constexpr size_t LZ_BUFFER_SIZE = 65536;

  // The last object of each kind, by its number in the file: from 1, and 0 for one that can be nothing.
  struct Selection {
    u32 menu = 1;
    u32 button = 1;
    u32 subpanel = 1;
    u32 display = 1;
    u32 mapping = 1;
    u32 colour = 1;
  };

  template <typename T, size_t COUNT>
  static const T* Within(const std::array<T, COUNT>& records, u32 n, u32 last) {
    return n < last ? entry_at(records, n) : nullptr;
  }

  bool ReadPlain(CStreamBuf& stream, const char* file);
  bool ReadCompressed(CStreamBuf& stream, const char* file);
  void CompleteMenuNames();
  ScName LegendLeadingTo(u32 menu, PanelButtonType type) const;

  void objectBegin() override;
  void attribute(const char* key, const char* eq, const char* value) override;
  void Select();

  std::array<TPanelMenuConfig, MAX_MENUS> menus;
  std::array<TSubpanelConfig, PANEL_MAX_SUBPANELS> subpanels;
  std::array<TPanelDisplayConfig, PANEL_MAX_DISPLAYS> displays;
  std::array<TJoystickMappingConfig, PANEL_MAX_JOYSTICK_MAPPINGS> jsMappings;
  std::array<u8, MAX_COLOURS> colours{};
  bool namesPresent = false;

  Selection selected_;
  NameSelection names_;
  bool fromConfdesk = false;

  CFileStreamBuf file_;
  std::array<u8, HUFFMAN_BUFFER_SIZE> huffman_in_;
  std::array<u8, HUFFMAN_BUFFER_SIZE> huffman_out_;
  std::array<u8, LZ_BUFFER_SIZE> lz_in_;
  std::array<u8, LZ_BUFFER_SIZE> lz_out_;
  EHuffCompBuf huffman_{huffman_in_, huffman_out_};
  ELzCompBuf lz_{lz_in_, lz_out_};
};

inline bool read_panel_config_file(CPanelConfigParser* parser, const char* directory, const char* file,
                                   CNameTable* table) {
  return parser->ReadFile(directory, file, table);
}

}  // namespace zmx
