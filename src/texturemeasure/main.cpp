// texturemeasure: grey-level co-occurrence texture measures of a single-band raster dataset, one
// IEEE4 band of the input's size.

#include "radar_gui.h"
#include "radar_lib.h"
#include "radar_program.h"
#include "texture.h"

#include "kestrum/platform/console.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills a TextureSettings from the switches, checks it, then opens the dialog or hands process to
// radar_disk_to_disk with the settings as its argument. process decodes the whole raster to
// doubles, finds the lowest and highest value, scales each cell to a grey level and passes the
// levels to texture_measure, which fills the output and calls report_line after each line. main's
// range checks must come before that, because the scaling and the measures rely on a window of at
// least one cell, two or more levels and a known measure. Switch text that is no number reads as
// 0.
bool take_switch(void *state, int option, const char *argument) {
    auto &s = *static_cast<TextureSettings *>(state);
    const int value = std::atoi(argument);
    switch (option) {
    case 'w':
        s.window = value;
        return true;
    case 'v':
        s.vx = value;
        return true;
    case 'y':
        s.vy = value;
        return true;
    case 'g':
        s.greys = value;
        return true;
    case 'm':
        s.measure = value;
        return true;
    default:
        return false;
    }
}

// The bytes are copied into b first, so p needs no alignment. With swap they are reversed: the
// big-endian pair 01 02 becomes 02 01, which a little-endian host reads as 258. A cell type may be
// at most eight bytes wide, the size of b.
double cell_value(const unsigned char *p, int32_t type, bool swap) {
    unsigned char b[8];
    const int size = celltypesize(type);
    for (int i = 0; i < size; ++i)
        b[i] = swap ? p[size - 1 - i] : p[i];
    switch (type) {
    case CellType_Unsigned8BitInteger:
        return b[0];
    case CellType_Signed8BitInteger:
        return static_cast<signed char>(b[0]);
    case CellType_Unsigned16BitInteger: {
        uint16_t v;
        std::memcpy(&v, b, 2);
        return v;
    }
    case CellType_Signed16BitInteger: {
        int16_t v;
        std::memcpy(&v, b, 2);
        return v;
    }
    case CellType_Unsigned32BitInteger: {
        uint32_t v;
        std::memcpy(&v, b, 4);
        return v;
    }
    case CellType_Signed32BitInteger: {
        int32_t v;
        std::memcpy(&v, b, 4);
        return v;
    }
    case CellType_IEEE4ByteReal: {
        float v;
        std::memcpy(&v, b, 4);
        return v;
    }
    default: {
        double v;
        std::memcpy(&v, b, 8);
        return v;
    }
    }
}

void report_line(int64_t line, int64_t lines) {
    g_status_update_gauge(static_cast<int>((line + 1) * 99 / lines));
}

int process(void *arg, DatasetHeader *in, DatasetHeader *, void *in_data, void *out_data,
            const char *) {
    const auto &s = *static_cast<TextureSettings *>(arg);
    const RasterInfo &r = in->rasterinfo;
    const int64_t cells = r.NrOfCellsPerLine, lines = r.NrOfLines, n = cells * lines;
    const int size = celltypesize(r.CellType);
    // The size is both the step through in_data and the length of cell_value's copy, so a type
    // without one is refused before a cell is read.
    if (size <= 0) {
        g_vcomm_fprintf(ksm_ReturnStdErr(), "Input dataset is wrong type (%s)\n",
                        radar_celltype_name(r.CellType));
        return 1;
    }
    const bool swap = in->ByteOrder == ByteOrder_MSBFirst;
    // No level can be computed until lo and hi are known, so all values are held between the two
    // passes, at eight bytes a cell.
    std::vector<double> values(static_cast<size_t>(n));
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int64_t i = 0; i < n; ++i) {
        const double v =
            cell_value(static_cast<unsigned char *>(in_data) + i * size, r.CellType, swap);
        // One NaN or infinity ends the run, since the range from lo to hi scales every cell.
        if (!std::isfinite(v)) {
            g_vcomm_fprintf(ksm_ReturnStdErr(), "The input dataset holds a value that is not a "
                                                "finite number\n");
            return 1;
        }
        values[static_cast<size_t>(i)] = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    std::vector<int32_t> levels(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        // With values 0 to 1023 and 256 levels, 1023 gives 255.75 and so level 255, and 4 gives
        // level 1. The + 1 keeps the divisor above zero when all cells are equal; they then share
        // level 0.
        const double q =
            std::floor((values[static_cast<size_t>(i)] - lo) * s.greys / (hi - lo + 1));
        // texture_measure packs two levels into one number to the base greys, so a level outside 0
        // to greys - 1 would unpack as another pair.
        levels[static_cast<size_t>(i)] =
            static_cast<int32_t>(std::min<double>(std::max(q, 0.0), s.greys - 1));
    }
    texture_measure(s, levels.data(), cells, lines, static_cast<float *>(out_data), report_line);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    radar_program_start();
    TextureSettings s;
    RadarCommandLine line;
    if (!radar_parse_command_line("texturemeasure", argc, argv, "dxX:w:v:y:g:m:", take_switch, &s,
                                  line))
        return 1;
    if (s.measure < 0 || s.measure >= kTextureMeasures) {
        g_vcomm_fprintf(ksm_ReturnStdErr(), "Invalid texture_measure: %d\n", s.measure);
        return 1;
    }
    if (s.window < 1 || s.greys < 2) {
        g_vcomm_fprintf(ksm_ReturnStdErr(),
                        "Invalid window size (%d) or number of grey levels (%d)\n", s.window,
                        s.greys);
        return 1;
    }
    // The front end gets the raw command line, not s, but the checks above have already run, so
    // bad switches end the program in dialog mode too.
    if (line.dialog)
        return radar_front_end_main(argc, argv, texturemeasure_create_dialog);
    // The output is a texture measure of the input, named as the dialog's menu names it.
    static const char *const kMeasures[] = {"Contrast",
                                            "Dissimilarity",
                                            "Entropy",
                                            "Homogeneity",
                                            "Inv. Moments (1st Order)",
                                            "Inv. Moments (2nd Order)",
                                            "Inv. Moments (3rd Order)",
                                            "Maximum Probability",
                                            "Mean",
                                            "Moments (1st Order)",
                                            "Moments (2nd Order)",
                                            "Moments (3rd Order)",
                                            "Standard Deviation",
                                            "Uniformity"};
    // The table must keep the order of the cases in measure_of, from 0 for Contrast to 13 for
    // Uniformity.
    const char *measure = s.measure >= 0 && s.measure < 14 ? kMeasures[s.measure] : "Texture";
    const std::string description = std::string(measure) + " texture of " +
                                    (line.input ? line.input : "") + " (window " +
                                    std::to_string(s.window) + ", vector " + std::to_string(s.vx) +
                                    "," + std::to_string(s.vy) + ")";
    radar_set_output_texts(description.c_str(), measure);
    // process reads s through this pointer during the call. Any nonzero result becomes exit status
    // 1.
    return radar_disk_to_disk(process, &s, line.input, 0, line.output, CellType_IEEE4ByteReal, 1) ==
                   0
               ? 0
               : 1;
}
