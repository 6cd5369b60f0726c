// The core as the master of TMC routers.
#include "tests/system/tlink/plant.h"

namespace zmx::test {
namespace {

using sim::TmcRouter;

// The last two are not to be attached.
Setup tmc_line(const std::string& mode = "bridge") {
  Setup setup = one_line("Protocol = TLINK_TMC_ROUTER", mode);
  setup.files.at("system00.kvml") +=
      objects("Device", {"deviceType = Tmc deviceTlink = 3",
                         "deviceType = Tmc deviceTlink = 127 deviceInterface = TLINK1",
                         "deviceType = Tmc deviceTlink = 128", "deviceType = Tmc"});
  return setup;
}

// The router tells its request when it is polled, so it has to be on line, or Hear fails after 5
// s.
Lines request(Plant& plant, TmcRouter& router, const Bytes& bytes) {
  router.Request(bytes);
  return plant.Hear(router);
}

TEST(TmcRouters, ArePolledTakeRoutesAndHearOfEveryChange) {
  PolledPlant plant(tmc_line());
  TmcRouter first(plant.bus(), 3), second(plant.bus(), 127);
  second.SetAnswerTime(35ms);
  ASSERT_TRUE(plant.BecomesOnLine(3) && plant.BecomesOnLine(127));

  EXPECT_THAT(request(plant, first, tlink::take(300, 514)), ElementsAre(".UV300,514"));
  EXPECT_THAT(request(plant, second, tlink::take(2, 3)), ElementsAre(".UV002,003"));
  EXPECT_EQ(plant.InputAt(300), 514);
  plant.Command(".SV12,5");
  // A change goes to both routers whoever caused it, even to the one that asked for it.
  // TakeBroadcasts hands over what came since its last call, so the later checks see new ones
  // alone.
  for (TmcRouter* router : {&first, &second})
    EXPECT_THAT(router->TakeBroadcasts(),
                ElementsAre(tlink::take(300, 514), tlink::take(2, 3), tlink::take(12, 5)));

  // None of these may bring a tally. The interrogation of destination 12 is the one that the core
  // answers with a broadcast, which gives the source set above, 5.
  for (const Bytes& bytes :
       {tlink::interrogate(1000), tlink::lock(12, true), tlink::salvo(1), tlink::interrogate(12)})
    EXPECT_THAT(request(plant, first, bytes), IsEmpty());
  EXPECT_THAT(first.TakeBroadcasts(), ElementsAre(tlink::take(12, 5)));

  // The 200 changes bring a broadcast each, and this flood must not hold up the polls so long that
  // a router is put off line.
  plant.Command(".MV1-200,7");
  plant.RunFor(3s);
  EXPECT_EQ(first.TakeBroadcasts().size(), 200u);
  EXPECT_TRUE(plant.IsOnLine(3) && plant.IsOnLine(127));

  EXPECT_EQ(plant.bus().Heard(tlink::OFF_POLL, 128) + plant.bus().Heard(tlink::OFF_POLL, 0xFF), 0u);
}

TEST(TmcRouters, AreTracedWhileTheirLogItemIsOn) {
  PolledPlant plant(tmc_line());
  TmcRouter router(plant.bus(), 3);
  ASSERT_TRUE(plant.BecomesOnLine(3));
  EXPECT_TRUE(plant.console().Contains("Protocol - TMC Tlink Router Protocol on TLINK1 started\n"));
  Client menu = plant.Open(2000);
  for (const char* answer : {"3", "2", "7"}) menu.SendLine(answer);
  ASSERT_THAT(menu.ReadAll(), testing::HasSubstr("[Tlink TMC Router Protocol] = 1"));

  EXPECT_THAT(request(plant, router, tlink::take(300, 514)), ElementsAre(".UV300,514"));
  EXPECT_TRUE(
      plant.console().WaitFor("TMC Router Prot: - DATA to ON POLL\n"
                              "TMC Router Prot: XPT: Src 514 Dest 300 Level 1\n"));
  EXPECT_TRUE(plant.console().WaitFor("TMC Router Prot: Route Update S514 D300 L1\n"));
  // Polls go on all the time, so these two lines are looked for by themselves and not at a fixed
  // place among the others.
  EXPECT_TRUE(plant.console().Contains("TMC Router Prot: ON POLL Device 3\n"));
  EXPECT_TRUE(plant.console().Contains("TMC Router Prot: - ACK to ON POLL\n"));
}

TEST(TmcRouters, HearOnlyOfNumbersThatFitARequest) {
  PolledPlant plant(tmc_line("sc"));
  TmcRouter router(plant.bus(), 3);
  ASSERT_TRUE(plant.BecomesOnLine(3));
  // A number above 1024 brings no broadcast, be it the destination or the source; 1024 itself
  // still does.
  for (const char* line : {".SA1025,1", ".SA1,1025", ".SA1024,1024"}) plant.Command(line);
  EXPECT_THAT(router.TakeBroadcasts(), ElementsAre(tlink::take(1024, 1024, 2)));
}

TEST(TmcRouters, TakeNothingByABadAnswerAndComeBackByThemselves) {
  PolledPlant plant(tmc_line());
  TmcRouter router(plant.bus(), 3);
  ASSERT_TRUE(plant.BecomesOnLine(3));

  for (const Fault fault : {Fault::WRONG_SUM, Fault::CUT, Fault::LATE}) {
    router.SpoilNextNews(fault);
    EXPECT_THAT(request(plant, router, tlink::take(1, 9)), IsEmpty()) << static_cast<int>(fault);
  }
  EXPECT_THAT(request(plant, router, {0, 1, 0}), IsEmpty()) << "it has no source";
  router.SpoilNextNews(Fault::NOISE);
  EXPECT_THAT(request(plant, router, tlink::take(1, 4)), ElementsAre(".UV001,004"));

  // The core sends an off-line poll to attach a router, so this count tells whether it was dropped
  // in between: not with six refused polls, but once with seven.
  const unsigned off_polls = router.Heard(tlink::OFF_POLL);
  router.RefusePolls(6);
  plant.RunFor(2s);
  EXPECT_EQ(router.Heard(tlink::OFF_POLL), off_polls);
  router.RefusePolls(7);
  plant.RunFor(2s);
  EXPECT_EQ(router.Heard(tlink::OFF_POLL), off_polls + 1);

  router.SetSilent(true);
  EXPECT_TRUE(plant.BecomesOnLine(3, false, 1s));
  // Counted after the router has gone off line, so that the route that follows can be shown to add
  // nothing.
  const unsigned broadcasts = plant.bus().Heard(tlink::ROUTE_REQUEST, tlink::BROADCAST);
  plant.Command(".SV2,2");
  EXPECT_EQ(plant.bus().Heard(tlink::ROUTE_REQUEST, tlink::BROADCAST), broadcasts) << "nobody is on line";
  router.SetSilent(false);
  ASSERT_TRUE(plant.BecomesOnLine(3));
  EXPECT_THAT(request(plant, router, tlink::take(1, 5)), ElementsAre(".UV001,005"));
}

}  // namespace
}  // namespace zmx::test
