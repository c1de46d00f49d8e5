// imp_nlaps: the header's keys into the import record's sizes, datum, projection and
// registration and the output header's comments and band ids, then the lines of each requested
// band copied from its data file, or from the one file of band-interleaved data.

#include "imp_nlaps.h"

#include "classic_run.h"
#include "import_common.h"
#include "nlaps_header.h"

#include "kestrum/engine/raster.h"
#include "kestrum/geo/foreign_projections.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/byte_order.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

using kestrum::text::format_text;

void set_owned(char **field, const char *value) {
    safe_free(*field);
    *field = strsave(value);
}

enum class LineRead { kOk, kEnd, kError };

struct Run {
    import_info *info = nullptr;
    const char *program = "";
    ksm_generic_file *in = nullptr;
    bool disk = false;
    std::string header_path;
    nlaps::Header h;
    int unknown = 0; // unknown keys over the whole run
    int lines = 0;
    std::vector<unsigned char> record;
    bool first_line = false; // a band's first line: a file mark before it is passed over

    ~Run() { close(); }
    void close() {
        if (in)
            ksm_generic_close(in);
        in = nullptr;
    }

    bool open_input(const std::string &path, const char *what) {
        if (ksm_generic_open(&in, path.c_str()) != 0) {
            ix_error_text("Cannot open %s, %s\n", what, KSS_error_text());
            in = nullptr;
            return false;
        }
        return true;
    }

    bool read_header() {
        h = nlaps::Header{};
        if (info->files_to_skip > 0 && do_file_skip(info) != 0)
            return false;
        int mode = KSM_FILEMODE_UNKNOWN;
        if (ksm_generic_filemode(info->input_name, &mode) != 0) {
            ix_error_text("%s: %s\n", program, KSS_error_text());
            return false;
        }
        std::string path = info->input_name;
        if (mode == KSM_FILEMODE_DIRECTORY) {
            ix_error_text("%s: You must specify a NLAPS header file or tape device name\n",
                          program);
            return false;
        }
        if (mode == KSM_FILEMODE_REGULAR) {
            disk = true;
            char *replaced = KSM_replace_ext(path.c_str(), ".hd");
            if (replaced) {
                path = replaced;
                safe_free(replaced);
            }
            if (::access(path.c_str(), R_OK) != 0) {
                ix_error_text("%s: Could not open NLAPS header file:\n%s\n", program, path.c_str());
                return false;
            }
        }
        header_path = path;
        if (!open_input(path, "Header File")) {
            ix_error_text("%s: Could not open NLAPS header file:\n%s\n", program, path.c_str());
            return false;
        }
        std::string text(nlaps::kHeaderBytes, '\0');
        int count = 0;
        if (ksm_generic_read(in, text.data(), static_cast<int>(text.size()), &count) != 0)
            count = 0;
        text.resize(size_t(std::max(count, 0)));
        const nlaps::Result r =
            nlaps::parse(text, &h, info->verbose > 0, &unknown,
                         [](const std::string &m) { ix_verbose_text("%s", m.c_str()); });
        if (r == nlaps::Result::kNotNlaps) {
            ix_verbose_text("This does not seem to be a NLAPS header file\n");
            ix_verbose_text(
                "Make sure you have specified the right file, and that the tape is rewound\n");
        }
        if (r != nlaps::Result::kOk)
            return false;
        if (h.bits != 8 && h.bits != 16) {
            ix_error_text("%s: %d bits per pixel are not supported; only 8-bit and 16-bit data "
                          "are\n",
                          program, h.bits);
            return false;
        }
        lines = h.bil && h.bands > 0 ? h.lines_per_file / h.bands : h.lines_per_file;
        if (h.cells < 1 || lines < 1 || h.bands < 1 || !cells_fit(lines, h.cells, h.bands)) {
            ix_error_text("%s: The header gives no usable image size\n", program);
            return false;
        }
        choose_sensor();
        choose_space();
        info->output_cell_type =
            h.bits == 16 ? CellType_Unsigned16BitInteger : CellType_Unsigned8BitInteger;
        info->input_bytes_per_cell = h.bits / 8;
        // The header names no byte order: 16-bit cells are copied as the file holds them, most
        // significant byte first, and the output header says so.
        if (h.bits == 16)
            set_byteorder(byteorder(), ByteOrder_MSBFirst);
        info->input_lines = lines;
        info->input_cells = h.cells;
        info->input_bands = h.bands;
        info->cell_size_x = h.pixel_x;
        info->cell_size_y = h.pixel_y;
        info->rotation = h.orientation;
        info->rotation_given = 1;
        info->registration_eastings = h.upper_left.easting;
        info->registration_northings = h.upper_left.northing;
        if (disk)
            close();
        return true;
    }

    void choose_sensor() {
        if (h.bands != 7 || (info->sensor_name && *info->sensor_name) || info->band_list)
            return;
        char dir[KSM_INSTALL_PATH_SIZE + 1] = "";
        if (KSM_get_sensortype_dir(dir) != 0)
            return;
        static std::string sensor;
        sensor = std::string(dir) + "/Landsat_5.kss";
        if (::access(sensor.c_str(), R_OK) == 0)
            info->sensor_name = sensor.c_str();
    }

    void choose_space() {
        const bool switches = info->datum_or_projection_given != 0;
        if (!switches || strcasecmp(info->datum, "RAW") == 0) {
            if (h.datum.empty())
                ix_verbose_text("Could not determine DATUM - defaulting to WGS84\n");
            set_owned(&info->datum, h.datum.empty() ? "WGS84" : h.datum.c_str());
        }
        if (!switches || strcasecmp(info->projection, "RAW") == 0) {
            if (h.projection_number == 1) {
                const std::string name =
                    format_text("%cUTM%d", h.zone > 0 ? 'N' : 'S', h.zone > 0 ? h.zone : -h.zone);
                set_owned(&info->projection, name.c_str());
            } else if (h.projection_number == 2) {
                char projection[64] = "", datum[64] = "";
                if (state_plane2gdt_code(h.zone, projection, datum)) {
                    set_owned(&info->projection, projection);
                    set_owned(&info->datum, datum);
                }
            } else {
                set_owned(&info->projection, "");
            }
        }
    }

    // After import_create_ds: comments, band ids, registration and coordinate space.
    void set_output_header() {
        DatasetHeader *out = info->output_header;
        std::string c = "Imported from NLAPS format\n";
        auto text = [&](const char *key, const std::string &v) { c += key + v + "\n"; };
        auto real = [&](const char *key, double v) { c += format_text("%s%lf\n", key, v); };
        real("NDF_REVISION=", h.revision);
        text("PRODUCT_NUMBER=", h.product_number);
        text("SATELLITE=", h.satellite);
        text("SATELLITE_INSTRUMENT=", h.instrument);
        text("ACQUISITION_DATE/TIME=", h.acquisition);
        text("PROCESSING_DATE/TIME=", h.processing_date);
        text("PROCESSING_LEVEL=", h.processing_level);
        text("PROCESSING_SOFTWARE=", h.processing_software);
        text("RESAMPLING=", h.resampling);
        text("WRS Path/Row=", h.wrs);
        real("SUN_AZIMUTH=", h.sun_azimuth);
        real("SUN_ELEVATION=", h.sun_elevation);
        text("PRODUCT_SIZE=", h.product_size);
        text("USGS_PROJECTION_PARAMETERS=", h.parameters);
        real("EARTH_ELLIPSOID_SEMI-MAJOR_AXIS=", h.semi_major);
        real("EARTH_ELLIPSOID_SEMI-MINOR_AXIS=", h.semi_minor);
        real("X Ellipsoid Offset=", h.origin_offset[0]);
        real("Y Ellipsoid Offset=", h.origin_offset[1]);
        real("Z Ellipsoid Offset=", h.origin_offset[2]);
        real("X ELLIPSOID ROTATION OFFSET=", h.rotation_offset[0]);
        real("Y ELLIPSOID ROTATION OFFSET=", h.rotation_offset[1]);
        real("Z ELLIPSOID ROTATION OFFSET=", h.rotation_offset[2]);
        set_owned(&out->Comments, c.c_str());

        RasterInfo &r = out->rasterinfo;
        int32_t next = 0;
        for (int b = 0; b < h.bands && size_t(b) < h.band.size(); ++b) {
            if (!band_requested(info, b + 1) || next >= r.NrOfBands || !r.bandids)
                continue;
            BandId &id = r.bandids[next++];
            const nlaps::Band &band = h.band[size_t(b)];
            if (band.given) {
                set_owned(&id.Value, band.value.c_str());
                id.Width = band.width;
            }
            if (!band.comment.empty())
                set_owned(&id.Comment, band.comment.c_str());
        }
        // UPPER_LEFT_CORNER is the centre of the upper-left pixel.
        r.RegistrationCellX = 1.5 - info->output_first_cell;
        r.RegistrationCellY = 1.5 - info->output_first_line;
        CoordSpace &cs = out->coordspace;
        if (strcasecmp(info->datum, "RAW") != 0 && strcasecmp(info->projection, "RAW") != 0 &&
            info->datum_or_projection_given) {
            set_owned(&cs.datum, info->datum);
            set_owned(&cs.projection, info->projection);
            cs.coordinate_type = CoordSys_LL;
            r.RegistrationCoord.x = h.upper_left.longitude * std::numbers::pi / 180;
            r.RegistrationCoord.y = h.upper_left.latitude * std::numbers::pi / 180;
        } else {
            if (!cs.datum || !*cs.datum || strcasecmp(info->datum, "RAW") == 0) {
                ix_verbose_text("Could not determine DATUM - defaulting to WGS84\n");
                set_owned(&cs.datum, "WGS84");
            }
            if (!cs.projection || !*cs.projection || strcasecmp(info->projection, "RAW") == 0) {
                ix_verbose_text("Could not determine projection - defaulting to LOCAL\n");
                set_owned(&cs.projection, "LOCAL");
            }
        }
        cs.rotation = h.orientation * std::numbers::pi / 180;
    }

    // The next line record into the record buffer.
    LineRead next_line() {
        int64_t got = 0, empties = 0;
        const int64_t want = record_bytes();
        while (got < want) {
            int n = 0;
            if (ksm_generic_read(in, record.data() + got, static_cast<int>(want - got), &n) != 0) {
                ix_error_text("%s: %s\n", program, KSS_error_text());
                return LineRead::kError;
            }
            if (n == 0) {
                if (!disk && first_line && got == 0 && ++empties < 2)
                    continue;
                return !disk && first_line && got == 0 ? LineRead::kEnd : LineRead::kError;
            }
            got += n;
        }
        first_line = false;
        return LineRead::kOk;
    }

    std::string band_path(int band) const {
        char *replaced = KSM_replace_ext(header_path.c_str(), format_text(".i%d", band).c_str());
        std::string path = replaced ? replaced : header_path + format_text(".i%d", band);
        safe_free(replaced);
        return path;
    }

    // A line record: PIXELS_PER_LINE cells of BITS_PER_PIXEL / 8 bytes.
    int64_t record_bytes() const { return int64_t{h.cells} * (h.bits / 8); }

    const unsigned char *line() const {
        return record.data() + int64_t{info->output_first_cell - 1} * (h.bits / 8);
    }

    void table_of_contents() {
        say_contents({"----Import NLAPS format: file Table of Contents-----\n",
                      format_text("File name   : %s\n", header_path.c_str()),
                      format_text("File format : NLAPS %s format\n", h.bil ? "BIL" : "BSQ"),
                      format_text("# of lines in image     : %d\n", lines),
                      format_text("# of cells              : %d\n", h.cells),
                      format_text("# of bands in image     : %d\n", h.bands),
                      format_text("# of bytes/cell         : %d\n", h.bits / 8),
                      format_text("Acquisition date    : %s\n", h.acquisition.c_str()),
                      format_text("Cell size (meters) : %lf, %lf\n", h.pixel_x, h.pixel_y),
                      format_text("Datum name : %s\n", h.datum.c_str()),
                      format_text("USGS Projection     : %s\n", h.map_projection.c_str()),
                      format_text("USGS Map Zone Number: %d\n", h.zone),
                      format_text("Image rotation (deg): %lf\n", h.orientation),
                      format_text("Top Left eastings   : %lf \n", h.upper_left.easting),
                      format_text("Top Left northings  : %lf \n", h.upper_left.northing),
                      format_text("Tape blocking factor: %d\n", h.blocking),
                      format_text("Tape record length  : %d\n", h.record_size),
                      "-----------------------------------------------\n"});
    }
};

int run_nlaps(import_info *info, int argc, char **argv) {
    Run run;
    Outputs outputs;
    if (const int status = open_header_import(info, argc, argv, run, &outputs); status >= 0)
        return status;
    run.record.assign(size_t(run.record_bytes()), 0);
    run.set_output_header();

    const int32_t first = info->output_first_line, last = info->output_last_line;
    const int32_t requested = info->output_bands;
    const bool verbose = info->verbose > 0;
    int32_t met = 0;
    int64_t written = 0;
    bool ok = true;
    auto fail = [&](const std::string &message) {
        ix_error_text("%s", message.c_str());
        ok = false;
    };
    for (bool volume = true; ok && volume;) {
        const int slots = run.h.bil ? 1 : run.h.bands;
        bool ended = false;
        for (int slot = 0; ok && slot < slots && met < requested; ++slot) {
            const int band = slot + 1;
            const bool wanted = run.h.bil || band_requested(info, band);
            if (wanted)
                ++met;
            // On disk each band has its file; a tape goes on from the header's file.
            if (run.disk && !run.open_input(run.band_path(band), "Band File")) {
                ok = false;
                break;
            }
            run.first_line = true;
            const int per_line = run.h.bil ? run.h.bands : 1;
            if (first > 1 && verbose)
                ix_verbose_text("\nSkipping %d lines at start of import file\n",
                                (first - 1) * per_line);
            for (int64_t k = 0; ok && k < int64_t{first - 1} * per_line; ++k) {
                const LineRead r = run.next_line();
                if (r == LineRead::kEnd && k == 0) {
                    ended = true;
                    break;
                }
                if (r != LineRead::kOk)
                    fail(format_text("%s: Unexpected EOF while skipping to first line to read.\n",
                                     argv[0]));
            }
            for (int32_t l = first; ok && !ended && l <= last; ++l) {
                if (verbose)
                    ix_verbose_text("\rReading line :%d\n", l);
                if (run.h.bil)
                    ix_update_gauge(static_cast<int>(int64_t{l} * 100 / last));
                int32_t out_band = 0;
                for (int j = 0; ok && j < per_line; ++j) {
                    const LineRead r = run.next_line();
                    if (r == LineRead::kEnd && l == first && j == 0 && first == 1) {
                        ended = true;
                        break;
                    }
                    if (r != LineRead::kOk) {
                        fail(format_text("\n%s: Unexpected EOF while reading line %d of input.\n",
                                         argv[0], l));
                        break;
                    }
                    const int number = run.h.bil ? j + 1 : band;
                    if (!band_requested(info, number))
                        continue;
                    const int32_t index = run.h.bil ? out_band++ : met - 1;
                    if (ep_raster_1band_1line(&info->raster, run.line(), index, l - first) != 0)
                        fail(format_text("\n%s: Unable to write line %d to output (error=%s)\n",
                                         argv[0], l, KSS_error_text()));
                }
                if (ok && !run.h.bil && wanted)
                    ix_update_gauge(static_cast<int>((written + l - first) * 100 /
                                                     (int64_t{requested} * info->output_lines)));
            }
            if (ended || !ok)
                break;
            if (wanted)
                written += last - first + 1;
            if (!run.disk && last < run.lines) {
                if (verbose)
                    ix_verbose_text("Skipping %d lines at end of import file\n",
                                    (run.lines - last) * per_line);
                for (int64_t k = 0; ok && k < int64_t{run.lines - last} * per_line; ++k)
                    if (run.next_line() != LineRead::kOk)
                        fail(format_text("%s: Unexpected EOF while skipping to end of file.\n",
                                         argv[0]));
            }
            if (run.disk)
                run.close();
        }
        if (!ok || run.disk || run.h.bil || met >= requested)
            break;
        volume = next_volume(info, run);
    }
    return finish_header_import(info, run, ok, outputs);
}

} // namespace

int imp_nlaps_main(int argc, char **argv) {
    return run_classic_program(run_nlaps, argc, argv);
}

} // namespace kestrum::imp
