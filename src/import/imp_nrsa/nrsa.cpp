// imp_nrsa: an NRSA tape (or a disk copy of one) read record by record through the generic I/O
// layer into an unsigned 8-bit dataset, the image records of each line written as its bands.

#include "nrsa.h"

#include "import_common.h"
#include "ix_run.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kestrum::imp {

namespace {

constexpr uint32_t kSwitches = 0x27FF;

// The copy ends the text at the field's edge, so sscanf cannot run on into the digits of the next
// field. There is no bounds check: offset + width must lie within the record the caller has read.
std::string field(const unsigned char *record, int offset, int width) {
    return std::string(reinterpret_cast<const char *>(record) + offset, static_cast<size_t>(width));
}

} // namespace

// Conversion stops at the first character that cannot belong to an integer, so a field of "  12.5"
// gives 12. A blank field gives 0, which callers cannot tell from a written 0.
int nrsa_int(const unsigned char *record, int offset, int width) {
    int value = 0;
    return std::sscanf(field(record, offset, width).c_str(), "%d", &value) == 1 ? value : 0;
}

double nrsa_real(const unsigned char *record, int offset, int width) {
    double value = 0;
    return std::sscanf(field(record, offset, width).c_str(), "%lf", &value) == 1 ? value : 0;
}

std::string nrsa_word(const unsigned char *record, int offset, int width) {
    // 63 characters and the terminator fill the array exactly; the widest field read through here
    // is 16.
    char word[64] = {};
    return std::sscanf(field(record, offset, width).c_str(), "%63s", word) == 1 ? word : "";
}

// Sets the two values that steer the rest of the volume directory. Text other than BIL or BSQ at
// bytes 66 to 68 leaves the organisation unknown, and go stops on that.
void nrsa_volume_descriptor(const unsigned char *record, NrsaVolume *volume) {
    const std::string organisation = field(record, 66, 3);
    volume->organisation = KSS_strcasecmp(organisation.c_str(), "BIL") == 0 ? NrsaOrganisation::bil
                           : KSS_strcasecmp(organisation.c_str(), "BSQ") == 0
                               ? NrsaOrganisation::bsq
                               : NrsaOrganisation::unknown;
    volume->pointer_records = nrsa_int(record, 160, 4);
}

// The length is stored unchecked. go passes it to read, whose range test ends the import when the
// field was blank and came out as 0.
void nrsa_file_pointer(const unsigned char *record, NrsaVolume *volume) {
    volume->image_descriptor = nrsa_int(record, 108, 8);
}

void nrsa_leader_descriptor(const unsigned char *record, NrsaScene *scene) {
    // The fields are 12 bytes apart and 6 wide: counts[0] is at 192, counts[1] at 204 and
    // counts[5] at 252.
    for (int i = 0; i < 6; ++i)
        scene->counts[i] = nrsa_int(record, 192 + 12 * i, 6);
    // The last two counts do not follow the loop's stride, which would reach 264 and 276 next, so
    // they are read by their own offsets.
    scene->counts[6] = nrsa_int(record, 288, 6);
    scene->counts[7] = nrsa_int(record, 300, 6);
}

// Fills the sizes as they stand in the text. A blank lines, cells or bands field becomes 0 here
// and is refused later in go, before a buffer is sized from it.
void nrsa_scene_header(const unsigned char *record, NrsaScene *scene) {
    scene->top_left_latitude = nrsa_real(record, 148, 16);
    scene->top_left_longitude = nrsa_real(record, 164, 16);
    scene->registration_line = nrsa_int(record, 180, 8);
    scene->registration_cell = nrsa_int(record, 188, 8);
    scene->rotation = nrsa_real(record, 420, 16);
    scene->bands = nrsa_int(record, 1113, 6);
    scene->cells = nrsa_int(record, 1280, 16);
    scene->lines = nrsa_int(record, 1296, 16);
    scene->cell_x = nrsa_real(record, 1312, 8);
    scene->cell_y = nrsa_real(record, 1320, 8);
}

void nrsa_map_projection(const unsigned char *record, NrsaScene *scene) {
    scene->projection = nrsa_word(record, 20, 6);
    scene->ellipsoid = nrsa_word(record, 26, 16);
    scene->semi_major = nrsa_real(record, 42, 16);
    scene->eccentricity = nrsa_real(record, 58, 16);
}

// These three numbers fix where each band's cells lie in a line. They mean nothing to copy until
// nrsa_image_fits has accepted them against the scene.
void nrsa_image_descriptor(const unsigned char *record, NrsaImage *image) {
    image->record_length = nrsa_int(record, 186, 6);
    image->records_per_line = nrsa_int(record, 274, 2);
    image->prefix = nrsa_int(record, 276, 4);
}

std::string nrsa_image_fits(const NrsaImage &image, const NrsaScene &scene) {
    using kestrum::text::format_text;
    // The upper limit is the size of the record buffer and the limit that Nrsa::read enforces.
    if (image.record_length < 1 || image.record_length > kNrsaBuffer)
        return format_text("Image record length %d is outside 1 to %d", image.record_length,
                           kNrsaBuffer);
    // copy takes record b of a line as band b, so the two counts have to agree exactly.
    if (image.records_per_line != scene.bands)
        return format_text("Image lines of %d records do not hold %d bands", image.records_per_line,
                           scene.bands);
    // The sum is made in 64 bits because both terms come from header text and could overflow an
    // int. With records of 3600 bytes and a prefix of 12, up to 3588 cells fit.
    if (image.prefix < 0 || int64_t{image.prefix} + scene.cells > image.record_length)
        return format_text("Image records of %d bytes do not hold %d cells after %d bytes",
                           image.record_length, scene.cells, image.prefix);
    return {};
}

namespace {

enum class Record { ok, failed };

// State of one import, shared by go and copy. The destructor calls ec_raster however go returns,
// so early returns need no close of their own.
struct Nrsa {
    explicit Nrsa(IxRun &r) : run(r) {}
    IxRun &run;
    GenericInput input;
    RasterHandle out{};
    Outputs outputs;
    std::vector<int32_t> sources; // the image record of each output band, from 0
    // Holds the latest record only: each read without a destination overwrites it, so a record
    // must be decoded before the next read or skip.
    std::vector<unsigned char> buffer = std::vector<unsigned char>(kNrsaBuffer);
    ~Nrsa() { ec_raster(&out); }

    // One record of the given length; a file mark before it is passed over once.
    bool read(int length, unsigned char *into = nullptr) {
        // A caller's own destination must have room for length bytes; copy uses this to place
        // records side by side in its line buffer.
        unsigned char *to = into ? into : buffer.data();
        if (length < 1 || length > kNrsaBuffer) {
            ix_error_text("Record length %d is outside 1 to %d\nExiting...\n", length, kNrsaBuffer);
            return false;
        }
        int got = 0;
        // A successful read of 0 bytes counts as the file mark. The second attempt is not
        // repeated, so two marks in a row leave got at 0 and fail the length test below.
        if (ksm_generic_read(input.get(), to, length, &got) != 0 ||
            (got == 0 && ksm_generic_read(input.get(), to, length, &got) != 0)) {
            ix_error_text("Unable to read record from tape\nExiting...\n");
            return false;
        }
        if (got != length) {
            ix_error_text("Couldn't not read full record from tape\nExiting...");
            return false;
        }
        return true;
    }
    // Passes over records by reading them, which checks the length of each one and overwrites
    // buffer. A count of zero or less reads nothing and succeeds.
    bool skip(int64_t count, int length) {
        for (int64_t i = 0; i < count; ++i)
            if (!read(length))
                return false;
        return true;
    }
    int go(int argc, char **argv);
    void contents(const NrsaVolume &v, const NrsaScene &s) const;
    bool copy(const NrsaImage &image);
};

void Nrsa::contents(const NrsaVolume &v, const NrsaScene &s) const {
    ix_verbose_text("Table of Contents\n\n");
    ix_verbose_text("num_lines = %d\n", s.lines);
    ix_verbose_text("num_cells = %d\n", s.cells);
    ix_verbose_text("num_bands = %d\n", s.bands);
    ix_verbose_text("file_org = %s", v.organisation == NrsaOrganisation::bil   ? "BIL\n"
                                     : v.organisation == NrsaOrganisation::bsq ? "BSQ\n"
                                                                               : "Unknown\n");
    ix_verbose_text("top_left_latitude   = %lf\n", s.top_left_latitude);
    ix_verbose_text("top_left_longitude  = %lf\n", s.top_left_longitude);
    ix_verbose_text("top_left_reg_line   = %d\n", s.registration_line);
    ix_verbose_text("top_left_reg_cell   = %d\n", s.registration_cell);
    ix_verbose_text("NRSA projection\t= %s\n", s.projection.c_str());
    ix_verbose_text("datum\t= %s\n", s.ellipsoid.c_str());
    ix_verbose_text("   semi major axis\t = %lf\n", s.semi_major);
    ix_verbose_text("   eccentricity\t = %lf\n", s.eccentricity);
    ix_verbose_text("rotation            = %lf\n", s.rotation);
    ix_verbose_text("cell_size_x         = %lf\n", s.cell_x);
    ix_verbose_text("cell_size_y         = %lf\n", s.cell_y);
}

// Walks the tape strictly forwards: volume directory, leader, image descriptor, then the image
// through copy. Every record must be read or skipped in its place, since the next read takes
// whatever follows and there is no way back.
int Nrsa::go(int argc, char **argv) {
    DatasetHeader *h = run.header;
    ImportControl *c = run.control;
    h->DataType = DataType_Raster;
    // A negative status means carry on. Zero or more ends the run with that status, and only a
    // non-zero one prints the error.
    if (int status = run.parse(argc, argv); status >= 0) {
        if (status != 0)
            ix_error_text("Error parsing filter arguments\nExiting\n");
        return status;
    }
    if (ix_selected_debug())
        ix_verbose_text("Input file is: %s\n", c->file_name);
    if (input.open(c->file_name) != 0) {
        ix_error_text("Unable to open input file: %s\n", c->file_name);
        return 1;
    }
    NrsaVolume volume;
    if (!read(kNrsaVolumeRecord))
        return 1;
    // The precision bounds the print to the 294 bytes from offset 66 to the end of the record, as
    // the buffer is not a terminated string.
    std::fprintf(ksm_ReturnStdErr(), "RECORD BUF: %.*s", kNrsaVolumeRecord - 66,
                 reinterpret_cast<const char *>(buffer.data()) + 66);
    nrsa_volume_descriptor(buffer.data(), &volume);
    if (volume.organisation == NrsaOrganisation::unknown) {
        ix_error_text("Unknown file organisation (should be BIL or BSQ)\nExiting...");
        return 1;
    }
    if (ix_selected_verbose())
        ix_verbose_text("Image data file is ");
    // Both records land in the same buffer, so only the second is decoded below as the file
    // pointer.
    if (!read(kNrsaVolumeRecord) || !read(kNrsaVolumeRecord))
        return 1;
    nrsa_file_pointer(buffer.data(), &volume);
    // With pointer_records at 3 this skips 2 records; at 2 or less it still skips 1. The leader
    // must come next, because the following read asks for its longer record length.
    if (!skip(std::max(0, volume.pointer_records - 2) + 1, kNrsaVolumeRecord))
        return 1;
    NrsaScene scene;
    if (!read(kNrsaLeaderRecord))
        return 1;
    nrsa_leader_descriptor(buffer.data(), &scene);
    if (!read(kNrsaLeaderRecord))
        return 1;
    nrsa_scene_header(buffer.data(), &scene);
    // The projection record lies behind as many records as the first two counts together. The sum
    // is widened so that two large counts cannot overflow.
    if (!skip(int64_t{scene.counts[0]} + scene.counts[1], kNrsaLeaderRecord) ||
        !read(kNrsaLeaderRecord))
        return 1;
    nrsa_map_projection(buffer.data(), &scene);

    using kestrum::text::set_out;
    h->DataSetType = DataSetType_KSStorage;
    set_out(&h->coordspace.datum, "WGS84");
    set_out(&h->coordspace.projection, "LOCAL");
    h->coordspace.coordinate_type = CoordSys_EN;
    RasterInfo &r = h->rasterinfo;
    r.CellType = CellType_Unsigned8BitInteger;
    r.CellSize = 1;
    r.cellinfo.Xdimension = scene.cell_x;
    r.cellinfo.Ydimension = scene.cell_y;
    c->input_lines = scene.lines;
    c->input_cells = scene.cells;
    c->input_bands = scene.bands;
    // Stops on sizes that were blank or too large before settle works on them and before copy
    // allocates its line.
    if (scene.lines < 1 || scene.cells < 1 || scene.bands < 1 ||
        !cells_fit(scene.lines, scene.cells, scene.bands)) {
        ix_error_text("Image of %d lines, %d cells and %d bands cannot be imported\nExiting...\n",
                      scene.lines, scene.cells, scene.bands);
        return 1;
    }
    if (!run.settle())
        return 1;
    // The listed bands in the list's order (the framework keeps them in the file's).
    for (int32_t j = 0; j < r.NrOfBands; ++j)
        sources.push_back(j);
    if (c->band_list && *c->band_list) {
        // The list counts bands from 1 and sources from 0: bands 3 and 1 in that order give
        // sources 2 and 0, so the first output band comes from the third record of each line.
        sources = bands_in_list_order(c->band_list, scene.bands);
        for (int32_t &b : sources)
            --b;
        // The loop below and copy index sources up to NrOfBands, so a list of another length
        // cannot go on.
        if (static_cast<int32_t>(sources.size()) != r.NrOfBands) {
            ix_error_text("%s: -b: Band list %s cannot be imported\n", run.program, c->band_list);
            return 1;
        }
    }
    // Bands are named by their number on the tape, not in the output: source 2 becomes "Band 3".
    // The loop does nothing when bandids is null.
    for (int32_t j = 0; j < r.NrOfBands && r.bandids; ++j)
        set_out(&r.bandids[j].Value,
                kestrum::text::format_text("Band %d", sources[static_cast<size_t>(j)] + 1));
    // Ties the lower left corner to the local origin 0, 0. The registration line, cell and
    // coordinates read from the scene header go only to the table of contents.
    r.RegistrationCellX = 0;
    r.RegistrationCellY = r.NrOfLines;
    r.RegistrationCoord.x = r.RegistrationCoord.y = 0;

    // Counts what is left of the leader. With counts[2], [6] and [7] at 1 and [4] and [5] at 0,
    // that is 5 records. An error here would put the next read on a record of another length.
    const int64_t rest = int64_t{scene.counts[2]} + scene.counts[4] + scene.counts[5] + 2 +
                         scene.counts[6] + scene.counts[7];
    if (!skip(rest, kNrsaLeaderRecord))
        return 1;
    // Listing ends here, after the whole leader has been read but before the BSQ test, so a BSQ
    // volume can still be listed.
    if (ix_selected_toc()) {
        contents(volume, scene);
        return 0;
    }
    NrsaImage image;
    if (!read(volume.image_descriptor))
        return 1;
    nrsa_image_descriptor(buffer.data(), &image);
    if (volume.organisation == NrsaOrganisation::bsq) {
        ix_error_text("BSQ organisation is not supported\n");
        return 1;
    }
    // Has to come before copy, which computes its buffer size and band pointers from these values
    // without checking them again.
    if (const std::string why = nrsa_image_fits(image, scene); !why.empty()) {
        ix_error_text("%s\nExiting...\n", why.c_str());
        return 1;
    }
    const std::string &header_name = kestrum::import::ix_output_name().header;
    if (ix_selected_debug()) {
        ix_verbose_text("Debug: Output kss file name is %s\n", header_name.c_str());
        ix_verbose_text("Opening Kestrum output data file...\n");
    }
    // Opened only once the layout is accepted, so a refused tape returns before any output exists.
    // Each failure from here on calls outputs.remove.
    if (!run.open_output(&out, header_name, &outputs, "Unable to open output files\nExiting...\n"))
        return 1;
    if (!copy(image)) {
        outputs.remove();
        return 1;
    }
    if (put_dshdr_import(h, header_name.c_str()) != 0) {
        ix_error_text("Can't write output dataset header\nExiting\n");
        outputs.remove();
        return 1;
    }
    // Closed here as well as in the destructor, because only here can a failed close still remove
    // the outputs and change the status.
    if (ec_raster(&out) != 0) {
        ix_error_text("Unable to close output file\n");
        outputs.remove();
        return 1;
    }
    return 0;
}

// Reads all records of an image line into one buffer and hands ep_raster a pointer to each wanted
// band within it. The pointers are set once and stay valid because the buffer is refilled in place
// and never resized.
bool Nrsa::copy(const NrsaImage &image) {
    const ImportControl *c = run.control;
    const RasterInfo &r = run.header->rasterinfo;
    const int records = image.records_per_line;
    std::vector<unsigned char> line(static_cast<size_t>(records) * image.record_length);
    std::vector<void *> bands(static_cast<size_t>(r.NrOfBands));
    for (int32_t j = 0; j < r.NrOfBands; ++j) {
        const int32_t from = sources[static_cast<size_t>(j)];
        // Keeps the pointer below inside the line buffer.
        if (from < 0 || from >= records)
            return false;
        // With records of 3600 bytes, a prefix of 12 and a first cell of 100, source 2 starts at 2
        // * 3600 + 12 + 100 = 7312.
        bands[static_cast<size_t>(j)] =
            line.data() + int64_t{from} * image.record_length + image.prefix + c->first_cell;
    }
    ix_update_gauge(0);
    if (!skip(int64_t{c->first_line} * records, image.record_length))
        return false;
    const int32_t count = c->last_line - c->first_line + 1;
    for (int32_t i = c->first_line; i <= c->last_line; ++i) {
        // Records of unselected bands are read too, since the input is taken in sequence and the
        // next line starts only after them.
        for (int k = 0; k < records; ++k)
            if (!read(image.record_length, line.data() + int64_t{k} * image.record_length))
                return false;
        if (ep_raster(&out, bands.data(), 1) != 0) {
            ix_error_text("Could not write (%d bytes) to output file\nExiting...",
                          r.NrOfCellsPerLine * r.NrOfBands);
            return false;
        }
        // The product is widened to 64 bits before the division; after the third of 10 lines the
        // gauge shows 30.
        ix_update_gauge(static_cast<int>(int64_t{i - c->first_line + 1} * 100 / count));
    }
    ix_update_gauge(100);
    return true;
}

} // namespace

int imp_nrsa_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_nrsa", kSwitches, [](IxRun &run, int ac, char **av) {
        // The Nrsa object lives inside the callback, so its destructor has run before
        // run_ix_program gets the status back.
        Nrsa nrsa(run);
        return nrsa.go(ac, av);
    });
}

} // namespace kestrum::imp
