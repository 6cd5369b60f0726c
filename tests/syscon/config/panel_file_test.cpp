/*
 * Feeds panel files from memory to the panel parser and checks the records and source names that
 * come out. `Read` wraps a text in a stream, runs the parser in a job on the board and returns its
 * verdict; the tests then look through `p` and `names_`. Parser and name table live as long as the
 * test, so successive reads show what one file leaves to the next. Objects count from 1 in the
 * files and from 0 in the getters.
 */
#include <gmock/gmock.h>

#include <memory>

#include "syscon/config/panel_config_parser.h"
#include "tests/support/board.h"
#include "tests/support/kvml.h"

namespace zmx::test {
namespace {

using namespace std::string_view_literals;
using testing::FieldsAre;

// The five marks have to be the very first characters, so the raw string starts with them and not
// with a line break. Keys occur in their long and short spellings, such as buttonType and bT.
constexpr char PANEL_FILE[] = R"(#####
obj ConfigSettings() { configName = "Desk" defaultDestination = 4 }
obj KnownSources() { obj Src(2) { sN = "OWN" } }
obj KnownSubpanels() { obj Subpanel(8) { defDest = 9 } obj Subpanel(2) { defDest = 12 defLvl = 3 } }
obj KnownMenus() {
  obj Menu(1) {
    menuName = "A VERY LONG NAME" secMenuName = SECOND
    obj MenuButtons() {
      obj Button(1) { buttonType = "Source" buttonValue = 5 buttonLegend = "CAMERA FIVE" buttonProperty = 1 sPI = 1 }
      obj Btn(2) { bT = "Add String/Character" bV = "CAM" bL = "7x" bP = 2 }
      obj Btn(3) { bT = "Menu" bV = 2 }
      obj Btn(4) { bT = "Secondary Menu" bV = 2 bL = "UNDER" }
      obj Btn(80) { bT = "Primary Menu" bV = 2 bL = "OVER" }
    }
  }
  obj Menu(2) { menuName = "" secMenuName = "" obj Btn(1) { bT = "source" bP = 1 } }
  obj Menu(3) {}
}
obj KnownColours() { obj Clr(4) { cV = 7 } obj Clr(22) { cV = 13 cV = -1 } }
obj JoyStick() { obj jsMapping(8) { jsDest = 3 jsSrc = 4 jsMode = 2 jsLevel = 5 } }
obj KnownDisplays() { obj Display(10) { disDest = 6 disLvl = 7 disType = 2 } }
)";

class PanelFile : public testing::Test {
 protected:
  bool Read(std::string_view file) { return Read(file, names_.get()); }
  // `names` may be null; the panel is then read without its source names.
  bool Read(std::string_view file, CNameTable* names) {
    TextStream stream(file);
    bool result = false;
    board_.Run([&] { result = parser_->Read(stream, "panel", names); });
    return result;
  }

  // The button number is checked by `at`, but the menu must exist, since GetMenu gives null past
  // the last one.
  const TPanelButtonConfig& Button(u32 menu, u32 button) { return p.GetMenu(menu)->buttons.at(button); }

  Board board_;
  std::unique_ptr<CNameTable> names_ = std::make_unique<CNameTable>();
  std::unique_ptr<CPanelConfigParser> parser_ = std::make_unique<CPanelConfigParser>();
  // Refers to the object that `parser_` owns, so it must be declared after it, and a test must not
  // replace that object.
  const CPanelConfigParser& p = *parser_;
};

TEST_F(PanelFile, EveryKeyReachesItsRecordPlainOrCompressed) {
  for (const std::string& file : {std::string(PANEL_FILE), compressed(PANEL_FILE)}) {
    // A file of marks alone empties the records, so the compressed pass cannot succeed on what the
    // plain pass left.
    ASSERT_TRUE(Read("#####"));
    ASSERT_TRUE(Read(file));
    EXPECT_TRUE(p.NamesPresent());
    EXPECT_STREQ(names_->GetName(NAME_SOURCE, 1), "OWN");

    // Names are cut to ten characters.
    EXPECT_THAT(*p.GetMenu(0), FieldsAre("A VERY LON"sv, "SECOND"sv, testing::_));
    // Menu 2 has blank names and takes the legends of the keys that lead to it: "OVER" from the
    // Primary Menu key, "UNDER" from the Secondary Menu key. Menu 3 has no such key and is named
    // by its number.
    EXPECT_THAT(*p.GetMenu(1), FieldsAre("OVER"sv, "UNDER"sv, testing::_));
    EXPECT_THAT(*p.GetMenu(2), FieldsAre("Menu 3"sv, "Menu 3"sv, testing::_));
    EXPECT_EQ(p.GetMenu(3), nullptr);
    // The value 5 is stored as 4, counted from 0.
    EXPECT_THAT(Button(0, 0), FieldsAre(10, 4, 1, 1, '\0', ""sv, "CAMERA FIV"sv));
    // For this type the legend "7x" gives the character '7', and no legend remains.
    EXPECT_THAT(Button(0, 1), FieldsAre(34, 0, 2, 0, '7', "CAM"sv, ""sv));
    // Type names are case-sensitive: "source" is none, and the key's property is dropped with it.
    EXPECT_THAT(Button(1, 0), FieldsAre(0, 0, 0, 0, '\0', ""sv, ""sv));

    EXPECT_THAT(*p.GetSubpanel(0), FieldsAre(1, 0));
    // Subpanel 2 comes after subpanel 8 in the file, so the limit is 2. Its destination 12 is kept
    // as written, whereas the joystick's destination 3 and source 4 below become 2 and 3.
    EXPECT_THAT(*p.GetSubpanel(1), FieldsAre(12, 3));
    EXPECT_EQ(p.GetSubpanel(7), nullptr) << "the last in the file sets the limit";
    EXPECT_THAT(*p.GetJoystickMapping(7), FieldsAre(2, 3, 2, 5));
    EXPECT_THAT(*p.GetDisplay(9), FieldsAre(6, 7, 2));
    EXPECT_THAT(
        std::tuple(p.GetColour(3), p.GetColour(18), p.GetColour(20), p.GetColour(21), p.GetColour(22)),
        FieldsAre(204, 164, 12, 51, 0));
  }
}

TEST_F(PanelFile, AButtonsTypeDecidesHowItsValueCounts) {
  // Values that number something lose one, and 0 stays 0; a step count such as that of "Next
  // Destination" is kept. The value is converted as it is read, so with bV ahead of bT the type
  // comes too late and 3 becomes 2. 65537 must not wrap to 1, which would select destination 0.
  const struct {
    const char* keys;
    u16 value;
  } cases[] = {
      {"bT = Source bV = 0", 0},
      {"bT = \"Next Destination\" bV = 3", 3},
      {"bT = Locks bV = 3", 3},
      {"fromConfdesk = 0 bT = Locks bV = 3", 2},
      {"bT = \"Dst Scroll Down\" bV = 3", 3},
      {"bV = 3 bT = \"Next Destination\"", 2},
      {"bT = \"Add String\" bV = 3", 0},
      {"bT = Destination bV = 65537", 0xFFFF},
  };
  for (const auto& [keys, value] : cases) {
    // A button outside any menu belongs to the first.
    ASSERT_TRUE(Read("#####obj Btn(1) {" + std::string(keys) + "}"));
    EXPECT_EQ(Button(0, 0).buttonValue, value) << keys;
  }
}

TEST_F(PanelFile, APanelInheritsNothingFromTheOneBefore) {
  Read(PANEL_FILE);
  // Source 0 is out of range, so its name neither counts nor lands on another source.
  ASSERT_TRUE(Read("#####\nobj Display(10) { disType = 1 } obj Src(0) { sN = X }"));
  EXPECT_THAT(*p.GetDisplay(9), FieldsAre(0, 0, 1));
  for (const u32 button : {0, 1}) EXPECT_THAT(Button(0, button), FieldsAre(0, 0, 0, 0, '\0', ""sv, ""sv));
  EXPECT_EQ(p.GetMenu(1), nullptr);
  EXPECT_EQ(p.GetColour(1), 0u);
  EXPECT_FALSE(p.NamesPresent());
  EXPECT_STREQ(names_->GetName(NAME_SOURCE, 1), "");
}

TEST_F(PanelFile, WhatIsNoPanelFileLeavesTheLastOne) {
  ASSERT_TRUE(Read(PANEL_FILE, nullptr));
  EXPECT_FALSE(p.NamesPresent());
  // The marks are checked, after unpacking where needed, before the old records are cleared.
  for (const std::string& file : {std::string(), std::string("####\n"), std::string("obj Menu(1) {}"),
                                  compressed(""), compressed("obj Menu(1) {}")}) {
    EXPECT_FALSE(Read(file));
    EXPECT_NE(p.GetMenu(2), nullptr);
  }
}

TEST_F(PanelFile, ADamagedCompressedFileCountsUpToTheDamage) {
  const std::string file = compressed(PANEL_FILE);
  // Three quarters of the packed bytes still yield the first menu, but not the displays near the
  // end. The read counts as a success all the same, and the console tells of the damage.
  ASSERT_TRUE(Read(file.substr(0, file.size() * 3 / 4)));
  EXPECT_EQ(Button(0, 0).buttonValue, 4);
  EXPECT_EQ(p.GetDisplay(9), nullptr);
  EXPECT_TRUE(board_.console().WaitFor("Cannot read the rest of the file"));
}

TEST_F(PanelFile, NumbersOutOfRangeSelectNothing) {
  // 65537 would be key 1 if cut to 16 bits. Menu 50 is valid and raises the limit, without which
  // GetMenu would give null in the loop below.
  ASSERT_TRUE(Read(R"(#####
      obj Menu() { menuName = X obj Btn(1) { bT = Take } } obj Menu(51) { obj Btn(1) { bT = Take } }
      obj Menu(50) { obj Btn(0) { bT = Take } obj Btn(81) { bT = Take } obj Btn(65537) { bT = Take } }
      obj Subpanel(-3) { defDest = 5 } obj Display(11) { disDest = 5 })"));
  for (u32 menu = 0; menu < CPanelConfigParser::MAX_MENUS; ++menu)
    EXPECT_THAT(p.GetMenu(menu)->buttons, testing::Each(testing::Field(&TPanelButtonConfig::buttonType, 0)));
  EXPECT_EQ(p.GetSubpanel(0), nullptr);
  EXPECT_EQ(p.GetDisplay(10), nullptr);

  // From here on the sanitizers and the checked containers are the judges.
  std::mt19937 random(1);
  const std::string packed = compressed(PANEL_FILE);
  for (int i = 0; i < 100; ++i) {
    Read(garbled(PANEL_FILE, random));
    // Each round damages one byte of a fresh copy, so the damage does not add up.
    std::string damaged = packed;
    damaged[random() % damaged.size()] = static_cast<char>(random());
    Read(damaged);
  }
}

}  // namespace
}  // namespace zmx::test
