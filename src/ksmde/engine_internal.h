#pragma once
// Declarations shared inside the display engine: the callback helpers, the limits set at the
// first window, and the services of the neighbouring parts of the engine (real-time colour
// transforms, palettes, dynamic links, histograms, roaming) in their present form.

#include "ksmde/driver.h"
#include "ksmde/roam.h"

// Limits set at the first window creation (memory limit, virtual-area borders).
void ksmde_init_limits(void);

// Callbacks: each is called when its slot is registered.
void ksmde_cb_info(int id, KSMroam_info *rinfo);
void ksmde_cb_error(int code, KSMroam_info *rinfo, const char *text, long number);
void ksmde_cb_find_window(KSMroam_info *rinfo);
void ksmde_cb_extents(KSMroam_info *rinfo, const Dscoord *top_left, const Dscoord *bottom_right);
// False when no function is registered for posting.
bool ksmde_cb_post(void (*function)(void *), void *data);

extern "C" {

// Real-time colour transforms and device colour tables.
bool KSMrt_setup_dev_info(KSMroam_info *rinfo);
bool KSMrt_rescan_palette(KSMroam_info *rinfo);
int KSMrt_trans_go(KSMroam_info *rinfo, KSMroam_tile *tile);
void KSMrt_free_rtbins(KSMroam_info *rinfo);
void KSMrt_clone_transform_ids(Algorithm *from, Algorithm *to);
void KSMrt_setup_surfbuf_ids(KSMroam_info *rinfo, Algorithm *alg);
void KSMrt_setup_rtbin_ids(KSMroam_info *rinfo, Algorithm *alg);
void KSMrt_trans_init(KSMroam_info *rinfo);
void KSMrt_trans_update(KSMroam_info *rinfo);
void KSMrt_trans_fini(KSMroam_info *rinfo);

// Dynamic links.
void KSMroam_kill_dlinks(KSMroam_info *rinfo);
void KSMroam_clean_ps_cache(KSMroam_info *rinfo);
void KSMroam_check_links(KSMroam_info *rinfo);
bool KSMroam_have_dlinks(KSMroam_info *rinfo);
void KSMroam_spool_dlinks(KSMroam_info *rinfo);

// Histograms of the view.
void KSMroam_copy_histograms_to_alg(KSMroam_info *rinfo, HistogramList *histograms);
void KSMroam_calc_histograms(KSMroam_info *rinfo, Algorithm *alg);

// Roaming, the virtual area and geolinks.
void KSMroam_update_varea(KSMroam_info *rinfo, int grow);
void KSMroam_calc_zoom_extents(KSMroam_info *rinfo);
void KSMroam_calc_zoom_extents_from_extents_update(KSMroam_info *rinfo);
void KSMroam_clear(KSMroam_info *rinfo);
void KSMroam_rethink_extents_this(KSMroam_info *rinfo);
void KSMroam_rethink_extents_others(KSMroam_info *rinfo);

} // extern "C"
