#include "manage/menus/menu.h"

#include "base/char_class.h"
#include "base/numbers.h"
#include "base/version.h"
#include "kernel/print.h"
#include "manage/menus/prompts.h"

namespace zmx {
namespace {

constexpr std::string_view BORDER = " ------------------------------------------------ ";

void print_framed(std::string_view text) {
  BoundedString<BORDER.size() - 1> line("|");
  while (2 * (line.size() + 1) + text.size() <= BORDER.size()) line.Append(' ');
  line.Append(text);
  while (!line.full()) line.Append(' ');
  printf("%s|\n", line.c_str());
}

void print_heading(const char* title) {
  BoundedString<BORDER.size()> version;
  version.Format("(%s v%d.%02d %s)", PRODUCT_NAME, VERSION_MAJOR, VERSION_MINOR, BUILD_TAG);

  putchar('\n');
  menu_print_border();
  print_framed(title);
  print_framed(version.view());
  menu_print_border();
}

void draw(const Menu& menu) {
  print_heading(menu.title);
  if (menu.show != nullptr) menu.show();

  int number = 0;
  for (const MenuItem& item : menu.children)
    printf("(%d) %s\n", ++number, item.submenu != nullptr ? item.submenu->title : item.title);

  putchar('\n');
  if (menu.save != nullptr) puts("(S) Save and Exit");
  puts("(X) Exit");
  printf("> ");
}

// Returns when the operator leaves the menu. The recursion is as deep as the tree.
void visit(const Menu& menu) {
  for (;;) {
    draw(menu);
    const Answer choice = menu_read_choice();
    if (choice.empty()) continue;

    const int letter = toupper(choice.view().front());
    const int number = atoi(choice.c_str());
    if (letter == 'X') return;
    if (letter == 'S' && menu.save != nullptr) {
      if (menu.save() == AfterSave::LEAVE) return;
    } else if (number >= 1 && number <= std::ssize(menu.children)) {
      const MenuItem& item = menu.children[static_cast<size_t>(number - 1)];
      item.submenu != nullptr ? visit(*item.submenu) : item.handler();
    } else {
      puts("Invalid entry!!");
    }
  }
}

}  // namespace

void menu_print_border() { puts(BORDER.data()); }

void menu_run(const Menu& root) {
  for (;;) visit(root);
}

}  // namespace zmx
