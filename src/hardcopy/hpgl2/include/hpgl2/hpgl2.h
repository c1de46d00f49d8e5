#pragma once
// The plot writer of the DesignJet filters: one HP-GL/2 plot file, with the picture as HP RTL
// raster rows, written through a 510-byte buffer. It exists in two variants with the same
// operations: `job` wraps the plot in a PJL job and writes the picture as 24-bit rows; `plain`
// opens every plot with a comment and writes the picture as three colour planes. Each variant is
// a library of its own (hpgl2_job, hpgl2_plain) with its state in one object: one plot at a time.

#include "hc/stream.h"

#include <cstdint>
#include <string>

namespace kestrum::hpgl2 {

namespace job {
#include "hpgl2/hpgl2_api.inc"
}
namespace plain {
#include "hpgl2/hpgl2_api.inc"
}

// The built-in 16 x 16 threshold matrix of the row entry.
extern const uint8_t kDitherMatrix16[256];

} // namespace kestrum::hpgl2
