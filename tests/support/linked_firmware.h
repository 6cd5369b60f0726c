// The copy of the firmware that is linked into a test program. It cannot be loaded again as an image is, so
// its globals are put back instead.
#pragma once

namespace zmx::test {

// To what they were at the first call, which must come before anything has changed them.
void reset_linked_firmware();

}  // namespace zmx::test
