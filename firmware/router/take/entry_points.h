// How the rest of the firmware reaches the router. Until the thread "FLNK" has published it, every call
// here fails or does nothing. They run in the caller's thread.
#pragma once

#include <span>

#include "router/take/route_types.h"

namespace zmx {

class CZMXRouter;

// The one router, whether it has started or not.
CZMXRouter* get_router_object();

// Null until its first configuration is active.
CZMXRouter* published_router();
void publish_router();

// Once the router is published the level bits come back as those that were taken, so a refused take leaves
// none; before, they are left as they are. An accepted take is confirmed by its tally, after the switching
// point.
bool update_xpt_SINGLE(TSrcDest source, TSrcDest destination, u16* level_bits);

// The three lists are equally long. The good entries are taken also when the result is false.
bool update_xpt_ARRAY(std::span<const TSrcDest> sources, std::span<const TSrcDest> destinations,
                      std::span<u16> level_bits);

inline bool update_xpt_done(bool result) { return result; }

bool interrogate_xpt(TSrcDest destination, u16 level_bits, u16* value);
bool set_dest_lock(TSrcDest destination, bool locked);
bool get_dest_lock(TSrcDest destination, u16* state);

// For the console.
void print_flink_card_info();
void print_card_ip_table();
void reset_flink_card_info();

// Scrolls the product's name on the front display.
void show_product_name();

}  // namespace zmx
