// The operator's menus on the console, and their thread "user_menu".
#pragma once

namespace zmx {

// The start-up step MENU.
void user_menu_init();

}  // namespace zmx
