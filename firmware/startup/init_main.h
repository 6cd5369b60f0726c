// The thread "init": brings every service up in one fixed order, then becomes the background loop.
#pragma once

namespace zmx {

[[noreturn]] int init_main(void* unused);

}  // namespace zmx
