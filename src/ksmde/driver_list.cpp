// The drivers built into the library, defined before the first driver look-up. The drawing
// drivers join here as they are written.

#include "ksmde/driver.h"

extern "C" void KSMroam_define_builtin_drivers(void) {}
