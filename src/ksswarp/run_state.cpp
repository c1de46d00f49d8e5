// The run state's life: what a run allocated is released with it.

#include "kwv_output.h"
#include "warp_run.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/raster_mmap.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

namespace ksswarp {

// The destructor handles unfinished output first, while the buffers and headers of the run still
// exist, and only then frees them.
WarpRun::WarpRun() = default;

WarpRun::~WarpRun() {
    discard_unfinished_output(*this);
    for (unsigned char *b : out.strip)
        safe_free(b);
    for (TileSlot &slot : cache.slots) {
        // A slot whose band array was not allocated has null here, so the loop must not index it.
        for (int b = 0; slot.bands && b < in_bands; ++b)
            safe_free(slot.bands[b]);
        safe_free(slot.bands);
    }
    for (unsigned char *b : cache.owned)
        safe_free(b);
    KSS_raster_mmclose(&cache.mapped);
    ef_dshdr(from_header);
    ef_dshdr(to_header);
    ef_coordspace_contents(&to_space);
}

} // namespace ksswarp
