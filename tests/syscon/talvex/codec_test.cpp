/*
 * Checks the translation between lines of text and messages. Single lines are parsed and either
 * written back in the standard form or compared field by field, and lines with lists go through a
 * second parser that works on the text left by the first. Lines that must be refused stand in
 * tables of their own, and each failure prints the line concerned.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "syscon/talvex/talvex_codec.h"

namespace zmx::test {
namespace {

using Route = std::array<u16, 3>;  // Source, destination and levels.
using Routes = std::vector<Route>;

TTalvexMessage parsed(std::string_view line) { return CTalvexCodec::ParseMessage(line).value(); }

Route route(std::string_view line) {
  const TTalvexMessage message = parsed(line);
  return {message.source, message.destination, message.levels};
}

// Runs a list parser on the text that ParseMessage leaves. The buffer of SC_MAX_DESTS items is
// also the limit: a longer list is refused, which comes back as nullopt.
template <typename ListParser>
std::optional<Routes> list(ListParser parse, std::string_view line) {
  std::vector<TalvexItem> items(SC_MAX_DESTS);
  const CTalvexCodec::Items filled = parse(items, parsed(line).text);
  if (!filled) return std::nullopt;
  Routes routes;
  for (const TalvexItem& item : *filled) routes.push_back({item.source, item.destination, item.levels});
  return routes;
}

TEST(TalvexCodec, WritesWhatItReadsInTheStandardForm) {
  // Levels are written in a fixed order and numbers with at least three digits. Level P is left
  // out of the standard form, an X after a complete take is ignored, and source 9999 is written
  // like 0, as no source.
  const std::pair<const char*, const char*> cases[] = {
      {".SAV5,12", ".SVA005,012"},
      {".SV1,0", ".SV001,000"},
      {".SV1,2X", ".SV001,002"},
      {".SP1,1", ".S001,001"},
      {".SV1,9999", ".SV001,000"},
      {".UO65535,1732", ".UO65535,1732"},
      {".AV1X2", ".AV001,002"},
      {".A", ".A"},
      {".AV", ".A"},
      {".IVB7", ".IVB007"},
      {".BL5", ".BL005"},
      {".BU5", ".BU005"},
      {".BI5", ".BI005"},
      {".BA5,255", ".BA005,255"},
      {".F0", ".F000"},
      {".#0000000001", ".#01"},
      {".Eh", ".E"},
      {".RT12", ".RAT012,"},
  };
  for (const auto& [line, standard] : cases)
    EXPECT_EQ(CTalvexCodec::FormatMessage(parsed(line)).view(), std::string(standard) + "\r") << line;
  // These can be read but have no written form, so the formatter returns an empty text.
  for (const char* line : {".#12", ".WS1,A", ".MV1,1", ".&A", ".P", ".QC", ".IV1+2", ".BI1+2"})
    EXPECT_TRUE(CTalvexCodec::FormatMessage(parsed(line)).empty()) << line;
}

TEST(TalvexCodec, RefusesMalformedLinesAndNumbersThatWouldWrap) {
  // Cut to 16 bits, 65537 would pass for 1, and cut to 32 bits the hexadecimal 100000012 would
  // pass for 12. Source 9999 is read, but 10000 is refused.
  for (const char* line :
       {"",      ".",       "SV1,1",       "\n.SV1,1",   ".Z",         ".sv1,1",      ".SV0,1", ".SV1",
        ".SV1,", ".SV1X2",  ".SV123456,1", ".SV65537,1", ".SV1,65537", ".SV1,10000",  ".AV0,1", ".IV",
        ".IV0",  ".B",      ".BX1",        ".BL",        ".BL0",       ".BL1X",       ".BA1",   ".BA0,255",
        ".F",    ".F65537", ".M",          ".#",         ".#G",        ".#100000012", ".&",     ".Q",
        ".QX1",  ".QF",     ".QC65537",    ".QSV1,0",    ".RX1",       ".RS0",        ".WS1",   ".WS1,"})
    EXPECT_FALSE(CTalvexCodec::ParseMessage(line)) << line;
}

TEST(TalvexCodec, CountsFromZeroAndBoundsItsTexts) {
  // Destination 5 and source 12 on the line become 4 and 11. The levels are a mask, V being 1, A 2
  // and B 4, so VA gives 3.
  EXPECT_EQ(route(".SVA5,12"), (Route{11, 4, 3}));
  EXPECT_EQ(route(".UV1,0"), (Route{SC_NONE, 0, 1}));
  EXPECT_EQ(route(".QSB1,2"), (Route{1, 0, 4}));
  // The text is cut after 19 characters, whereas a text after .& that is too long is refused: 63
  // characters pass and 64 do not.
  EXPECT_EQ(parsed(".WE3,A name of more than nineteen").text, "A name of more than");
  EXPECT_TRUE(CTalvexCodec::ParseMessage(".&" + std::string(63, 'A')));
  EXPECT_FALSE(CTalvexCodec::ParseMessage(".&" + std::string(64, 'A')));
}

TEST(TalvexCodec, PairsTheDestinationsOfAListWithItsSources) {
  // Unlike single takes, lists keep the numbers as written. Sources are paired in order: with too
  // few the last is repeated, so 3-1 with 7-8 gives 7, 8, 8, and with too many the rest go unused.
  // A further pair such as 4,2 keeps the level already set, and ranges may run downwards.
  const std::pair<const char*, Routes> cases[] = {
      {".MV1-3,7", {{7, 1, 1}, {7, 2, 1}, {7, 3, 1}}},
      {".MV1+A2,5+6", {{5, 1, 1}, {6, 2, 2}}},
      {".MV3-1,7-8", {{7, 3, 1}, {8, 2, 1}, {8, 1, 1}}},
      {".MV1-2,9-1,4,2", {{9, 1, 1}, {8, 2, 1}, {2, 4, 1}}},
  };
  for (const auto& [line, routes] : cases)
    EXPECT_EQ(list(CTalvexCodec::ParseMultiTake, line), routes) << line;
  // Exactly fills the buffer. One destination more, in the range or in a further pair, is refused
  // below, as is a single destination with two sources.
  EXPECT_EQ(list(CTalvexCodec::ParseMultiTake, ".MV1-1732,5").value().back(), (Route{5, 1732, 1}));

  for (const char* line : {".M1,2", ".MV1", ".MV1,", ".MV1,2,", ".MV1,2X", ".MV1-,2", ".MV1-1733,5",
                           ".MV1-1732,5,V1,1", ".MV1,5+6,V2,7", ".MV65537,1", ".MV1,1-65537"})
    EXPECT_FALSE(list(CTalvexCodec::ParseMultiTake, line)) << line;
}

TEST(TalvexCodec, ReadsListsOfInterrogates) {
  // A level holds until another is named: 1 and 3 are on V, 5 and 4 on A. The source stays 0
  // because an interrogate has none.
  EXPECT_EQ(list(CTalvexCodec::ParseMultiInterrogate, ".IV1+3,A5-4"),
            (Routes{{0, 1, 1}, {0, 3, 1}, {0, 5, 2}, {0, 4, 2}}));
  // Locks apply to a whole destination, so their items carry no level, and naming one inside the
  // list is an error.
  EXPECT_EQ(list(CTalvexCodec::ParseMultiLock, ".BI5,7-8"), (Routes{{0, 5, 0}, {0, 7, 0}, {0, 8, 0}}));
  for (const char* line : {".I1+2", ".IV1+", ".IV1X"})
    EXPECT_FALSE(list(CTalvexCodec::ParseMultiInterrogate, line)) << line;
  for (const char* line : {".BI1+0", ".BI2-0", ".BI1+V2", ".BI1+65537"})
    EXPECT_FALSE(list(CTalvexCodec::ParseMultiLock, line)) << line;
}

}  // namespace
}  // namespace zmx::test
