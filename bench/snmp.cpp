// What the agent's own work on a request costs at the start of the tree and at its end, from the request's
// bytes to the response's. The two should be within a factor of two.
#include <benchmark/benchmark.h>

#include "manage/snmp/request.h"
#include "manage/snmp/variables.h"
#include "tests/support/snmp_manager.h"

namespace zmx::test {
namespace {

void SnmpRequestCost(benchmark::State& state, SnmpRequest::Type type, const char* name) {
  const std::string request = SnmpRequest{type, ber::binding(name)}.Encode();
  std::array<u8, SNMP_MAX_MESSAGE> response;
  for (auto _ : state) {
    snmp_pdu pdu;
    BigEndianWriter out(response);
    if (snmp_parse_message(zmx::bytes_of(request), SNMP_VERSION_1, pdu) != 0 ||
        snmp_process_request(pdu, hardware_func, out) != 0 || pdu.error_status != SNMP_NO_ERROR)
      return state.SkipWithError("the request failed");
    benchmark::DoNotOptimize(response);
  }
}

BENCHMARK_CAPTURE(SnmpRequestCost, get_first, SnmpRequest::GET, "1.3.6.1.2.1.1.1.0");
BENCHMARK_CAPTURE(SnmpRequestCost, get_last, SnmpRequest::GET, "E.50.58.4.1.1.3.139");
BENCHMARK_CAPTURE(SnmpRequestCost, next_first, SnmpRequest::GET_NEXT, "1.3.6.1.2.1.1.1");
BENCHMARK_CAPTURE(SnmpRequestCost, next_last, SnmpRequest::GET_NEXT, "E.50.58.4.1.1.3.138");

}  // namespace
}  // namespace zmx::test
