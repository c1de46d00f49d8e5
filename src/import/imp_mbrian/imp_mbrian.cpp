// imp_mbrian: a microBRIAN image. Installed as imp_mbrian it writes only a ".kss" header beside
// the input that describes the input in place (after its 512-byte header); under any other name
// (imp_mbrian_copy) it copies the requested lines, cells and bands into a new data file. Each
// header declares the byte order its cells are in: the input's own in place, the machine's in a
// copy (16-bit cells of the other order are swapped while copying).

#include "mbrian_header.h"

#include "import_common.h"
#include "ix_run.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

constexpr uint32_t kHeaderOnlySwitches = IX_GUI | IX_VERBOSE | IX_DEBUG | IX_TOC | IX_SENSOR |
                                         IX_DATUM | IX_PROJECTION | IX_ROTATION | IX_USAGE_AND_EXIT;
constexpr uint32_t kCopySwitches =
    kHeaderOnlySwitches | IX_LINE_RANGE | IX_CELL_RANGE | IX_BAND_RANGE;

// The installed imp_mbrian describes in place; its second name copies.
bool header_only_name(const char *argv0) {
    const std::string name = argv0 ? argv0 : "";
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const bool named = base.find("imp_mbrian") != std::string::npos ||
                       base.find("IMP_MBRIAN") != std::string::npos;
    return named && base.find("_copy") == std::string::npos &&
           base.find("_COPY") == std::string::npos;
}

void print_contents(const DatasetHeader *h, const char *input, int lines, int cells, int bands,
                    int bytes) {
    ix_verbose_text("\n------Import microBRIAN Raster Format Table of Contents ------\n");
    ix_verbose_text("File format\t\t\t: %s\n", "microBRIAN");
    ix_verbose_text("BIL file\t\t\t: %s\n", input);
    if (h->Description)
        ix_verbose_text("Description\t\t\t: %s\n", h->Description);
    print_contents_sizes(h, lines, cells, bands, bytes);
}

// The requested window copied; false after the message.
bool copy(FILE *in, const ImportControl *c, const DatasetHeader *h, const MbrianHeader &mb,
          int bytes, RasterHandle *out, const char *program) {
    const int64_t line_bytes = int64_t{bytes} * mb.bands * mb.cells;
    const int32_t out_cells = h->rasterinfo.NrOfCellsPerLine;
    const int32_t out_bands = h->rasterinfo.NrOfBands;
    const int32_t lines = c->last_line - c->first_line + 1;
    std::vector<unsigned char> line(static_cast<size_t>(line_bytes));
    std::vector<unsigned char> bands(static_cast<size_t>(int64_t{out_cells} * bytes * out_bands));
    std::vector<void *> pointers(static_cast<size_t>(out_bands));
    for (int32_t j = 0; j < out_bands; ++j)
        pointers[static_cast<size_t>(j)] = bands.data() + int64_t{j} * out_cells * bytes;
    const bool all = out_bands == mb.bands || !c->band_indexes;
    if (std::fseek(in, kMbrianHeaderBytes + int64_t{c->first_line} * line_bytes, SEEK_SET) != 0)
        return false;
    const bool verbose = ix_selected_verbose() && !ix_selected_gui();
    for (int32_t l = c->first_line; l <= c->last_line; ++l) {
        if (std::fread(line.data(), 1, line.size(), in) != line.size()) {
            ix_error_text("%s\n%s: Error reading line # %d\n", "", program, l);
            return false;
        }
        for (int32_t j = 0; j < out_bands; ++j) {
            const int32_t band = all ? j : c->band_indexes[j];
            const unsigned char *from =
                line.data() + (int64_t{band} * mb.cells + c->first_cell) * bytes;
            auto *to = static_cast<unsigned char *>(pointers[static_cast<size_t>(j)]);
            std::memcpy(to, from, static_cast<size_t>(int64_t{out_cells} * bytes));
            if (mb.swapped && bytes == 2)
                swap_bytes(to, static_cast<size_t>(out_cells), 2);
        }
        if (ep_raster(out, pointers.data(), 1) != 0) {
            ix_error_text("%s: Error Writing scanline # %d\n", program, l);
            return false;
        }
        if (ix_selected_gui())
            ix_update_gauge(static_cast<int>(int64_t{l - c->first_line + 1} * 100 / lines));
        else if (verbose)
            ix_verbose_text("line #%d\r", l + 1);
    }
    return true;
}

int run_mbrian(IxRun &run, int argc, char **argv) {
    const bool header_only = header_only_name(argc > 0 ? argv[0] : nullptr);
    DatasetHeader *h = run.header;
    ImportControl *c = run.control;
    h->DataType = DataType_Raster;
    if (int status = run.parse(argc, argv); status >= 0)
        return status;
    const bool debug = ix_selected_debug() != 0;
    const bool toc = ix_selected_toc() != 0;
    if (debug)
        ix_verbose_text("Debug: Input file name is %s\n", c->file_name);
    FILE *in = std::fopen(c->file_name, "rbe");
    struct Closer {
        FILE *f;
        ~Closer() {
            if (f)
                std::fclose(f);
        }
    } closer{in};
    if (!in) {
        ix_error_text("%s: Error: Could not open input file [%s]\n", run.program, c->file_name);
        ix_error_text("%s: ERROR: Unable to open files\n", run.program);
        return 1;
    }
    std::string header_name;
    if (header_only) {
        header_name = std::string(c->file_name) + ".kss";
        kestrum::text::set_out(&h->DataFile, c->file_name);
    } else if (!toc) {
        header_name = kestrum::import::ix_output_name().header;
    }
    if (debug && !toc) {
        ix_verbose_text("Debug: Output BIL file name is %s\n", h->DataFile);
        ix_verbose_text("Debug: Output kss file name is %s\n", header_name.c_str());
        ix_verbose_text("Debug: BIL data file name is %s\n", h->DataFile);
    }
    if (!run.read_sensor())
        return 1;
    unsigned char head[kMbrianHeaderBytes];
    if (std::fread(head, 1, sizeof head, in) != sizeof head) {
        ix_error_text("%s\n%s: Error reading header\n", "", run.program);
        return 1;
    }
    const MbrianHeader mb = parse_mbrian_header(head);
    if (!mb.version_ok)
        ix_error_text("%s: WARNING: Version number incorrect\n", run.program);
    if (debug) {
        ix_verbose_text("Version %.2s\n", mb.version);
        ix_verbose_text("No. cells %d\tNo. lines %d\tNo. bands %d\n", mb.cells, mb.lines, mb.bands);
        ix_verbose_text("Cell size %d\torigin %d\n", mb.bits, mb.origin);
        ix_verbose_text("Null value %d\n", mb.null_value);
        ix_verbose_text("Sensor %d\n", mb.sensor);
        if (mb.rectified)
            ix_verbose_text("Has been rectified\n");
        if (mb.whole_image)
            ix_verbose_text("Have whole image\n");
    }
    const int bytes = mb.bits / 8;
    if ((bytes != 1 && bytes != 2) || mb.bits % 8 != 0) {
        ix_error_text("%s: ERROR: Size of data %d bytes is not supported\n", run.program, bytes);
        return 1;
    }
    c->input_lines = mb.lines;
    c->input_cells = mb.cells;
    c->input_bands = mb.bands;
    RasterInfo &r = h->rasterinfo;
    r.CellType = bytes == 1 ? CellType_Unsigned8BitInteger : CellType_Unsigned16BitInteger;
    r.CellSize = bytes;
    if (mb.has_null) {
        r.NullCellValue = mb.null_value;
        r.null_value_set = 1;
    }
    if (!ix_selected_sensor()) {
        bool known = true;
        const char *sensor = mbrian_sensor_name(mb.sensor, &known);
        if (!known)
            ix_error_text("%s: WARNING: Sensor type (%d) not known\n", run.program, mb.sensor);
        if (sensor) {
            kestrum::text::set_out(&h->SensorName, sensor);
            if (!run.read_sensor())
                ix_error_text("%s: WARNING: Could not obtain sensor details\n", run.program);
        }
    }
    if (toc) {
        print_contents(h, c->file_name, mb.lines, mb.cells, mb.bands, bytes);
        return 0;
    }
    const int64_t size = regular_file_size(c->file_name);
    if (!cells_fit(mb.lines, mb.cells, mb.bands) ||
        (size >= 0 &&
         size < kMbrianHeaderBytes + int64_t{bytes} * mb.bands * mb.cells * mb.lines)) {
        ix_error_text("%s\n%s: Error reading line # %d\n", "", run.program,
                      mb.lines > 0 ? mb.lines - 1 : 0);
        return 1;
    }
    if (!run.settle())
        return 1;
    CoordSpace &cs = h->coordspace;
    if (cs.projection && std::strncmp(cs.projection, "RAW", 3) != 0 &&
        (cs.coordinate_type == CoordSys_None || cs.coordinate_type == CoordSys_RAW))
        cs.coordinate_type = CoordSys_EN;
    const bool machine_msb = byteorder() == 1;
    if (header_only) {
        // The cells in place, in the file's order.
        const bool file_msb = mb.swapped != machine_msb;
        h->ByteOrder = file_msb ? ByteOrder_MSBFirst : ByteOrder_LSBFirst;
        h->HeaderOffset = kMbrianHeaderBytes;
        if (!run.write_header(header_name))
            return 1;
        run.say_success(false);
        return 0;
    }
    h->ByteOrder = machine_msb ? ByteOrder_MSBFirst : ByteOrder_LSBFirst;
    RasterHandle out{};
    struct OutCloser {
        RasterHandle *h;
        ~OutCloser() { ec_raster(h); }
    } out_closer{&out};
    Outputs outputs;
    if (!run.open_output(&out, header_name, &outputs))
        return 1;
    if (ix_selected_verbose()) {
        ix_verbose_text("Input data format is %s\n", "microBRIAN");
        ix_verbose_text("Allocating line buffers\n");
        ix_verbose_text("Allocation of line buffers complete\n\nWriting file...\n");
    }
    bool ok = copy(in, c, h, mb, bytes, &out, run.program);
    if (!ok)
        ix_error_text("%s: WARNING: Bad import; %s file may be suspect\n", run.program, ".kss");
    if (ec_raster(&out) != 0)
        ok = false;
    if (!run.write_header(header_name))
        return 1;
    if (!ok)
        return 1;
    run.say_success();
    return 0;
}

} // namespace

int imp_mbrian_main(int argc, char **argv) {
    const bool header_only = header_only_name(argc > 0 ? argv[0] : nullptr);
    return run_ix_program(argc, argv, "imp_mbrian",
                          header_only ? kHeaderOnlySwitches : kCopySwitches, run_mbrian);
}

} // namespace kestrum::imp
