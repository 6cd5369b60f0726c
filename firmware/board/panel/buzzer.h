// The buzzer. Any thread may sound it; the background loop drives it and ends the beep.
#pragma once

#include "arch/types.h"

namespace zmx {

void buzzer_init();
void buzzer_beep(u32 ms);
void buzzer_update();

}  // namespace zmx
