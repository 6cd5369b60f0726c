// zmx-campaign: runs the campaign of faults for as long as one likes.
#include <CLI/CLI.hpp>
#include <iomanip>
#include <iostream>
#include <random>

#include "tests/campaign/campaign.h"

namespace {

namespace campaign = zmx::test::campaign;
using Hours = std::chrono::duration<double, std::chrono::hours::period>;

void print(const campaign::Report& report) {
  // Hours counts in double, so a part of an hour survives the conversion: 90 minutes print as
  // 1.50.
  std::cout << std::fixed << std::setprecision(2) << Hours(report.elapsed).count() << " simulated hours, "
            << report.rounds << " rounds, " << report.requests << " takes and locks\n";
  for (const auto& [fault, count] : report.faults)
    std::cout << std::setw(8) << count << "  " << fault << '\n';
}

int run(int argc, char** argv) {
  // Drawn before the options are parsed, so that --seed overwrites it and a run without one still
  // has a seed to print.
  campaign::Options options{.seed = std::random_device()()};
  std::string mode = "slave";
  double hours = 1;
  bool verbose = false;

  CLI::App app("Drives a simulated frame through faults, and checks that it stays on air.", "zmx-campaign");
  app.add_option("--seed", options.seed, "Decides everything (default: a random one)")->option_text("N");
  app.add_option("--mode", mode, "The mode strap (default slave)")
      ->check(CLI::IsMember({"slave", "master"}))
      ->option_text("slave|master");
  app.add_option("--hours", hours, "Simulated hours (default 1)")
      ->check(CLI::Range(0.0, 1e5))
      ->option_text("N");
  app.add_flag("--verbose", verbose, "Print each round's faults");
  // Returns from here on --help or a bad option, before any round is run.
  CLI11_PARSE(app, argc, argv);

  options.master_mode = mode == "master";
  // The cast drops what is finer than a tick. The upper limit of 1e5 hours is 3.6e17 ns, well
  // within a signed 64-bit count.
  options.length = std::chrono::duration_cast<sim::Time>(Hours(hours));
  if (verbose) options.journal = &std::cout;

  // First, so that it is there even after a crash.
  const std::string command =
      "zmx-campaign --seed " + std::to_string(options.seed) + " --mode " + mode + " --hours ";
  // The hours are streamed, as std::to_string would make 1.5 into 1.500000; endl flushes the line
  // before the campaign starts.
  std::cout << command << hours << std::endl;

  const campaign::Report report = campaign::run(options);
  print(report);
  // An empty failure is what counts as a pass; the totals are printed either way.
  if (report.failure.empty()) {
    std::cout << "passed\n";
    return EXIT_SUCCESS;
  }
  std::cout << "FAILED " << report.failure << "To replay: " << command << hours << '\n';
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    // This exits with the same status as a failed campaign; only the message on stderr tells them
    // apart.
    std::cerr << "zmx-campaign: " << error.what() << '\n';
    return EXIT_FAILURE;
  }
}
