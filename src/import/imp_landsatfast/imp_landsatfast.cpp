// imp_landsatfast: the header records decoded into the import record's sizes, datum, projection
// and registration, then each requested band's lines copied in blocks of the blocking factor.

#include "imp_landsatfast.h"

#include "classic_run.h"
#include "fast_header.h"
#include "import_common.h"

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
#include "kestrum/util/angles.h"
#include "kestrum/util/dates.h"
#include "kestrum/util/install_dirs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

// The old string is freed before the new one is copied, so value must not point into the string
// that *field holds now.
void set_owned(char **field, const char *value) {
    safe_free(*field);
    *field = strsave(value);
}

// kEnd is given only when tape input stops before the first byte of a band. The same stop on disk,
// or one later in a band, is kError.
enum class LineRead { kOk, kEnd, kError };

// State of one import, filled by read_header and then used by the band loop of run_fast. At most
// one input is held in `in` at a time, and the destructor closes whatever is still open.
struct Run {
    import_info *info = nullptr;
    const char *program = "";
    ksm_generic_file *in = nullptr;
    // fixed is set once the header records come short and is not cleared afterwards, so the band
    // data is then read through PrefixedRecords too.
    bool disk = false, upper = false, fixed = false;
    std::string directory, header_path;
    fast::Header h;
    std::unique_ptr<fast::PrefixedRecords> prefixed;
    // Sized in run_fast, after the header is known. next_line fills it and hands out pointers into
    // it.
    std::vector<unsigned char> block;
    // Starts at start_line - 1 rather than 0, so counter % blocking is also the place of the line
    // within its block.
    int counter = 0;         // line counter of the current band
    bool first_line = false; // the band's first line reads a block
    int64_t date = 0;

    ~Run() { close(); }
    // Can be called repeatedly, because `in` is null after the first call. The prefixed reader
    // goes too, since it may still hold bytes buffered from the closed input.
    void close() {
        if (in)
            ksm_generic_close(in);
        in = nullptr;
        prefixed.reset();
    }
    bool verbose() const { return info->verbose > 0; }

    // One record read: the count, 0 at a file mark, negative on error.
    int read_record(unsigned char *buffer, int size) {
        if (fixed) {
            // Made at the first read and kept between calls, because it buffers whole blocks and
            // the next record may already be in memory. The lambda captures this and reads through
            // whatever `in` is at that moment.
            if (!prefixed)
                prefixed = std::make_unique<fast::PrefixedRecords>([this](unsigned char *b, int n) {
                    int count = 0;
                    return ksm_generic_read(in, b, n, &count) == 0 ? count : -1;
                });
            return prefixed->next(buffer, size);
        }
        int count = 0;
        return ksm_generic_read(in, buffer, size, &count) == 0 ? count : -1;
    }

    // `in` is overwritten here, so an earlier input has to be closed first; run_fast does that
    // between band files.
    bool open_input(const std::string &path, const char *what) {
        if (ksm_generic_open(&in, path.c_str()) != 0) {
            ix_error_text("Cannot open %s, %s\n", what, KSS_error_text());
            in = nullptr;
            return false;
        }
        // Bytes buffered from an earlier input must not be served as the start of this one.
        prefixed.reset();
        return true;
    }

    // The header records (three of revision C, else one): all of them read again from the
    // file's start with fixed-record reads when one comes short.
    bool read_records(unsigned char *records) {
        // The first pass uses plain reads and the second fixed-record reads. When fixed is already
        // set on entry there is only one pass.
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool whole = true;
            // Starts at one and rises to three once the first record proves to be revision C, as
            // that is not known before the record is read.
            int count = 1;
            for (int k = 0; whole && k < count; ++k) {
                // Only a read of exactly 1536 bytes counts; a shorter read, a file mark and an
                // error all lead to the retry.
                whole = read_record(records + k * fast::kRecordBytes, fast::kRecordBytes) ==
                        fast::kRecordBytes;
                if (whole && k == 0 && fast::revision_of(records) == 'C')
                    count = 3;
            }
            if (whole)
                return true;
            if (fixed)
                break;
            fixed = true;
            ix_verbose_text("%s: Tape read: Header record is short; trying fixed record reads\n",
                            program);
            // The failed pass has consumed part of the input, so the second must begin again at
            // the file's start to find the first length prefix.
            if (ksm_generic_seek_to_BOF(in) != 0) {
                ix_verbose_text("%s\n", KSS_error_text());
                return false;
            }
            prefixed.reset();
        }
        ix_error_text("%s: Tape read: Record too short to be a Header File\n", program);
        return false;
    }

    // Reads the header of the product or volume: the input, the records, their fields.
    bool read_header() {
        if (info->files_to_skip > 0 && do_file_skip(info) != 0)
            return false;
        int mode = KSM_FILEMODE_UNKNOWN;
        if (ksm_generic_filemode(info->input_name, &mode) != 0) {
            ix_error_text("%s: %s\n", program, KSS_error_text());
            return false;
        }
        std::string path = info->input_name;
        // For a disk product this also fills directory, from which the header path and later the
        // band file names are built.
        disk = disk_folder(path, mode, &directory);
        if (disk) {
            upper = false;
            path = directory + "/header.dat";
            // The lower-case name is tried first. Whichever case is settled on here is used for
            // the band files as well, so a directory is expected to hold names of one case. If
            // neither header exists, open_input reports the upper-case path.
            if (::access(path.c_str(), R_OK) != 0) {
                upper = true;
                path = directory + "/HEADER.DAT";
            }
        }
        header_path = path;
        if (!open_input(path, "Header File"))
            return false;
        // Room for three records whatever the revision, filled with blanks, so the two that
        // revisions A and B do not fill read as spaces.
        std::vector<unsigned char> records(3 * fast::kRecordBytes, ' ');
        if (!read_records(records.data()))
            return false;
        const char revision = fast::revision_of(records.data());
        if (revision == 'C') {
            if (verbose())
                ix_verbose_text("%s: The input file specified is a Revision C EOSAT FF Tape\n",
                                program);
        } else if (revision == 0) {
            ix_error_text("%s: The input file specified is not a Revision A,B, or C EOSAT FF "
                          "dataset\n",
                          program);
            return false;
        }
        h = fast::Header{};
        fast::decode(records.data(), &h);
        // The block size is held to 2^30 bytes so that the byte counts in next_line fit an int.
        // With 8 lines of 6000 cells a block is 48000 bytes. A blocking factor below 1 is counted
        // as 1 here, as it is only corrected afterwards.
        if (h.cells < 1 || h.lines < 1 || h.bands.empty() || !cells_fit(h.lines, h.cells) ||
            int64_t{h.cells} * std::max(h.blocking, 1) > (int64_t{1} << 30)) {
            ix_error_text("%s: The header gives no usable image size\n", program);
            return false;
        }
        // next_line takes the line counter modulo this value, so it must never be zero.
        if (h.blocking < 1)
            h.blocking = 1;
        const std::string text = fast::date_text(h);
        char message[160];
        // A date of 0 stands for unknown and is printed that way in the table of contents. Empty
        // text is not passed to is_valid_date.
        date = !text.empty() && is_valid_date(text.c_str(), message) ? rdate(text.c_str()) : 0;
        choose_sensor();
        choose_space();
        info->input_bytes_per_cell = 1;
        info->output_cell_type = CellType_Unsigned8BitInteger;
        info->input_lines = h.lines;
        info->input_cells = h.cells;
        info->input_bands = static_cast<int32_t>(h.bands.size());
        info->cell_size_x = info->cell_size_y = h.pixel_size;
        info->rotation = h.angle;
        info->rotation_given = 1;
        return true;
    }

    // Picks a sensor file only when neither a sensor nor a band list was given and the band count
    // matches the satellite: 4 bands for L4, 7 for L5. Satellite L5 with 7 bands looks for
    // Landsat_5.kss; if that cannot be read, the sensor name stays unset.
    void choose_sensor() {
        if (h.revision == 'C' || (info->sensor_name && *info->sensor_name) || info->band_list)
            return;
        const size_t n = h.bands.size();
        if (!((h.satellite[0] == 'L' && h.satellite[1] == '4' && n == 4) ||
              (h.satellite[0] == 'L' && h.satellite[1] == '5' && n == 7)))
            return;
        char dir[KSM_INSTALL_PATH_SIZE + 1] = "";
        if (KSM_get_sensortype_dir(dir) != 0)
            return;
        // Static because info->sensor_name points at its characters after this method has
        // returned.
        static std::string sensor;
        sensor = std::string(dir) + "/Landsat_" + h.satellite[1] + ".kss";
        if (::access(sensor.c_str(), R_OK) == 0)
            info->sensor_name = sensor.c_str();
    }

    // Fills the datum and projection from the header. Names given by the user win, except that RAW
    // counts as not given. Projections other than UTM and SPCS leave everything as it was.
    void choose_space() {
        const bool switches = info->datum_or_projection_given != 0;
        if (h.projection == "UTM") {
            // The header gives the centre of the upper-left pixel; the registration is its
            // top-left corner.
            info->registration_eastings = h.easting - h.pixel_size / 2;
            // With a pixel size of 30, a centre at 500000, 4000000 gives the corner 499985,
            // 4000015. Northing grows upward, so its half pixel is added.
            info->registration_northings = h.northing + h.pixel_size / 2;
            // Datum and projection are judged separately, so a given datum can stand beside a
            // projection taken from the header.
            if (!switches || strcasecmp(info->datum, "RAW") == 0) {
                const char *datum = fast::datum_of_ellipsoid(h.ellipsoid);
                if (!datum)
                    ix_verbose_text("Could not determine DATUM - defaulting to WGS84\n");
                set_owned(&info->datum, datum ? datum : "WGS84");
            }
            if (!switches || strcasecmp(info->projection, "RAW") == 0) {
                char name[32];
                // Any hemisphere but S counts as north: zone 17 with a blank hemisphere gives
                // NUTM17.
                std::snprintf(name, sizeof name, "%cUTM%d", h.hemisphere == 'S' ? 'S' : 'N',
                              h.zone);
                set_owned(&info->projection, name);
            }
        } else if (h.revision != 'C' && h.projection == "SPCS" &&
                   (!switches || strcasecmp(info->datum, "RAW") == 0 ||
                    strcasecmp(info->projection, "RAW") == 0)) {
            char projection[64] = "", datum[64] = "";
            // The datum and projection are replaced together, even when only one of them was RAW,
            // because the zone determines them as a pair. A zone that has no code leaves both
            // unchanged.
            if (state_plane2gdt_code(h.zone, projection, datum)) {
                set_owned(&info->datum, datum);
                set_owned(&info->projection, projection);
            }
        }
    }

    // After import_create_ds: the output header's coordinate space.
    void set_coordinates() {
        // Needs info->output_header, so the dataset must already have been created.
        DatasetHeader *out = info->output_header;
        CoordSpace &cs = out->coordspace;
        // When the user gave both names, the space is marked LL and registered at the header's
        // longitude and latitude in radians: -90 degrees becomes about -1.5708.
        if (strcasecmp(info->datum, "RAW") != 0 && strcasecmp(info->projection, "RAW") != 0 &&
            info->datum_or_projection_given) {
            set_owned(&cs.datum, info->datum);
            set_owned(&cs.projection, info->projection);
            cs.coordinate_type = CoordSys_LL;
            out->rasterinfo.RegistrationCoord.x = h.longitude * std::numbers::pi / 180;
            out->rasterinfo.RegistrationCoord.y = h.latitude * std::numbers::pi / 180;
        } else {
            // Names already in the output header are kept here; only one that is missing, or was
            // asked for as RAW, gets the default.
            if (!cs.datum || !*cs.datum || strcasecmp(info->datum, "RAW") == 0) {
                ix_verbose_text("Could not determine DATUM - defaulting to WGS84\n");
                set_owned(&cs.datum, "WGS84");
            }
            if (!cs.projection || !*cs.projection || strcasecmp(info->projection, "RAW") == 0) {
                ix_verbose_text("Could not determine projection - defaulting to LOCAL\n");
                set_owned(&cs.projection, "LOCAL");
            }
        }
        cs.rotation = h.angle * std::numbers::pi / 180;
    }

    // The next line of the current band, its cells from the first requested one.
    LineRead next_line(unsigned char **line) {
        const int cells = h.cells;
        if (first_line || counter % h.blocking == 0) {
            const int64_t want = int64_t{h.blocking} * cells;
            int64_t got = 0;
            int empties = 0;
            // One read may return less than a whole block, so reads are added up until it is full.
            // The size passed is only what is still missing, which keeps each read inside the
            // buffer.
            while (got < want) {
                const int n = read_record(block.data() + got, static_cast<int>(want - got));
                if (n < 0) {
                    ix_error_text("%s: %s\n", program, KSS_error_text());
                    return LineRead::kError;
                }
                if (n == 0) {
                    // A file mark before a band's first line is passed over once; a second in a
                    // row is the end of the recorded volume.
                    if (!disk && first_line && got == 0 && ++empties < 2)
                        continue;
                    // Only a tape that stops before the first byte of a band ends the volume; a
                    // partly filled block is an error.
                    return first_line && got == 0 && !disk ? LineRead::kEnd : LineRead::kError;
                }
                got += n;
            }
            // Cleared only once the block is complete, after which this call can no longer return
            // kEnd for the band.
            first_line = false;
        }
        *line =
            block.data() + int64_t{counter % h.blocking} * cells + (info->output_first_cell - 1);
        ++counter;
        return LineRead::kOk;
    }

    void table_of_contents() {
        using kestrum::text::format_text;
        char date_buffer[64], latitude[64], longitude[64];
        // The magnitude is formatted alone, because the sign is shown by the words South and West
        // further down.
        d_to_dmsstr_spec(latitude, sizeof latitude, std::fabs(h.latitude), 4);
        d_to_dmsstr_spec(longitude, sizeof longitude, std::fabs(h.longitude), 4);
        const int bands = static_cast<int>(h.bands.size());
        say_contents(
            {"----Import EOSAT Fast Format: file Table of Contents-----\n",
             format_text("File name   : %s\n", header_path.c_str()),
             "File format : EOSAT Fast Format BSQ Version B or C format\n",
             format_text("# of lines in image     : %d\n", h.lines),
             format_text("# of cells              : %d\n", h.cells),
             format_text("# of bands in image     : %d\n", bands),
             format_text("# of bands on this tape : %d\n", bands),
             format_text("# of bytes/cell         : %d\n", 1),
             format_text("Acquisition date    : %s\n", date ? wdate(date, date_buffer) : "Unknown"),
             format_text("Cell width (meters) : %lf\n", h.pixel_size),
             format_text("USGS Ellipsoid name : %s\n", h.ellipsoid.c_str()),
             format_text("USGS Projection     : %s\n", h.projection.c_str()),
             format_text("USGS Map Zone Number: %d\n", h.zone),
             format_text("Image rotation (deg): %lf\n", h.angle),
             format_text("Top Left latitude   : %s %s\n", latitude,
                         h.latitude < 0 ? "South" : "North"),
             format_text("Top Left longitude  : %s %s\n", longitude,
                         h.longitude < 0 ? "West" : "East"),
             format_text("Tape blocking factor: %d\n", h.blocking),
             format_text("Tape record length  : %d\n", h.record_length),
             "-----------------------------------------------\n"});
    }
};

// Copies the requested bands in the order the header lists them, going on to further volumes while
// some are still missing. Tape bands are read strictly in sequence, so lines that are not wanted
// are still read and dropped.
int run_fast(import_info *info, int argc, char **argv) {
    Run run;
    Outputs outputs;
    // A status of zero or more is final and is returned as it is; a negative one means the import
    // goes on.
    if (const int status = open_header_import(info, argc, argv, run, &outputs); status >= 0)
        return status;
    // At least one record long: a blocking of 1 with 6000 cells and a record length of 8000 gives
    // 8000 bytes.
    const int64_t block =
        std::max<int64_t>(int64_t{run.h.blocking} * run.h.cells, std::max(run.h.record_length, 1));
    run.block.assign(size_t(block), 0);
    run.set_coordinates();
    // On disk each band has its own file, so the header file is finished with. On tape the bands
    // follow on the same input, which must stay open.
    if (run.disk)
        run.close();

    const int32_t first = info->output_first_line, last = info->output_last_line;
    const int32_t requested = info->output_bands;
    // met counts the finished output bands and is also the index of the next one; processed counts
    // every band passed, wanted or not; written counts the lines of finished bands for the gauge.
    int32_t met = 0, processed = 0;
    int64_t written = 0;
    bool ok = true;
    for (bool volume = true; ok && volume;) {
        bool ended = false; // the volume ended before its last band
        for (size_t slot = 0; ok && slot < run.h.bands.size() && met < requested; ++slot) {
            const int band = run.h.bands[slot];
            const bool wanted = band_requested(info, band);
            if (run.disk) {
                char name[32];
                std::snprintf(name, sizeof name, run.upper ? "BAND%d.DAT" : "band%d.dat", band);
                if (!run.open_input(run.directory + "/" + name, "Band File")) {
                    ok = false;
                    break;
                }
            }
            run.counter = run.h.start_line - 1;
            run.first_line = true;
            if (first > 1 && run.verbose())
                ix_verbose_text("Skipping %d lines at start of import file\n", first - 1);
            unsigned char *line = nullptr;
            for (int32_t k = 1; ok && k < first; ++k) {
                const LineRead r = run.next_line(&line);
                // Only the first line skipped can meet the end of a volume; a stop after that is
                // an error.
                if (r == LineRead::kEnd && k == 1) {
                    ended = true;
                    break;
                }
                if (r != LineRead::kOk) {
                    ix_error_text("%s: Unexpected EOF while skipping to first line to read.\n",
                                  argv[0]);
                    ok = false;
                }
            }
            if (ended || !ok)
                break;
            for (int32_t l = first; ok && l <= last; ++l) {
                if (run.verbose())
                    ix_verbose_text("\rReading line :%d\n", l);
                const LineRead r = run.next_line(&line);
                // When lines were skipped, the band's first line has already been read above, so
                // the end of a volume is accepted here only if first is 1.
                if (r == LineRead::kEnd && l == first && first == 1) {
                    ended = true;
                    break;
                }
                if (r != LineRead::kOk) {
                    ix_error_text("\n%s: Unexpected EOF while reading line %d of input.\n", argv[0],
                                  l);
                    ok = false;
                    break;
                }
                // The line has been read already, which is what moves the input past a band nobody
                // asked for.
                if (!wanted)
                    continue;
                if (ep_raster_1band_1line(&info->raster, line, met, l - first) != 0) {
                    ix_error_text("\n%s: Unable to write line %d to output (error=%s)\n", argv[0],
                                  l, KSS_error_text());
                    ok = false;
                    break;
                }
                ix_update_gauge(static_cast<int>((written + l - first) * 100 /
                                                 (int64_t{info->output_lines} * requested)));
            }
            if (ended || !ok)
                break;
            if (wanted) {
                ++met;
                written += last - first + 1;
            }
            if (run.disk) {
                run.close();
            } else if (last < run.h.lines) {
                if (run.verbose())
                    ix_verbose_text("Skipping %d lines at end of import file\n",
                                    run.h.lines - last);
                // The rest of the band is read and dropped so that the next band's first read
                // starts at its own data.
                for (int32_t l = last; ok && l < run.h.lines; ++l)
                    if (run.next_line(&line) != LineRead::kOk) {
                        ix_error_text("%s: Unexpected EOF while skipping to end of file.\n",
                                      argv[0]);
                        ok = false;
                    }
            }
            ++processed;
        }
        // A disk product has no further volumes. On tape the search stops after 7 bands over all
        // volumes or once every requested band is written.
        if (!ok || run.disk || processed >= 7 || met >= requested)
            break;
        // The next volume.
        (void)ended;
        volume = next_volume(info, run);
    }
    return finish_header_import(info, run, ok, outputs);
}

} // namespace

int imp_landsatfast_main(int argc, char **argv) {
    return run_classic_program(run_fast, argc, argv);
}

} // namespace kestrum::imp
