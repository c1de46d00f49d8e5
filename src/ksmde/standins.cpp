// Services of the neighbouring parts of the engine in their smallest working form, for the
// windows drawn until those parts are written: device colour tables left to the driver.

#include "engine_internal.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <cstdlib>

extern "C" {

bool KSMrt_setup_dev_info(KSMroam_info *) {
    return false;
}
bool KSMrt_rescan_palette(KSMroam_info *rinfo) {
    rinfo->device->tables_ready = 0;
    return KSMrt_setup_dev_info(rinfo);
}

} // extern "C"
