// The synthesis: with g the Stokes vector of (orientation, ellipticity), the power received with
// the receive polarisation from the transmitted one is g(receive)' K g(transmit).

#include "polarimport.h"

#include "radar_lib.h"

#include "radar/radar.h"

#include "kestrum/platform/console.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Both angles are given in degrees and doubled, as the Stokes parameters go through a full turn in
// 180 degrees of orientation. Orientation 45 with ellipticity 0 gives (1, 0, 1, 0); ellipticity 45
// gives (1, 0, 0, 1) for any orientation, within rounding.
void stokes(double orientation, double ellipticity, double g[4]) {
    const double p = 2 * orientation * M_PI / 180, c = 2 * ellipticity * M_PI / 180;
    g[0] = 1;
    g[1] = std::cos(p) * std::cos(c);
    g[2] = std::sin(p) * std::cos(c);
    g[3] = std::sin(c);
}

struct RunState {
    const PolarSettings *settings;
};

int process(void *arg, DatasetHeader *in, DatasetHeader *, void *, void *out_data, const char *) {
    const auto &run = *static_cast<RunState *>(arg);
    double w[16];
    // The weights depend on the settings alone, so one set serves every pixel.
    polarimport_weights(*run.settings, w);
    const long cells = in->rasterinfo.NrOfCellsPerLine, lines = in->rasterinfo.NrOfLines;
    // Takes about a million pixels at a time: 1000 cells a line make chunks of 1048 lines, some
    // 134 MB of doubles. The inner maximum prevents a division by zero, and the outer one keeps a
    // chunk at one line or more, without which the loop would not advance.
    const long chunk = std::max(1L, std::min(lines, (1L << 20) / std::max(1L, cells)));
    std::vector<double> k(static_cast<size_t>(chunk * cells * 16));
    auto *out = static_cast<float *>(out_data);
    for (long first = 0; first < lines; first += chunk) {
        // The last chunk may be shorter: 2500 lines in chunks of 1048 are read as 1048, 1048 and
        // 404.
        const long count = std::min(chunk, lines - first);
        if (polsig_read_lines(in->Name, static_cast<int>(first), static_cast<int>(count),
                              k.data()) != 0) {
            g_vcomm_fprintf(ksm_ReturnStdErr(),
                            "Problem reading the polarimetric file (lines %ld to %ld): its values "
                            "must be finite IEEE4 numbers\n",
                            first, first + count - 1);
            return 1;
        }
        polarimport_synthesise(w, k.data(), count * cells, out + first * cells);
        g_status_update_gauge(static_cast<int>((first + count) * 99 / lines));
    }
    return 0;
}

} // namespace

void polarimport_weights(const PolarSettings &s, double w[16]) {
    std::fill(w, w + 16, 0.0);
    // Total power is the first matrix element alone, so the four angles have no effect.
    if (s.type == 3) {
        w[0] = 1;
        return;
    }
    double t[4], r[4];
    stokes(s.transmit_orientation, s.transmit_ellipticity, t);
    stokes(s.receive_orientation, s.receive_ellipticity, r);
    const double scale = s.type == 2 ? 4 * M_PI : 1.0;
    // The weights are laid out row by row, receive index first, and must match the order of the 16
    // bands. With all angles 0 both vectors are (1, 1, 0, 0), so for type 1 the weights 0, 1, 4
    // and 5 are 1 and the rest 0.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            w[i * 4 + j] = scale * r[i] * t[j];
}

void polarimport_synthesise(const double w[16], const double *k, long pixels, float *out) {
    for (long p = 0; p < pixels; ++p) {
        const double *m = k + p * 16;
        // Summed in double and narrowed once at the end, so rounding to float does not build up
        // over the 16 terms.
        double v = 0;
        for (int e = 0; e < 16; ++e)
            v += w[e] * m[e];
        out[p] = static_cast<float>(v);
    }
}

int polarimport_run(const PolarSettings &s, const char *input, const char *output) {
    // Holds only a pointer to the settings, which have to outlive the driver call below.
    RunState run{&s};
    return radar_disk_to_disk_bands(process, &run, input, CellType_IEEE4ByteReal, 16, output,
                                    CellType_IEEE4ByteReal, 1);
}
