// imp_pcidsk: the channels of a PCIDSK file, all converted to one output cell type (the widest
// type present), copied line by line into a native dataset; a pseudo-colour table becomes a
// look-up table file. The line, cell and band ranges select a window, and the registration moves
// with the window's corner.

#include "imp_pcidsk.h"

#include "classic_run.h"
#include "import_common.h"
#include "pcidsk_kit.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/lut.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

using kestrum::text::format_text;
using kestrum::text::set_out;

// Metres per degree of latitude at 0, 5, ... 90 degrees, and the upper neighbour of 90.
const double kMetresPerDegree[20] = {110567.203125, 110575.703125,  110601.1015625, 110642.5,
                                     110698.703125, 110768.0,       110848.5,       110937.6015625,
                                     111032.703125, 111130.8984375, 111229.296875,  111324.796875,
                                     111414.5,      111495.703125,  111565.8984375, 111622.8984375,
                                     111665.0,      111690.703125,  111699.3984375, 111320.703125};

struct TypeInfo {
    const char *name;
    int32_t cell_type;
    int bytes;
};
// By band type 1 to 4.
const TypeInfo kTypes[] = {{"8-bit", CellType_Unsigned8BitInteger, 1},
                           {"signed 16-bit", CellType_Signed16BitInteger, 2},
                           {"unsigned 16-bit", CellType_Unsigned16BitInteger, 2},
                           {"32-bit real", CellType_IEEE4ByteReal, 4}};

void warning(const std::string &text) {
    ix_output_text("Warning: %s", text.c_str());
    ix_show_text();
    std::fflush(ksm_ReturnStdOut());
}

struct Handle {
    pcidsk::Handle *h = nullptr;
    ~Handle() { pcidsk::close(h); }
};

// Where the look-up table goes (import_lut_path), with a warning when KESTRUM is not set: then
// the output's name with ".lut".
std::string lut_path(const char *output_header, bool *private_folder) {
    std::string path = import_lut_path(output_header, private_folder);
    if (!path.empty())
        return path;
    warning(format_text("Environment variable KESTRUM not defined;\n%s\n",
                        "you must move the .lut file to the appropriate directory to access "
                        "it"));
    char *replaced = KSM_replace_ext(output_header, ".lut");
    path = replaced ? replaced : std::string(output_header) + ".lut";
    safe_free(replaced);
    return path;
}

bool write_lut(const std::string &path, const unsigned char (&table)[768]) {
    LookUpTable *lut = nullptr;
    ea_lut(&lut);
    lut->LoadMethod = LutLoad_Truncate;
    lut->NrEntries = 256;
    lut->entries = static_cast<LutEntry *>(malloc_or_die(256 * sizeof(LutEntry)));
    for (int i = 0; i < 256; ++i)
        lut->entries[i] = LutEntry{i, table[3 * i], table[3 * i + 1], table[3 * i + 2]};
    const int rc = ep_lut(lut, path.c_str());
    ef_lut(lut);
    return rc == 0;
}

struct Description {
    std::vector<int> band_types; // of each file band, from 1
    int output_type = 0;         // 1 to 4
    int counts[5] = {};
    int pct_segment = -1;
    int georef = pcidsk::kNone;
    std::string georef_text;
};

void print_contents(const import_info *info, const Description &d, float cx, float cy,
                    const char *path) {
    FILE *out = ksm_ReturnStdOut();
    std::fprintf(out, "File %s:\n", path);
    for (int t = 1; t <= 4; ++t)
        if (d.counts[t] > 0)
            std::fprintf(out, "Number of %s bands is %d\n", kTypes[t - 1].name, d.counts[t]);
    std::fprintf(out, "Number of cells per scan line is %d\n", info->input_cells);
    std::fprintf(out, "Number of scan lines is %d\n", info->input_lines);
    std::fprintf(out, "There is %s pseudo-colour table\n", d.pct_segment >= 0 ? "a" : "no");
    std::fprintf(out, "The interlace mode is %s\n", "PIXEL");
    std::fprintf(out, "x cell size = %g\n", static_cast<double>(cx));
    std::fprintf(out, "y cell size = %g\n", static_cast<double>(cy));
    std::fprintf(out, "projection is %s\n", d.georef_text.empty() ? "none" : d.georef_text.c_str());
    if (info->verbose) {
        for (const char *field : {"imageBlock", "nImageBlocks", "imageHeaderBlock",
                                  "nImageHeaderBlocks", "segmentBlock", "nSegmentBlocks"})
            std::fprintf(out, "%s = %d\n", field, 0);
        std::fprintf(out, "interlace = %s\n", "PIXEL");
    }
    std::fflush(out);
}

int run_pcidsk(import_info *info, int argc, char **argv) {
    pcidsk::initialise();
    if (!start_classic_import(info, argc, argv, DataType_Raster, kGuiMessages))
        return 1;
    Handle file;
    file.h = pcidsk::open(info->input_name);
    if (!file.h) {
        std::fprintf(ksm_ReturnStdErr(), "Couldn't open file \"%s\"\n", info->input_name);
        return 1;
    }
    pcidsk::Handle *h = file.h;
    int32_t cells = 0, lines = 0, bands = 0;
    pcidsk::image_size(h, &cells, &lines, &bands);
    info->input_cells = cells;
    info->input_lines = lines;
    float cx = 0, cy = 0;
    char unit[9];
    pcidsk::pixel_ground_size(h, &cx, &cy, unit);
    info->cell_size_x = cx;
    info->cell_size_y = cy;
    if (std::strcmp(unit, "METER   ") != 0)
        warning(format_text("unknown \"pixel ground size interpretation\" of \"%s\"\n", unit));

    // The bands to copy (zero-based), without those of no known type.
    std::vector<int32_t> list;
    if (info->band_list)
        for (int32_t k = 0; k < info->band_count; ++k)
            list.push_back(info->band_list[k] - 1);
    else
        for (int32_t b = 0; b < bands; ++b)
            list.push_back(b);
    Description d;
    for (int b = 1; b <= bands; ++b) {
        d.band_types.push_back(pcidsk::band_type(h, b));
        d.counts[d.band_types.back()]++;
    }
    std::vector<int32_t> kept;
    for (int32_t b : list) {
        if (b < 0 || b >= bands) {
            import_message(info, "%s: Bad number of bands %d (maximum %d)\n", progname, b + 1,
                           bands);
            return 1;
        }
        if (d.band_types[static_cast<size_t>(b)] == pcidsk::kMissing)
            warning(format_text("Band %d missing or of unknown type; it will be skipped\n", b + 1));
        else
            kept.push_back(b);
    }
    int lowest = 0, highest = 0;
    for (int t = 1; t <= 4; ++t)
        if (d.counts[t] > 0) {
            if (!lowest)
                lowest = t;
            highest = t;
        }
    if (!lowest || kept.empty()) {
        std::fprintf(ksm_ReturnStdErr(), "no image bands of any type in file %s\n",
                     info->input_name);
        return 1;
    }
    d.output_type = highest;
    if (d.output_type == pcidsk::kUInt16 && d.counts[pcidsk::kInt16] > 0)
        warning(format_text("Some signed and some unsigned 16-bit bands;\n             will add "
                            "32768L to %s\n",
                            "signed data values to make them unsigned."));
    if (lowest != highest)
        warning(format_text("File has multiple image data types; will convert others to %s\n",
                            kTypes[d.output_type - 1].name));
    const TypeInfo &out_type = kTypes[d.output_type - 1];
    info->output_cell_type = out_type.cell_type;
    info->input_bytes_per_cell = out_type.bytes;
    info->input_bands = bands;

    for (int s = 0; s < 999; ++s) {
        char flag = ' ';
        int type = 0;
        pcidsk::segment_information(h, s, &flag, &type);
        if ((flag == 'A' || flag == 'L') && type == pcidsk::kPseudoColourSegment) {
            d.pct_segment = s;
            break;
        }
    }

    // Datum and projection: the file's unless both were given.
    const bool raw_datum = KSS_strcasecmp(info->datum, "RAW") == 0;
    const bool raw_projection = KSS_strcasecmp(info->projection, "RAW") == 0;
    auto say = [](const char *text) { std::fputs(text, ksm_ReturnStdOut()); };
    if (raw_datum && !raw_projection) {
        say("Warning: You have specified a projection but no datum\nWill now attempt to read the "
            "projection and datum from the data file...");
        set_out(&info->projection, "RAW");
    } else if (!raw_datum && raw_projection) {
        say("Warning: You have specified a datum but no projection\nWill now attempt to read "
            "projection and datum from the data file...");
        set_out(&info->datum, "RAW");
    } else if (raw_datum && raw_projection) {
        say("Warning: You have not specified a projection or datum\nWill now attempt to read this "
            "information from the data file...");
    }
    const bool from_file =
        KSS_strcasecmp(info->datum, "RAW") == 0 || KSS_strcasecmp(info->projection, "RAW") == 0;
    double x0 = 0, dx = 0, y0 = 0, dy = 0;
    d.georef = pcidsk::georeferencing(h, &d.georef_text, &x0, &dx, &y0, &dy);
    switch (d.georef) {
    case pcidsk::kUtmNoZone:
    case pcidsk::kUtm:
        if (from_file) {
            // The file's own datum and hemisphere where it has them: NAD27 and the north would
            // put a WGS 84 grid up to hundreds of metres, a southern one 10,000 km, away.
            const char *datum = pcidsk::datum_name(h);
            set_out(&info->datum, datum ? datum : "NAD27");
            if (d.georef == pcidsk::kUtm)
                set_out(&info->projection, format_text("%cUTM%d", pcidsk::utm_south(h) ? 'S' : 'N',
                                                       std::atoi(d.georef_text.c_str() + 3)));
            else
                set_out(&info->projection, "LOCAL");
        }
        info->registration_eastings = x0;
        info->registration_northings = y0;
        break;
    case pcidsk::kGeographic:
    case pcidsk::kMetres:
        if (from_file) {
            const char *datum = d.georef == pcidsk::kGeographic ? pcidsk::datum_name(h) : nullptr;
            set_out(&info->datum, datum ? datum : "WGS84");
            set_out(&info->projection, "GEODETIC");
        }
        info->registration_eastings = x0;
        info->registration_northings = y0;
        if (d.georef == pcidsk::kMetres)
            pcidsk_metres_to_degrees(&info->registration_eastings, &info->registration_northings,
                                     &info->cell_size_x, &info->cell_size_y);
        break;
    case pcidsk::kNone:
        break;
    default:
        warning(format_text("unknown projection number %d; projection information ignored\n",
                            d.georef));
        break;
    }
    if (info->toc_only) {
        print_contents(info, d, cx, cy, info->input_name);
        return 0;
    }
    if (d.pct_segment >= 0) {
        unsigned char table[768];
        pcidsk::read_pseudo_colour(h, d.pct_segment, table);
        bool private_folder = false;
        const std::string path = lut_path(info->output_header_name, &private_folder);
        if (info->verbose || private_folder)
            ix_verbose_text("Creating lookup table file \"%s\".\n", path.c_str());
        if (!write_lut(path, table)) {
            std::fprintf(ksm_ReturnStdErr(), "unable to write %s\n", path.c_str());
            return 1;
        }
    }
    if (kept.size() != list.size()) {
        // The skipped bands are no longer selected.
        safe_free(info->band_list);
        info->band_count = static_cast<int32_t>(kept.size());
        info->band_list = static_cast<int32_t *>(malloc_or_die(kept.size() * sizeof(int32_t)));
        for (size_t k = 0; k < kept.size(); ++k)
            info->band_list[k] = kept[k] + 1;
    }
    if (import_setup(info) != 0)
        return 1;
    if (d.georef != pcidsk::kNone && d.georef != pcidsk::kOther) {
        info->registration_eastings += (info->output_first_cell - 1) * info->cell_size_x;
        info->registration_northings -= (info->output_first_line - 1) * info->cell_size_y;
    }
    Outputs outputs;
    if (import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return 1;
    outputs.name(progname, info->output_header_name, info->output_data_name);
    const int32_t first_line = info->output_first_line - 1;
    const int first_cell = info->output_first_cell - 1;
    const int count = info->output_cells;
    std::vector<int32_t> scratch(static_cast<size_t>(count));
    bool ok = true;
    for (int32_t k = 0; ok && k < info->output_lines; ++k) {
        ix_update_gauge(static_cast<int>(int64_t{k} * 100 / info->output_lines));
        const int line = first_line + k;
        for (int32_t j = 0; ok && j < info->output_bands; ++j) {
            const int32_t band = info->band_list ? info->band_list[j] - 1 : j;
            const int channel = band + 1;
            unsigned char *to = info->band_pointers[j];
            switch (d.output_type) {
            case pcidsk::kByte:
                ok = pcidsk::read_line_byte(h, line, first_cell, count, channel, to);
                break;
            case pcidsk::kInt16:
            case pcidsk::kUInt16: {
                ok = pcidsk::read_line_int(h, line, first_cell, count, channel, scratch.data());
                const bool shift = d.output_type == pcidsk::kUInt16 &&
                                   d.band_types[static_cast<size_t>(band)] == pcidsk::kInt16;
                for (int c = 0; ok && c < count; ++c) {
                    uint16_t v = static_cast<uint16_t>(scratch[static_cast<size_t>(c)]);
                    if (shift)
                        v = static_cast<uint16_t>(v + 32768u);
                    std::memcpy(to + 2 * c, &v, 2);
                }
                break;
            }
            default:
                ok = pcidsk::read_line_real(h, line, first_cell, count, channel,
                                            reinterpret_cast<float *>(to));
                break;
            }
            if (!ok)
                std::fprintf(ksm_ReturnStdErr(), "%s: Error reading line # %d\n", progname, line);
        }
        if (ok) {
            if (int rc =
                    ep_raster(&info->raster, reinterpret_cast<void **>(info->band_pointers), 1);
                rc != 0) {
                std::fprintf(ksm_ReturnStdErr(), "internal error: ep_raster return code = %d\n",
                             rc);
                ok = false;
            }
        }
    }
    if (ok)
        ix_update_gauge(100);
    return finish_classic_import(info, ok, outputs);
}

} // namespace

void pcidsk_metres_to_degrees(double *x, double *y, double *cell_x, double *cell_y) {
    // The table is indexed by the absolute latitude; the sign is kept. A latitude that is not a
    // number (from a damaged file) takes the last row rather than an undefined one.
    auto metres_at = [](double latitude) {
        const double a = std::fabs(latitude) < 90.0 ? std::fabs(latitude) : 90.0;
        const int k = std::min(static_cast<int>(a / 5), 18);
        return kMetresPerDegree[k] +
               (kMetresPerDegree[k + 1] - kMetresPerDegree[k]) * (a - 5.0 * k) / 5.0;
    };
    double phi = *y / 111000.0;
    double m = 0;
    for (int i = 0; i < 3; ++i) {
        m = metres_at(phi);
        phi = *y / m;
    }
    *y = *y / m;
    const double n = std::cos(*y * std::numbers::pi / 180.0) * m;
    *x = *x / n;
    *cell_y = *cell_y / m;
    *cell_x = *cell_x / n;
}

int imp_pcidsk_main(int argc, char **argv) {
    return run_classic_program(run_pcidsk, argc, argv);
}

} // namespace kestrum::imp
