// The readers on a compact flash that holds the example studio.
#include <gmock/gmock.h>

#include <memory>

#include "storage/ata/media.h"
#include "syscon/config/names_parser.h"
#include "syscon/config/panel_config_parser.h"
#include "syscon/config/router_records.h"
#include "syscon/config/sc_config_parser.h"
#include "syscon/debug_flags.h"
#include "tests/support/board.h"
#include "tests/support/kvml.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

constexpr char DIRECTORY[] = "[cflash]/";

// Two whole blocks and a byte, with no byte the same as the one a block later.
std::string blocks() {
  // The values run from 5 to 255 and repeat every 251 bytes. 8192 leaves 160 when divided by 251,
  // so a reader that gave the same block twice would differ from this text at every position.
  std::string text;
  for (int i = 0; i < 2 * 8192 + 1; ++i) text += static_cast<char>(i % 251 + 5);
  return text;
}

class StudioFiles : public testing::Test {
 protected:
  // Static, because the setup is needed to construct `board_`, before the constructor's body runs.
  static test::Setup WithExtraFiles() {
    test::Setup setup = one_controller();
    const std::string panel = setup.files.at("keypanel.kvml");
    setup.files["packed.kvml"] = compressed(panel);
    // The .bin forms carry twelve bytes ahead of the panel, which the reader has to pass over both
    // for packed and for plain text.
    setup.files["packed.bin"] = "twelve bytes" + compressed(panel);
    setup.files["PLAIN.BIN"] = "twelve bytes" + panel;
    setup.files["blocks"] = blocks();
    return setup;
  }

  // The configuration flag makes the readers print which file they load. The start-up's own output
  // gets 10 ms to come through and is then cleared, so that `Printed` begins with the test's.
  StudioFiles() {
    board_.Run([] {
      StartDisk();
      media_wait_mounted();
      ScDebugFlags = 1 << SC_DEBUG_CONFIGURATION;
    });
    board_.RunFor(10ms);
    board_.console().Clear();
  }

  // The parser's messages would show here too.
  std::string_view Printed() {
    // Output needs a little simulated time to reach the console. The text is not used up by
    // reading it, so a test can call this repeatedly.
    board_.RunFor(10ms);
    return board_.console().text();
  }

  Board board_{WithExtraFiles()};
};

TEST_F(StudioFiles, AFileStreamReadsAcrossBlocksAndOpensNoOverLongPath) {
  const auto file = std::make_unique<CFileStreamBuf>();
  board_.Run([&] {
    file->SetPath(DIRECTORY, "blocks");
    EXPECT_EQ(file->Open('w'), nullptr);
    ASSERT_NE(file->Open('r'), nullptr);
    std::string text;
    // Every byte is read, put back and read again, so putting back is also tried on the first byte
    // of a block.
    for (int byte = 0; (byte = file->sbumpc()) != CStreamBuf::END;) {
      file->sungetc(byte);
      text += static_cast<char>(file->sbumpc());
    }
    EXPECT_TRUE(text == blocks());
    EXPECT_FALSE(file->hasFailed());

    // The directory part alone names an existing file. Were the long name simply dropped, the open
    // would succeed and the first byte would be 5.
    file->SetPath("[cflash]/blocks", std::string(255, 'x'));
    EXPECT_EQ(file->Open('r'), nullptr);
    // A refused open does not close the stream: it counts as open but has nothing to read.
    EXPECT_TRUE(file->isOpen());
    EXPECT_EQ(file->sgetc(), CStreamBuf::END);
  });
}

TEST_F(StudioFiles, TheSystemFileAndTheNamesAreRead) {
  const auto config = std::make_unique<CScConfig>();
  const auto names = std::make_unique<CNameTable>();
  const auto system_parser = std::make_unique<CScConfigParser>();
  const auto names_parser = std::make_unique<CNamesParser>();
  board_.Run([&] {
    EXPECT_TRUE(system_parser->Init(DIRECTORY, *config));
    EXPECT_EQ(config->ports[3].ipPort, 4003);
    EXPECT_EQ(config->devices[1].deviceConfig, "displaypanel.kvml");
    // A missing system file still counts as success, but the ports are back at their defaults:
    // port 4, which had IP port 4003, has no interface.
    EXPECT_TRUE(system_parser->Init("[cflash]/nowhere/", *config));
    EXPECT_EQ(config->ports[3].Interface, TPortType::NONE);

    EXPECT_TRUE(names_parser->Init(DIRECTORY, "sysnames.kvml", names.get()));
    EXPECT_STREQ(names->GetName(NAME_DESTINATION, 11), "TX SPARE");
    // The second file replaces the names of the first in the same table.
    EXPECT_TRUE(names_parser->Init(DIRECTORY, "disnames.kvml", names.get()));
    EXPECT_STREQ(names->GetName(NAME_DESTINATION, 11), "TXS");
    EXPECT_FALSE(names_parser->Init(DIRECTORY, "missing.kvml", names.get()));
    // A null name is refused silently; the one error line expected below belongs to missing.kvml.
    EXPECT_FALSE(names_parser->Init(DIRECTORY, nullptr, names.get()));
  });
  EXPECT_EQ(Printed(),
            "Load file system00.kvml\n"
            "Load file system00.kvml\n"
            "Reading un-compressed KVML file sysnames.kvml\n"
            "Reading un-compressed KVML file disnames.kvml\n"
            "ERROR: Invalid config file missing.kvml\n");
}

TEST_F(StudioFiles, TheOneRouterRecordMapsVideoAlone) {
  const auto routers = std::make_unique<CRouterRecordList>();
  board_.Run([&] {
    routers->Init();
    // There is a single record. The second Init does not take it back from its holder, so nothing
    // is free after it.
    CRouterRecord* record = routers->TakeFree();
    routers->Init();
    EXPECT_EQ(routers->TakeFree(), nullptr);

    // A failed load leaves the record with the caller, who can use it for the next attempt.
    EXPECT_FALSE(routers->LoadRouter(record, DIRECTORY, 10));
    ASSERT_TRUE(routers->LoadRouter(record, DIRECTORY, 0));
    for (u32 n = 0; n < 576; ++n)
      ASSERT_THAT(
          std::tuple(record->map.GetOutput(n, 0), record->map.GetInput(n, 0), record->map.GetOutput(n, 1)),
          testing::FieldsAre(n, n, SC_NONE));
    // Monitors and destinations count from 0 here: the second output monitor sits on destination
    // 1731 of the file.
    EXPECT_EQ(record->GetOutputMonitor(1), 1730);

    routers->PutUsed(record);
    EXPECT_EQ(routers->FindById(0), record);
    EXPECT_EQ(routers->FindById(10), nullptr);
    // Releasing ends the lookup by id and makes the same record free again.
    routers->ReleaseAll();
    EXPECT_EQ(routers->FindById(0), nullptr);
    EXPECT_EQ(routers->TakeFree(), record);
  });
}

TEST_F(StudioFiles, APanelIsReadInEachOfItsForms) {
  const auto panel = std::make_unique<CPanelConfigParser>();
  board_.Run([&] {
    for (const char* file : {"keypanel.kvml", "PLAIN.BIN", "packed.kvml", "packed.bin"}) {
      // A failed ASSERT leaves just this lambda; the console checks after it still run.
      ASSERT_TRUE(read_panel_config_file(panel.get(), DIRECTORY, file, nullptr)) << file;
      EXPECT_EQ(panel->GetJoystickMapping(0)->jsMode, 1) << file;
      // Another panel is read in between, so that each form has to replace foreign records and
      // cannot pass on those of the form before.
      ASSERT_TRUE(read_panel_config_file(panel.get(), DIRECTORY, "displaypanel.kvml", nullptr));
      EXPECT_EQ(panel->GetMenu(0)->buttons[22].buttonType, BUTTON_PANEL_LOCK);
    }
    EXPECT_FALSE(read_panel_config_file(panel.get(), DIRECTORY, "missing.kvml", nullptr));
    EXPECT_FALSE(read_panel_config_file(panel.get(), DIRECTORY, nullptr, nullptr));
  });
  EXPECT_THAT(Printed(), testing::Not(testing::HasSubstr("Line")));
  EXPECT_THAT(Printed(), testing::HasSubstr("Reading compressed KVML file packed.bin\n"));
  // The null name came after this one and printed nothing.
  EXPECT_THAT(Printed(), testing::EndsWith("ERROR: Invalid config file missing.kvml\n"));
}

}  // namespace
}  // namespace zmx::test
