// imp_geospot: a GIS-GEOSPOT raster product (".bil" data with its ".hdr", ".rep" and ".rsc"
// description files) into a native dataset. The description files are read in the order source
// information, raster header, report; the lines, cells and bands asked for are copied in the
// input's byte order.

#include "imp_geospot.h"

#include "geospot_keywords.h"
#include "geospot_reader.h"
#include "import_common.h"
#include "ix_run.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

using geospot::Product;
using geospot::Reader;

constexpr uint32_t kSwitches = 0x27FF;
const char kFormat[] = "GEOSPOT BIL";

// The four paths share one stem, so whichever file of the product the user names leads to the same
// set.
struct Companions {
    std::string bil, rep, hdr, rsc;
};

// The companions of an input named by any file of the product; false after the message.
bool companion_names(const char *program, const std::string &input, Companions *c) {
    // A dot inside a directory name is no extension: "dir.v2/scene" is refused because its last
    // dot comes before its last slash.
    const size_t slash = input.rfind('/');
    const size_t dot = input.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        ix_error_text("%s: Error: Could not open input file %s.\nNo file extension specified.\n",
                      program, input.c_str());
        return false;
    }
    const std::string stem = input.substr(0, dot);
    const std::string ext = input.substr(dot);
    // The dot counts here, so 4 means three letters after it; the substr(4) below relies on that
    // length.
    if (ext.size() < 4) {
        ix_error_text("%s: Error: Could not open input file %s.\nFile extension %s not long "
                      "enough.\nMust be at least of length 3 - e.g. .bil\n ",
                      program, stem.c_str(), ext.c_str());
        return false;
    }
    // The case of the extension's first letter decides for all four names, and whatever follows
    // the third letter is kept. "a/scene.HDR;1" has the stem "a/scene" and the tail ";1", which
    // gives "a/scene.BIL;1", "a/scene.REP;1" and so on.
    const bool upper = std::isupper(static_cast<unsigned char>(ext[1]));
    auto with = [&](const char *three) {
        std::string e = three;
        if (upper)
            for (char &ch : e)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return stem + "." + e + ext.substr(4);
    };
    c->bil = with("bil");
    c->rep = with("rep");
    c->hdr = with("hdr");
    c->rsc = with("rsc");
    return true;
}

// Owns the input streams and the output raster for the length of run_geospot, so that its many
// early returns need no closing code. A copy would close the same handles twice; pass it by
// pointer.
struct Files {
    FILE *bil = nullptr, *rep = nullptr, *hdr = nullptr, *rsc = nullptr;
    RasterHandle out{};
    bool debug = false;
    ~Files() {
        if (debug)
            ix_verbose_text("Debug: closing files\n");
        for (FILE *f : {bil, rep, hdr, rsc})
            if (f)
                std::fclose(f);
        // This call is unconditional: it also comes for a handle that was never opened and, after
        // a good import, for one that run_geospot has closed already. Its result is dropped here.
        ec_raster(&out);
    }
};

// Works through the whole table instead of stopping at the first failure, so one run reports every
// missing file. Streams opened before a failure stay in f and are closed by its destructor.
bool open_files(const char *program, const Companions &names, Files *f, bool debug) {
    bool ok = true;
    // The table points into names and f, so a stream opened in the loop lands directly in its
    // member.
    struct Step {
        const char *ext;
        const std::string *path;
        FILE **file;
        bool needed;
    } steps[] = {{"bil", &names.bil, &f->bil, true},
                 {"rep", &names.rep, &f->rep, false},
                 {"hdr", &names.hdr, &f->hdr, true},
                 {"rsc", &names.rsc, &f->rsc, false}};
    for (const Step &s : steps) {
        if (debug)
            ix_verbose_text("Opening %s file %s\n", s.ext, s.path->c_str());
        // An absent optional file leaves its member null and ok unchanged; one that exists but
        // cannot be opened fails the import like a needed file.
        if (!fileexists(s.path->c_str())) {
            if (s.needed) {
                ix_error_text("%s: ERROR: File %s does not exist\n", program, s.path->c_str());
                ok = false;
            } else {
                ix_error_text("%s: WARNING: File %s does not exist\n", program, s.path->c_str());
            }
            continue;
        }
        *s.file = s.file == &f->bil ? std::fopen(s.path->c_str(), "rbe")
                                    : geospot::open_case_variants(*s.path);
        if (!*s.file) {
            ix_error_text("%s: Error: Could not open input file [%s]\n", program, s.path->c_str());
            ok = false;
        }
    }
    if (!ok)
        ix_error_text("ERROR: Could not open input file/s\n");
    return ok;
}

void print_contents(const DatasetHeader *h, const ImportControl *c, const Companions &names,
                    int bytes) {
    ix_output_text("\n------Import GIS-GEOSPOT Raster Format Table of Contents ------\n");
    ix_verbose_text("File format\t\t\t: %s\n", kFormat);
    ix_verbose_text("HDR file\t\t\t: %s\n", names.hdr.c_str());
    ix_verbose_text("BIL file\t\t\t: %s\n", names.bil.c_str());
    ix_verbose_text("REP file\t\t\t: %s\n", names.rep.c_str());
    ix_verbose_text("RSC file\t\t\t: %s\n", names.rsc.c_str());
    if (h->Description)
        ix_verbose_text("Location\t\t\t: %s\n", h->Description);
    print_contents_sizes(h, c->input_lines, c->input_cells, c->input_bands, bytes);
    ix_show_text();
}

// Skips bytes of the input; false at its end.
bool skip(FILE *in, int64_t bytes) {
    // A count of zero or less succeeds without moving.
    return bytes <= 0 || std::fseek(in, bytes, SEEK_CUR) == 0;
}

// The requested lines, cells and bands, in the input's byte order; false after the message.
bool copy(const Product &p, const ImportControl *c, const DatasetHeader *h, FILE *in,
          RasterHandle *out, const char *program) {
    const bool verbose = ix_selected_verbose() != 0;
    const bool gui = ix_selected_gui() != 0;
    const bool debug = ix_selected_debug() != 0;
    const int bytes = p.bytes_per_cell;
    const int64_t band_bytes = int64_t{c->input_cells} * bytes;
    // One band row is its pre skip, its cells and its post skip.
    const int64_t band_row = p.pre_skip + band_bytes + p.post_skip;
    // With 100 cells of 2 bytes, a pre skip of 4 and a post skip of 6, a band row is 4 + 200 + 6 =
    // 210 bytes, and three bands make a line of 630. The line fill is not part of this.
    const int64_t line_bytes = int64_t{c->input_bands} * band_row;
    if (verbose) {
        ix_verbose_text("Input data format is %s\n", kFormat);
        ix_verbose_text("Allocating line buffers\n");
    }
    // Sizes that come from the files are tested before the buffer is allocated. A negative pre
    // skip would put the first band's pointer ahead of the buffer. This return gives no message of
    // its own; the caller reports the bad import.
    if (line_bytes <= 0 || band_row < band_bytes || p.pre_skip < 0 || line_bytes > INT32_MAX)
        return false;
    std::vector<unsigned char> line(static_cast<size_t>(line_bytes));
    if (verbose)
        ix_verbose_text("Allocation of line buffers complete\n\nWriting file...\n");
    const int32_t out_bands = h->rasterinfo.NrOfBands;
    const int32_t out_lines = c->last_line - c->first_line + 1;
    // Every line starts at its place in the file: the header, then whole lines with their fill.
    if (std::fseek(in, p.header_offset + int64_t{c->first_line} * (line_bytes + p.line_fill),
                   SEEK_SET) != 0)
        return false;
    for (int32_t l = c->first_line; l <= c->last_line; ++l) {
        // The whole line is read with every input band, even when few bands or cells are wanted;
        // the selection is made by pointers into it. The buffer is reused, so those pointers hold
        // for this line only.
        if (std::fread(line.data(), 1, line.size(), in) != line.size()) {
            ix_error_text("\n%s: Error reading line # %d\n", program, l);
            return false;
        }
        if (verbose && !gui)
            ix_verbose_text("line #%d\r", l + 1);
        std::vector<void *> bands(static_cast<size_t>(out_bands));
        for (int32_t j = 0; j < out_bands; ++j) {
            // band_indexes, counted from 0, is consulted only when the number of bands written
            // differs from the input's; with equal numbers the bands keep the input order. In the
            // example above, band 2 from cell 5 starts at 2 * 210 + 4 + 5 * 2 = 434.
            const int32_t band =
                out_bands == c->input_bands || !c->band_indexes ? j : c->band_indexes[j];
            bands[static_cast<size_t>(j)] =
                line.data() + band * band_row + p.pre_skip + int64_t{c->first_cell} * bytes;
        }
        if (ep_raster(out, bands.data(), 1) != 0) {
            ix_error_text("%s: Error Writing scanline # %d\n", program, l);
            ix_error_text("%s: %s\n", program, std::strerror(errno));
            return false;
        }
        for (int32_t j = 0; j < out_bands; ++j) {
            const int percent = static_cast<int>(int64_t{l + 1 - c->first_line} * 100 / out_lines);
            if (gui)
                ix_update_gauge(percent);
            if (debug) {
                ix_error_text("Lower line: %d Max Lines: %d ", c->first_line, out_lines);
                ix_error_text("Line: %d (%5.1f%%)", l, static_cast<double>(percent));
                ix_error_text("Value: %d\n", percent);
            }
        }
        if (l < c->last_line && !skip(in, p.line_fill))
            return false;
    }
    return true;
}

int run_geospot(IxRun &run, int argc, char **argv) {
    DatasetHeader *h = run.header;
    ImportControl *c = run.control;
    // A status of zero or more ends the program with that status; only a negative one means that
    // the import goes on.
    if (int status = run.parse(argc, argv); status >= 0)
        return status;
    const bool debug = ix_selected_debug() != 0;
    const bool toc = ix_selected_toc() != 0;
    Reader reader;
    if (reader.initialise() != 0) {
        ix_error_text("%s: ERROR: Unable to initialize keyword block\n", run.program);
        return 1;
    }
    // The handlers' view of the run: it points at the run's own header, control and sensor, so it
    // must not outlive run. The "given" flags are taken before any description file is read.
    Product p;
    p.control = c;
    p.header = h;
    p.sensor = &run.sensor;
    p.datum_given = ix_selected_datum() != 0;
    p.projection_given = ix_selected_projection() != 0;
    p.rotation_given = ix_selected_rotation() != 0;
    p.sensor_given = ix_selected_sensor() != 0;
    p.debug = debug;
    p.verbose = ix_selected_verbose() != 0;
    // Negative starts become 0 because copy multiplies both values into file and buffer offsets.
    if (c->first_line < 0)
        c->first_line = 0;
    if (c->first_cell < 0)
        c->first_cell = 0;

    std::string header_name;
    // A table of contents writes nothing, so no output name is worked out and output_stem stays as
    // constructed.
    if (!toc) {
        header_name = kestrum::import::ix_output_name().header;
        if (debug) {
            ix_verbose_text("Debug: Output BIL file name is %s\n", h->DataFile);
            ix_verbose_text("Debug: Output kss file name is %s\n", header_name.c_str());
        }
        const std::string data = h->DataFile;
        const size_t slash = data.rfind('/');
        // Drops the directory but keeps any extension: "out/area.x" gives "area.x".
        p.output_stem = slash == std::string::npos ? data : data.substr(slash + 1);
    }
    if (debug)
        ix_verbose_text("Debug: Input file name is %s\n", c->file_name);
    Companions names;
    Files files;
    files.debug = debug;
    if (!companion_names(run.program, c->file_name, &names) ||
        !open_files(run.program, names, &files, debug)) {
        ix_error_text("%s: ERROR: Unable to open files\n", run.program);
        return 1;
    }
    // From here on the control names the data file, whichever companion was given. This has to
    // follow companion_names, which reads the name as the user typed it.
    kestrum::text::set_out(&c->file_name, names.bil);
    if (ix_selected_sensor() && !run.read_sensor())
        return 1;
    // The handlers must be in place before the first read_file, since reading passes each checked
    // line to them and p is filled that way.
    geospot::install_handlers(reader, p);

    // Severity 0 is mere information; anything higher in this file or in the raster header ends
    // the import before an output exists.
    if (reader.read_file(files.rsc, names.rsc, geospot::kSourceInformation) > 0) {
        ix_error_text("%s: ERROR: During read of %s\n", run.program, names.rsc.c_str());
        return 1;
    }
    // Set ahead of the raster header file, so that anything a handler puts in these fields during
    // that read is not overwritten afterwards.
    h->DataType = DataType_Raster;
    h->ByteOrder = ByteOrder_MSBFirst;
    if (reader.read_file(files.hdr, names.hdr, geospot::kRasterHeader) > 0) {
        ix_error_text("%s: ERROR: During read of %s\n", run.program, names.hdr.c_str());
        return 1;
    }
    RasterInfo &r = h->rasterinfo;
    // The cell width is known only once the raster header has been read. Widths of 1, 2 and 4
    // bytes are taken as unsigned integers.
    switch (p.bytes_per_cell) {
    case 1:
        r.CellType = CellType_Unsigned8BitInteger;
        break;
    case 2:
        r.CellType = CellType_Unsigned16BitInteger;
        break;
    case 4:
        r.CellType = CellType_Unsigned32BitInteger;
        break;
    default:
        ix_error_text("%s: ERROR: Size of data %d bytes is not supported\n", run.program,
                      p.bytes_per_cell);
        r.CellType = 0;
        break;
    }
    // Unlike the two files before it, a report with problems only causes a warning, and the values
    // gathered so far stay in use.
    if (reader.read_file(files.rep, names.rep, geospot::kReport) > 0)
        ix_error_text("%s: WARNING: During read of %s\nImport continuing...\n", run.program,
                      names.rep.c_str());
    // Comes after all three reads, so it works on everything the files supplied, and before the
    // contents are printed.
    geospot::settle_projection(p);
    if (toc) {
        print_contents(h, c, names, p.bytes_per_cell);
        return 0;
    }
    if (!run.settle())
        return 1;
    // Tested before open_output, so a size that is refused creates no output.
    if (!cells_fit(c->input_lines, c->input_cells, c->input_bands))
        return 1;
    Outputs outputs;
    if (!run.open_output(&files.out, header_name, &outputs))
        return 1;
    if (!copy(p, c, h, files.bil, &files.out, run.program)) {
        // The header stays beside what was written, marked as suspect; the data file of an
        // unfinished copy is not kept.
        if (c->input_lines && c->input_cells && h->rasterinfo.NrOfBands) {
            ix_error_text("%s: Warning - Bad import; %s file may be suspect\n", run.program,
                          ".kss");
            put_dshdr_import(h, header_name.c_str());
        }
        return 1;
    }
    // Closed here and not left to the destructor, because a failure to finish the data must be
    // seen while the outputs can still be removed. The header is written only after the data
    // closed without error.
    if (ec_raster(&files.out) != 0) {
        outputs.remove();
        return 1;
    }
    if (!run.write_header(header_name)) {
        outputs.remove();
        return 1;
    }
    run.say_success(false);
    return 0;
}

} // namespace

int imp_geospot_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_geospot", kSwitches, run_geospot);
}

} // namespace kestrum::imp
