// Preparing an algorithm for a run to a file, and the dynamic compilation switch of such runs.
#include "output_setup.h"

#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/records/transform.h"
#include "ksmguig/notices.h"

#include <cstdint>

namespace {
// Readies an algorithm's settings, layers and transforms for a run that writes a file, using a
// compilation switch held here for the whole process. The default entry wraps the general one,
// fixing the resolution and keeping the background colour.
int dynamic_compilation = 0;
} // namespace

int dynamic_compilation_flag() {
    return dynamic_compilation;
}

void set_dynamic_compilation_flag(int on) {
    dynamic_compilation = on ? 1 : 0;
}

void alg_setup_for_output(Algorithm *a, double dpi_across, double dpi_down) {
    if (!a)
        return;
    a->CalcHistograms = 1;
    a->EnforceAspect = p_current_config ? p_current_config->EnforceAspectRatio : 0;
    a->DoOptimisation = p_current_config ? p_current_config->DoOptimisation : 0;
    a->DoCompilation = dynamic_compilation;
    a->XOffset = a->YOffset = 0;
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next) {
            l->AppliedSunAzimuth = l->SunAzimuth;
            l->AppliedSunAngle = l->SunAngle;
            // Classification layers are written as they are: no output transform.
            const bool classes =
                l->Type == Stream_Classification || l->Type == Stream_ClassificationDisplay;
            Transform *output = classes ? nullptr : last_stream_output_transform(l);
            for (Transform *t = l->transforms; t; t = t->next) {
                // The old real-time copies go first, since the output transform gets a fresh one
                // after this loop; made any earlier, it would be freed here.
                ef_transform(t->realtime_copy);
                t->realtime_copy = nullptr;
                t->output_mark = t == output ? 1 : 0;
            }
            if (output)
                cp_transform_partial(&output->realtime_copy, output);
        }
    // Only the first surface's colour mode counts, and the flag is cleared before
    // adjust_for_aspect is handed the algorithm.
    if (a->surfaces && a->surfaces->ColorMode == ColorMode_DATASET)
        a->EnforceAspect = 0;
    if (adjust_for_aspect(a, dpi_across, dpi_down) != 0) {
        // On failure the steps above stay done, while the canvas corners, background and vector
        // setting keep their old values.
        g_thread_pop_warning(nullptr, "%s", KSS_error_text());
        return;
    }
    a->CanvasTopLeft = a->TopLeftCorner;
    a->CanvasBottomRight = a->BottomRightCorner;
    a->reserved_colour_count = 0;
    a->Colour24Flag = 1;
    a->BackGroundColour[0] = a->BackGroundColour[1] = a->BackGroundColour[2] = 0;
    a->ProcessVectors = ProcessVectors_None;
}

void alg_setup_for_output_default(Algorithm *a) {
    if (!a)
        return;
    // The set-up blackens the background, so the three colours are saved and put back, also when
    // it ends early on a failure.
    uint8_t background[3] = {a->BackGroundColour[0], a->BackGroundColour[1],
                             a->BackGroundColour[2]};
    alg_setup_for_output(a, 100.0, 100.0);
    for (int i = 0; i < 3; i++)
        a->BackGroundColour[i] = background[i];
}
