#include "control/talvex/talvex_request.h"

#include <gtest/gtest.h>

#include <string>

namespace zmx::test {
namespace {

using Kind = TalvexRequest::Kind;

TEST(TalvexRequest, ReadsEveryCommand) {
  const struct {
    std::string line;
    TalvexRequest expected;
  } cases[] = {
      {".SV12,5", {Kind::TAKE, 1, 11, 4}},
      {".SGAV1744,1152 and more", {Kind::TAKE, 0x83, 1743, 1151}},
      {".SVVVVVVVV0001,0001", {Kind::TAKE, 1, 0, 0}},
      {".IA12", {Kind::INTERROGATE, 2, 11}},
      {".LV-,-", {Kind::LIST_ROUTES, 1, 0}},
      {".LV9,-", {Kind::LIST_ROUTES, 1, 8}},
      {".LVA-,5", {Kind::LIST_DESTINATIONS, 3, 0, 4}},
      {".BL7", {Kind::LOCK, 0, 6}},
      {".BU7", {Kind::UNLOCK, 0, 6}},
      {".BI7", {Kind::INTERROGATE_LOCK, 0, 6}},
      {".#01x", {Kind::PING}},
      {".#12", {Kind::RELOAD}},
      {".AV001,002", {Kind::ACKNOWLEDGEMENT}},
      {".E", {Kind::ACKNOWLEDGEMENT}},
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    const std::optional<TalvexRequest> request = parse_talvex_request(line + "\r");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, expected.kind);
    EXPECT_EQ(request->level_bits, expected.level_bits);
    EXPECT_EQ(request->destination, expected.destination);
    EXPECT_EQ(request->source, expected.source);
  }
}

TEST(TalvexRequest, RefusesMalformedLines) {
  for (const std::string line :
       {".",       ".X",        ".P",        ".#",         ".#02",       ".SV0,1",
        ".SV1,0",  ".SV1745,1", ".SV1,1153", ".SV00012,5", ".SV1,00005", ".S12,5",
        ".Sv12,5", ".SV12",     ".SV12,",    ".SV 12,5",   ".SV-1,5",    ".SVVVVVVVVV1,1",
        ".IVA12",  ".I12",      ".IV12 ",    ".IV0",       ".B7",        ".BL",
        ".BL0",    ".BL7x",     ".BI1745",   ".L-,-",      ".LV-",       ".LV0,-",
        ".LV1,0",  ".LV-,-x"})
    EXPECT_FALSE(parse_talvex_request(line + "\r")) << line;
}

// Such as "V1=7 A2=8"; or "refused".
std::string Takes(const std::string& line, size_t from = 0) {
  TalvexTakeList takes;
  if (!parse_talvex_multi_take(line + "\r", takes))
    return takes.count == 0 ? "refused" : "refused, but listed";
  std::string text;
  for (size_t i = from; i < takes.count; ++i) {
    text += text.empty() ? "" : " ";
    text += talvex_level_text(takes.level_bits[i]).view();
    text += std::to_string(takes.destinations[i] + 1) + "=" + std::to_string(takes.sources[i] + 1);
  }
  return text;
}

TEST(TalvexMultiTake, PairsDestinationsWithSources) {
  EXPECT_EQ(Takes(".MV1-3,7"), "V1=7 V2=7 V3=7");
  EXPECT_EQ(Takes(".MV5-3,7+8"), "V5=7 V4=8 V3=8");
  EXPECT_EQ(Takes(".MV1+A2-3+4,9-7"), "V1=9 A2=8 A3=7 A4=7");
  EXPECT_EQ(Takes(".MV1+2,3,4-4,5,VA6,7"), "V1=3 V2=3 V4=5 VA6=7");
}

TEST(TalvexMultiTake, RefusesTheWholeLineForAnyFault) {
  for (const char* line : {".M", ".M1,2", ".MV1", ".MV1,", ".MV1,2,", ".MV1,2,3", ".MV1-,2", ".MV1-2-3,4",
                           ".MV0,1", ".MV1-1745,1", ".MV1,1153", ".MV1,2x", ".MV1,2+3", ".MV1,2+3,4+5,6",
                           ".MV1,1-1152+1-1152", ".MV1-1744,5,V1,0"})
    EXPECT_EQ(Takes(line), "refused") << line;
}

TEST(TalvexMultiTake, KeepsTheFirst1728EntriesWithTheirSources) {
  EXPECT_EQ(Takes(".MV1-1728,5", 1726), "V1727=5 V1728=5");
  EXPECT_EQ(Takes(".MV1-1744+1744-1,1-1152+1-1152,V1,1", 1726), "V1727=575 V1728=576");
}

}  // namespace
}  // namespace zmx::test
