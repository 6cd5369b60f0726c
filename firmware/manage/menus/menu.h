// A tree of numbered menus as constant tables, and the loop that draws one and carries out the operator's
// choice. Every function in a table runs in the thread "user_menu", one at a time.
#pragma once

#include <span>

namespace zmx {

struct Menu;

// An entry of a menu: an action, or a submenu under its own title.
struct MenuItem {
  constexpr MenuItem(const char* text, void (*action)()) : title(text), handler(action) {}
  constexpr MenuItem(const Menu* menu) : submenu(menu) {}  // NOLINT(google-explicit-constructor)

  const char* title = nullptr;
  void (*handler)() = nullptr;
  const Menu* submenu = nullptr;
};

enum class AfterSave { STAY, LEAVE };

struct Menu {
  const char* title;
  std::span<const MenuItem> children;
  void (*show)() = nullptr;       // Runs at every drawing, between the heading and the entries.
  AfterSave (*save)() = nullptr;  // Adds "(S) Save and Exit".
};

// The rule above and below a heading.
void menu_print_border();

[[noreturn]] void menu_run(const Menu& root);

}  // namespace zmx
