// The drivers built into the library, defined before the first driver look-up.

#include "drivers/paint_state.h"
#include "ksmde/driver.h"

extern "C" void KSMroam_define_builtin_drivers(void) {
    KSMroam_define_driver("roam_qt", KSMroam_qt_drv_init, KSMroam_drv_fini);
    KSMroam_define_driver("roam_memory", KSMroam_memory_drv_init, KSMroam_drv_fini);
}
