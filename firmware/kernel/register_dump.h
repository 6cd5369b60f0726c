// The reports that a fatal exception prints. They read only main memory, so they cannot fault themselves.
#pragma once

#include "arch/exceptions.h"

namespace zmx {

// The registers, the thread and its chain of stack frames.
void exc_dump_registers(const ExceptionFrame& frame);

// The instructions around the one that was interrupted.
void exc_dump_code(const ExceptionFrame& frame);

}  // namespace zmx
