// The start-up steps of the network. For the thread "init", once the settings store is up.
#pragma once

namespace zmx {

// With the service jumper: stores one fixed address, at which a card with unknown settings can be reached.
void set_backdoor_network();

// Starts the stack and its three units, with the settings that have been loaded.
void start_network();

}  // namespace zmx
