/*
 * Forwards calls from the rest of the firmware to the one router object, through a pointer that
 * stays null until `publish_router`. The wrappers test that pointer first, so a caller needs no
 * check of its own, and a false result can mean either a refusal or a router not yet published.
 */
#include "router/take/entry_points.h"

#include "board/display.h"
#include "kernel/profile.h"
#include "router/cards/product_name.h"
#include "router/cards/zmx_router.h"

namespace zmx {
namespace {

// The object exists from program start, and `get_router_object` hands it out regardless of the
// pointer. Code that must wait for a configuration has to go through `published_router`.
CZMXRouter router_object;
CZMXRouter* router = nullptr;

}  // namespace

CZMXRouter* get_router_object() { return &router_object; }
CZMXRouter* published_router() { return router; }
void publish_router() { router = &router_object; }

bool update_xpt_SINGLE(TSrcDest source, TSrcDest destination, u16* level_bits) {
  ZMX_PROFILE(update_xpt_SINGLE);
  return router != nullptr && router->SetXpt_SINGLE(source, destination, level_bits);
}

bool update_xpt_ARRAY(std::span<const TSrcDest> sources, std::span<const TSrcDest> destinations,
                      std::span<u16> level_bits) {
  ZMX_PROFILE(update_xpt_ARRAY);
  return router != nullptr && router->SetXpt_ARRAY(sources, destinations, level_bits);
}

bool interrogate_xpt(TSrcDest destination, u16 level_bits, u16* value) {
  // Before publication `value` is not written, so the caller must look at the result first.
  return router != nullptr && router->GetOutputState(destination, level_bits, value);
}

bool set_dest_lock(TSrcDest destination, bool locked) {
  return router != nullptr && router->SetDestLock(destination, locked);
}

bool get_dest_lock(TSrcDest destination, u16* state) {
  return router != nullptr && router->GetDestLock(destination, state);
}

void print_flink_card_info() {
  if (router != nullptr) router->PrintFLinkCardInfo();
}

void print_card_ip_table() {
  if (router != nullptr) router->PrintCardIpTable();
}

void reset_flink_card_info() {
  if (router != nullptr) router->RequestCardInfoReset();
}

void show_product_name() {
  char name[PRODUCT_NAME_SIZE];
  // When no name could be had, the default is shown instead of the buffer, which is not
  // initialized here.
  display_show_message(get_product_name(name, sizeof name) ? name : DEFAULT_PRODUCT_NAME);
}

}  // namespace zmx
