// imp_noaa: a NOAA-format image file into an unsigned 8-bit dataset interleaved by line, with its
// header written as text.

#include "noaa.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/util/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrum::imp {

namespace {

double real_field(const unsigned char *header, int from, int to) {
    const std::string text(reinterpret_cast<const char *>(header) + from,
                           static_cast<size_t>(to - from));
    double value = 0;
    return std::sscanf(text.c_str(), "%lf", &value) == 1 && std::isfinite(value) ? value : 0;
}

// A count: the field's number, truncated, within the range of counts.
int count_field(const unsigned char *header, int from, int to) {
    const double value = real_field(header, from, to);
    return value >= 1 && value <= INT32_MAX ? static_cast<int>(value) : 0;
}

} // namespace

NoaaHeader noaa_header(const unsigned char *header) {
    NoaaHeader h;
    const char *text = reinterpret_cast<const char *>(header);
    h.title.assign(text, strnlen(text, 64));
    h.cells = count_field(header, 80, 85);
    h.lines = count_field(header, 85, 90);
    h.bands = count_field(header, 90, 160);
    h.cell_x = real_field(header, 160, 208);
    h.cell_y = real_field(header, 208, kNoaaHeader);
    return h;
}

void noaa_line_to_bands(const unsigned char *line, int cells, int bands, unsigned char *out) {
    for (int b = 0; b < bands; ++b)
        gather_bip_band(out + int64_t{b} * cells, line, cells, bands, b, 1);
}

namespace {

struct Closer {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, Closer>;

void usage(const char *program) {
    ksm_printf("MESSAGE:Usage: %s -tvxg NOAA_file outputfile\n", program);
    ksm_printf("\nThis import program imports data in the NOAA data format\n-t Show Table of "
               "Contents only. Do not copy from import.\n-v Verbose while reading file/tape.\n-x "
               "OpenLook Windows Interface.\n-g Debug on.\n");
}

bool write_header(FILE *f, const NoaaHeader &n) {
    std::fputs("DatasetHeader Begin\n", f);
    std::fputs("\tDatasetType\t= KSStorage\n", f);
    std::fputs("\tDataType\t= Raster\n", f);
    std::fputs("\tByteOrder\t= MSBFirst\n", f);
    std::fprintf(f, "\tHeaderOffset\t= %d\n", 0);
    std::fputs("\tCoordinateSpace Begin\n", f);
    std::fputs("\t\tProjectionType\t= Raw\n", f);
    std::fputs("\t\tCoordinateSystem= Raw\n", f);
    std::fputs("\t\tRotation\t= 0:0:0.0\n", f);
    std::fputs("\tCoordinateSpace End\n", f);
    std::fputs("\tRasterInfo Begin\n", f);
    std::fputs("\t\tCellType\t= Unsigned8BitInteger\n", f);
    if (n.cell_x != 0 && n.cell_y != 0) {
        std::fputs("\t\tCellInfo Begin\n", f);
        std::fprintf(f, "\t\t\tXdimension\t= %lf\n", n.cell_x);
        std::fprintf(f, "\t\t\tYdimension\t= %lf\n", n.cell_y);
        std::fputs("\t\tCellInfo End\n", f);
    }
    std::fprintf(f, "\t\tNrOfLines\t= %d\n", n.lines);
    std::fprintf(f, "\t\tNrOfCellsPerLine= %d\n", n.cells);
    std::fprintf(f, "\t\tNrOfBands\t= %d\n", n.bands);
    std::fputs("\tRasterInfo End\n", f);
    std::fputs("DatasetHeader\tEnd\n", f);
    return std::ferror(f) == 0;
}

int run(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : "imp_noaa";
    progname = program;
    FILE *err = ksm_ReturnStdErr();
    bool toc = false, gui = false, unsupported = false;
    int debug = 0;
    ksm_optind = 1;
    for (int c; (c = ksm_getopt(argc, argv, "tqvxLr:D:P:s:f:l:c:b:g?")) != -1;) {
        switch (c) {
        case 't':
            toc = true;
            break;
        case 'v':
            ++debug;
            break;
        case 'g':
            debug = 3;
            break;
        case 'x':
            gui = true;
            break;
        case 'L':
        case 'D':
        case 'P':
            unsupported = true;
            break;
        default:
            if (!unused_general_switch(c)) {
                usage(program);
                return 0;
            }
            unsupported = true;
            break;
        }
    }
    if (unsupported) {
        ksm_printf("MESSAGE: Options - r,L,P,D,s,l,f,c,b,q - not supported, will continue\n\n");
        usage(program);
    }
    const int names = argc - ksm_optind;
    if (toc ? names < 1 || names > 2 : names != 2) {
        std::fprintf(err,
                     toc ? "%s: Input filename must be specified\n"
                         : "%s: Input and Output filenames must be specified\n",
                     program);
        usage(program);
        return 1;
    }
    const char *input = argv[ksm_optind];
    std::string header_name, data;
    if (names == 2) {
        header_name = argv[ksm_optind + 1];
        if (header_name.size() <= 4 ||
            header_name.compare(header_name.size() - 4, 4, ".kss") != 0) {
            std::fprintf(err, "%s: Error: Output name [%s] must end with .kss\n", program,
                         header_name.c_str());
            return 2;
        }
        data = header_name.substr(0, header_name.size() - 4);
    }
    File in(std::fopen(input, "re"));
    if (!in) {
        std::fprintf(err, "%s: Error: Could not open input file [%s]\n", program, input);
        return 3;
    }
    unsigned char raw[kNoaaHeader];
    if (std::fread(raw, 1, kNoaaHeader, in.get()) != kNoaaHeader) {
        std::fprintf(err, "%s: Error - Could not read %d bytes of header from NOAA input file.\n",
                     program, kNoaaHeader);
        return 3;
    }
    const NoaaHeader n = noaa_header(raw);
    if (n.lines < 1 || n.cells < 1 || !cells_fit(n.lines, n.cells, n.bands)) {
        std::fprintf(err, "%s: Error - Input file is not a NOAA file\n", program);
        return 3;
    }
    const int line_bytes = n.cells * n.bands;
    if (toc) {
        ksm_printf("-----NOAA file information----\n");
        ksm_printf("Title            : %s\n", n.title.c_str());
        ksm_printf("Blocking factor  : %d\n", line_bytes);
        ksm_printf("Number of bands  : %d\n", n.bands);
        ksm_printf("Cell size X, Y   : %f, %f\n", n.cell_x, n.cell_y);
        ksm_printf("# of lines, cols : %d, %d\n", n.lines, n.cells);
        ksm_printf("------------------------------\n");
        return 0;
    }
    // The first line must be there before buffers of a line's size are taken.
    const int64_t size = regular_file_size(in.get());
    if (size >= 0 && size < kNoaaHeader + int64_t{line_bytes}) {
        std::fprintf(err, "%s: Error: Could not read input line %d\n", program, 0);
        return 10;
    }
    if (!output_is_not_input(input, header_name.c_str(), data.c_str()))
        return 1;
    Outputs outputs;
    outputs.name(program, header_name, data);
    // Both files are written beside the old ones and replace them when complete.
    File out(open_data_stream(data));
    if (!out) {
        std::fprintf(err, "%s: Error: Could not open the output data file [%s]\n", program,
                     data.c_str());
        return 4;
    }
    File text(kestrum::open_replacing_stream(header_name.c_str()));
    if (!text) {
        std::fprintf(err, "%s: Error: Could not open the output kss file [%s]\n", program,
                     header_name.c_str());
        out.reset();
        text.reset();
        outputs.remove();
        return 5;
    }
    std::vector<unsigned char> line(static_cast<size_t>(line_bytes));
    std::vector<unsigned char> bands(static_cast<size_t>(line_bytes));
    int status = 0;
    for (int i = 0; i < n.lines; ++i) {
        if (std::fread(line.data(), 1, line.size(), in.get()) != line.size()) {
            std::fprintf(err, "%s: Error: Could not read input line %d\n", program, i);
            status = 10;
            break;
        }
        noaa_line_to_bands(line.data(), n.cells, n.bands, bands.data());
        if (std::fwrite(bands.data(), 1, bands.size(), out.get()) != bands.size()) {
            std::fprintf(err, "%s: Error: Could not write output line %d\n", program, i);
            status = 11;
            break;
        }
        if (gui)
            ksm_printf("COMPLETE: %d\r", static_cast<int>(int64_t{i + 1} * 100 / n.lines));
        else if (debug)
            ksm_printf("\rProcessing line %d of %d", i, n.lines);
    }
    if (status == 0 && std::fflush(out.get()) != 0) {
        std::fprintf(err, "%s: Error: Could not write output line %d\n", program, n.lines);
        status = 11;
    }
    if (status == 0 && (!write_header(text.get(), n) || std::fflush(text.get()) != 0)) {
        std::fprintf(err, "%s: Error: Could not open the output kss file [%s]\n", program,
                     header_name.c_str());
        status = 5;
    }
    const bool data_closed = std::fclose(out.release()) == 0;
    const bool closed = std::fclose(text.release()) == 0 && data_closed;
    if (status == 0 && !closed) {
        std::fprintf(err, "%s: Error: Could not write output line %d\n", program, n.lines);
        status = 11;
    }
    if (status != 0) {
        outputs.remove();
        return status;
    }
    if (debug && !gui)
        ksm_printf("\n*** CONVERSION COMPLETE ***\n");
    return 0;
}

} // namespace

int imp_noaa_main(int argc, char **argv) {
    return run_own_program(run, argc, argv);
}

} // namespace kestrum::imp
