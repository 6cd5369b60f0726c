// The Ethernet links between the cards and a controller's switch chips. Each is up while its card is fitted.
#pragma once

#include "sim/board/controller.h"
#include "sim/frame/card_cage.h"

namespace sim {

void connect_card_links(CardCage& cards, Controller& controller);

}  // namespace sim
