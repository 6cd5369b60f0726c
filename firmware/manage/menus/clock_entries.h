// The entries of the "RTC" menu that show and set the time. All times are UTC. For the menu thread.
#pragma once

namespace zmx {

void show_date_and_time();
void set_date_and_time();
void set_time_by_sntp();

}  // namespace zmx
