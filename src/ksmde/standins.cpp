// Services of the neighbouring parts of the engine in their smallest working form, for the
// windows drawn until those parts are written: no real-time colour transforms (RGB windows
// only), no device colour tables, no dynamic links, no view histograms.

#include "engine_internal.h"

extern "C" {

void KSMrt_trans_init(KSMroam_info *) {}
void KSMrt_trans_update(KSMroam_info *) {}
void KSMrt_trans_fini(KSMroam_info *) {}

} // extern "C"
