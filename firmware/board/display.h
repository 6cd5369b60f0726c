// The front panel's four-character display. A longer text scrolls; times are counted in passes of the
// background loop. Any thread may show a text, and the last one wins.
#pragma once

namespace zmx {

void display_init();

// The text that stays. At most 63 characters are kept.
void display_show_message(const char* text);

// A text that is shown once, after which the other returns.
void display_show_secondary(const char* text);

void display_update();

}  // namespace zmx
