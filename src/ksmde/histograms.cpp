// Histograms of a window's view: half a second after a picture completes, the worker runs a
// copy of the window's algorithm through the processing engine at window size only to gather
// its histograms, and hands them to the GUI thread, which copies them into the algorithm.

#include "engine_internal.h"

#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A failure of the pass, kept for the poll to report on the GUI thread (a report from the
// worker could wait on the GUI thread while that waits for the worker). A later failure
// replaces one not yet reported.
void post_failure(KSMroam_info *r, int code, const char *text) {
    char *copy = strsave(text);
    KSMroam_lock(r);
    char *old = r->hist_error_text;
    r->hist_error_code = code;
    r->hist_error_text = copy;
    KSMroam_unlock(r);
    safe_free(old);
}

// The list for the poll replaces one not yet taken; an abandoned pass leaves none.
void hand_over(KSMroam_info *r, Histogram *fresh) {
    KSMroam_lock(r);
    Histogram *old = r->hist_ready;
    r->hist_ready = fresh;
    KSMroam_unlock(r);
    ef_histlist(old);
}

bool abandoned(const KSMroam_info *r) {
    return (r->stop_request.load() && !r->processing_stopped) ||
           __atomic_load_n(&r->hist_deadline, __ATOMIC_RELAXED) == 0;
}

} // namespace

bool ksmde_overlays_off(const char *message) {
    return strstr(message, "Nothing to output to dataset - all overlays off or invisible") !=
               nullptr ||
           strstr(message, "All overlays are turned off") != nullptr;
}

extern "C" {

int KSMroam_calc_histograms(KSMroam_info *r, Algorithm *alg) {
    if (r == nullptr || r->worker_alg == nullptr || alg == nullptr) {
        if (r != nullptr)
            post_failure(r, ROAM_FAIL_HISTOGRAM, "NULL pointer in realtime info stucture");
        return 1;
    }
    int width = r->width, height = r->height;
    if (r->processing_stopped) {
        width = std::min(width, 100);
        height = std::min(height, 100);
    }
    alg->OutputWidth = alg->CanvasWidth = width;
    alg->OutputHeight = alg->CanvasHeight = height;
    alg->CalcHistograms = 1;
    alg->XOffset = alg->YOffset = 0;
    KSMroam_lock(r);
    alg->TopLeftCorner = r->hist_tl;
    alg->BottomRightCorner = r->hist_br;
    KSMroam_unlock(r);
    if (abandoned(r)) {
        hand_over(r, nullptr);
        return 0;
    }

    char *message = nullptr;
    VDataset *vds = vds_open_alg_rgbh(alg, &message);
    if (vds == nullptr) {
        if (message == nullptr)
            post_failure(r, ROAM_FAIL_ALG_READ, "Algorithm could not be opened");
        else if (!ksmde_overlays_off(message)) // such a view gives no histograms and no message
            post_failure(r, ROAM_FAIL_HISTOGRAM, message);
        safe_free(message);
        return 1;
    }
    safe_free(message);
    std::vector<uint32_t> line(static_cast<size_t>(std::max(alg->OutputWidth, 1)));
    bool gave_up = false;
    for (int32_t y = 0; y < alg->OutputHeight; y++) {
        if (abandoned(r)) {
            gave_up = true;
            break;
        }
        void *buffers[1] = {line.data()};
        const int got = vds_read(vds, buffers, nullptr, 0);
        if (got == -1)
            post_failure(r, ROAM_FAIL_HISTOGRAM,
                         "Internal error: Unexpected EOF reading from virtual dataset");
        if (got != 0)
            break;
    }
    gave_up = gave_up || abandoned(r);
    hand_over(r, gave_up ? nullptr : vds_get_histograms_copy(vds));
    vds_close(&vds);
    return 0;
}

void KSMroam_copy_histograms_to_alg(KSMroam_info *r, Histogram *histograms) {
    if (r->alg != nullptr)
        KSM_copy_histograms_to_alg(r->alg, histograms);
    ef_histlist(histograms);
}

void ksmde_report_histogram_failure(KSMroam_info *r) {
    KSMroam_lock(r);
    char *text = r->hist_error_text;
    const int code = r->hist_error_code;
    r->hist_error_text = nullptr;
    r->hist_error_code = 0;
    KSMroam_unlock(r);
    if (text != nullptr)
        ksmde_cb_error(code, r, text, 0);
    safe_free(text);
}

} // extern "C"
