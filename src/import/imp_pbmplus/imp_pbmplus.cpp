// imp_pbmplus: a portable anymap into a native dataset. The image is read through the netpbm
// library; PBM pixels become 0 and 255, PGM and PPM samples keep their values, unscaled: 8-bit
// cells up to a maximum value of 255, 16-bit cells above it (keeping only the low byte of such a
// sample would corrupt the image). The data file and the header, whose text the program writes
// itself, replace any files of their names only when the whole image has been read.

#include "imp_pbmplus.h"

#include "import_common.h"
#include "pnm_reader.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/text.h"
#include "kestrum/util/options.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

struct Settings {
    bool toc = false;
    bool gui = false;
    // Each -v adds 1 and -g sets 3. Progress messages need at least 1, the Debug2 messages at
    // least 2.
    int debug = 0;
    // Set by options that are accepted but have no effect; the run then prints a notice with the
    // usage text and continues.
    bool ignored = false;
    std::string datum = "RAW";
    std::string projection = "RAW";
};

void usage(const char *program) {
    FILE *out = ksm_ReturnStdOut();
    fprintf(out, "MESSAGE:Usage: %s -tqvxlcbsfPDrg in_file outputfile\n", program);
    fprintf(out,
            "\nThis import program imports data in the pbmplus data format, which consists\nof "
            "four sub-formats known as pbm, pgm, ppm and pnm.\n\nNote: If a - (minus sign) is "
            "used for in_file, stdin is used\n\nExample usage:\n%s rawfile.ppm output.kss\t     "
            "   # convert rawfile to a kss file\ncat rawfile.ppm | %s -v - output.kss\t# convert "
            "stdin to a kss file\n\n",
            program, program);
    fputs("-t Show Table of Contents only. Do not copy from import.\n-v Verbose while reading "
          "file/tape.\n-x OpenLook Windows Interface.\n-D geodetic_datum\n\t\tDefine the cordinate "
          "space the dataset is in.\n-P geodetic_projection\n\t\tDefine the given projection of "
          "the dataset coord-space.\n-g Debug on.\n",
          out);
    fflush(out);
}

// Used by both the written header and the printed contents, so the two cannot disagree about the
// cell width.
const char *cell_type(const PnmImage &image) {
    return image.sample_bytes == 2 ? "Unsigned16BitInteger" : "Unsigned8BitInteger";
}

// Builds the whole header in memory, so it can be written in one call after the data. The sizes
// must be those of the rows written, as a reader finds each band's cells from them.
std::string header_text(const Settings &s, const PnmImage &image) {
    using kestrum::text::format_text;
    std::string t = format_text("# Original file type:\t%s\n\n", pnm_format_name(image.format));
    t += "DatasetHeader Begin\n";
    t += "\tVersion\t\t= \"3.0\"\n";
    t += "\tDatasetType\t= KSStorage\n";
    t += "\tDataType\t= Raster\n";
    // Fixed text: rows are written exactly as pnm_read_row fills them, so 16-bit samples have to
    // arrive with the high byte first.
    t += format_text("\tByteOrder\t= %s\n", "MSBFirst");
    t += format_text("\tHeaderOffset\t= %d\n", 0);
    t += "\tCoordinateSpace Begin\n";
    t += format_text("\t\tDatum\t\t= \"%s\"\n", s.datum.c_str());
    t += format_text("\t\tProjection\t= \"%s\"\n", s.projection.c_str());
    t += format_text("\t\tCoordinateType\t= %s\n", "RAW");
    t += format_text("\t\tRotation\t= %s\n", "0:0:0.0");
    t += "\tCoordinateSpace End\n";
    t += "\tRasterInfo Begin\n";
    t += format_text("\t\tCellType\t= %s\n", cell_type(image));
    t += format_text("\t\tNrOfLines\t= %d\n", image.rows);
    t += format_text("\t\tNrOfCellsPerLine= %d\n", image.columns);
    t += format_text("\t\tNrOfBands\t= %d\n", image.bands);
    // Only a three-band image gets band names; a single band is left without one.
    if (image.bands == 3) {
        for (const char *name : {"Red", "Green", "Blue"})
            t += format_text("\tBandId Begin\n\t\tValue=\"%s\"\n\tBandId End\n", name);
    }
    t += "\tRasterInfo End\n";
    t += "DatasetHeader End\n";
    return t;
}

void print_contents(const Settings &s, const PnmImage &image) {
    FILE *out = ksm_ReturnStdOut();
    fputs("\n********* Table of Contents **********\n\n", out);
    fprintf(out, "File type:         \t%s\n", pnm_format_name(image.format));
    fprintf(out, "Byte Order:        \t%s\n", "MSBFirst");
    fprintf(out, "Cell type:         \t%s\n", cell_type(image));
    fprintf(out, "Datum:             \t%s\n", s.datum.c_str());
    fprintf(out, "Projection:        \t%s\n", s.projection.c_str());
    fprintf(out, "No. of lines:      \t%d\n", image.rows);
    fprintf(out, "No. of cells:      \t%d\n", image.columns);
    fprintf(out, "No. of bands:      \t%d\n", image.bands);
    fputs("\n**************************************\n\n", out);
    fflush(out);
}

// The least number of bytes a file holds for the image: a raw image's rows, one character a
// sample for a plain one.
int64_t least_bytes(const PnmImage &image) {
    // Widened before multiplying, as rows times columns alone can exceed an int.
    const int64_t samples = int64_t{image.rows} * image.columns * image.bands;
    // The low byte of the format is the digit of the file's magic number, '4' for a P4 file.
    const int digit = image.format & 0xFF;
    // Raw bitmap rows are padded to whole bytes: 3 rows of 10 pixels take 3 * 2 = 6 bytes, not the
    // 4 that 30 packed bits would need.
    if (digit == '4')
        return int64_t{image.rows} * ((int64_t{image.columns} + 7) / 8);
    // Raw samples take two bytes once the maximum value passes 255, so a 100 x 50 P6 image needs
    // 15000 bytes at 255 and 30000 above it.
    if (digit == '5' || digit == '6')
        return samples * (image.maxval > 255 ? 2 : 1);
    return samples;
}

// Frees the image and then closes the file on every return. It also runs after a failed open, so
// pnm_close has to accept a null file.
struct Input {
    FILE *file = nullptr;
    PnmImage image;
    ~Input() {
        pnm_release(&image);
        pnm_close(file);
    }
};

// Checks the arguments, opens the input and both replacements, reads the image header, then copies
// row by row. The data file is committed first and the header last, so a header appears only once
// its data is in place.
int run_pbmplus(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : "imp_pbmplus";
    progname = program;
    import_signal_set_trap();
    Settings s;
    int c = 0;
    while ((c = ksm_getopt(argc, argv, "tqvxLr:D:P:s:f:l:c:b:g?")) != -1) {
        switch (c) {
        case 't':
            s.toc = true;
            break;
        case 'v':
            ++s.debug;
            break;
        case 'g':
            s.debug = 3;
            break;
        case 'x':
            s.gui = true;
            ix_set_selected_gui();
            break;
        case 'D':
            s.datum = ksm_optarg;
            break;
        case 'P':
            s.projection = ksm_optarg;
            break;
        case '?':
            usage(program);
            // Both a typed -? and a bad option arrive as '?'. ksm_optopt tells them apart: asking
            // for help returns 0, a bad option 1.
            return ksm_optopt == '?' ? 0 : 1;
        default: // L, r, s, l, f, c, b, q
            s.ignored = true;
            break;
        }
    }
    const int names = argc - ksm_optind;
    // Listing needs only the input name, an import needs the output name too.
    if (names < (s.toc ? 1 : 2)) {
        ix_error_text(s.toc ? "%s: Input filename must be specified\n"
                            : "%s: Input and Output filenames must be specified\n",
                      program);
        usage(program);
        return 1;
    }
    pnm_start(program);
    if (s.debug > 1)
        ix_verbose_text("Debug2: pnm_init() was ok\n");
    const char *input = argv[ksm_optind];
    const std::string output = s.toc ? "" : argv[ksm_optind + 1];
    if (s.ignored) {
        ix_verbose_text("MESSAGE: Options - r,L,s,l,f,c,b,q - not supported, will continue\n\n");
        usage(program);
    }

    std::string data;
    if (!s.toc) {
        // The length test also refuses a bare ".kss", which would leave an empty name for the data
        // file.
        if (output.size() <= 4 || output.compare(output.size() - 4, 4, ".kss") != 0) {
            ix_error_text("%s: Error: Output name [%s] must end with .kss\n", program,
                          output.c_str());
            return 1;
        }
        // The data file takes the output name without its suffix, so scene.kss goes with scene.
        // The name is cut to 255 characters.
        data = output.substr(0, std::min<size_t>(output.size() - 4, 255));
        if (s.debug > 1) {
            ix_verbose_text("Debug2: Input file name is %s\n", input);
            ix_verbose_text("Debug2: Output BIL file name is %s\n", data.c_str());
            ix_verbose_text("Debug2: Output kss file name is %s\n", output.c_str());
        }
    }
    Input in;
    in.file = pnm_open(input);
    if (!in.file) {
        ix_error_text("%s: Error: Could not open input file [%s]\n", program, input);
        return 1;
    }
    // Both write to temporary files, and the final names are replaced only by commit. A return
    // before that leaves existing files of those names as they were.
    FileReplacement header_file, data_file;
    if (!s.toc) {
        // Compares the input with both output names before either replacement begins, so an import
        // cannot overwrite the image it is reading.
        if (!output_is_not_input(input, output.c_str(), data.c_str()))
            return 1;
        if (!header_file.begin(output.c_str())) {
            ix_error_text("%s: Unable to open header file %s for writing\n", program,
                          output.c_str());
            return 1;
        }
        if (!data_file.begin(data.c_str())) {
            ix_error_text("%s: Unable to open the BIL data file %s\n", program, data.c_str());
            return 1;
        }
        if (s.debug > 1)
            ix_verbose_text("Debug2: All files opened OK\nDebug2: Opened files OK\n");
        // The signal handling is given the temporary names, since nothing of this run exists under
        // the final names yet.
        import_signal_set_filenames(program, header_file.temporary().c_str(),
                                    data_file.temporary().c_str());
    }

    if (!pnm_read_header(in.file, &in.image))
        return 1;
    PnmImage &image = in.image;
    if (s.debug && !s.gui)
        ix_verbose_text("Input data format is %s\n", pnm_format_name(image.format));
    // A negative size, as for input that is not a regular file, skips the length test. The size
    // includes the image's text header, so the test finds files that are certainly too short, not
    // every truncated one; those fail later in pnm_read_row.
    const int64_t size = regular_file_size(in.file);
    if (!cells_fit(image.rows, image.columns, image.bands) ||
        (size >= 0 && size < least_bytes(image))) {
        ix_error_text("%s: Error: Input file [%s] cannot hold a %d x %d image\n", program, input,
                      image.columns, image.rows);
        return 1;
    }
    if (s.toc) {
        print_contents(s, image);
        return 0;
    }
    if (s.debug && !s.gui)
        ix_verbose_text("\nWriting file...\n");

    const size_t line_bytes = static_cast<size_t>(image.columns) * image.sample_bytes;
    // Room for three bands is taken even for a one-band image, so all three pointers below stay
    // inside the buffer. For 640 columns of 2-byte samples each band has 1280 bytes.
    std::vector<unsigned char> lines(line_bytes * 3);
    unsigned char *bands[3] = {lines.data(), lines.data() + line_bytes,
                               lines.data() + 2 * line_bytes};
    const bool wide = image.sample_bytes == 2;
    // Used only in progress messages. The tests run in order: three bands first, then the bitmap
    // digits '1' and '4', then the sample width.
    const char *kind = image.bands == 3 ? wide ? "48bit" : "24bit"
                       : (image.format & 0xFF) == '1' || (image.format & 0xFF) == '4' ? "1bit"
                       : wide                                                         ? "16bit"
                                                                                      : "8bit";
    bool ok = true;
    // Each row is written band after band, which interleaves the file by line. With 100 columns of
    // 8-bit cells in 3 bands, the second row's green cells start at byte 300 + 100 = 400.
    for (int i = 0; i < image.rows && ok; ++i) {
        if (!pnm_read_row(in.file, &image, bands)) {
            ok = false;
            break;
        }
        if (s.debug && !s.gui)
            ix_verbose_text("%s line #%d\r", kind, i + 1);
        for (int b = 0; b < image.bands && ok; ++b) {
            // The 64-bit product keeps the percentage right for tall images; row 50 of 200 gives
            // 25.
            if (s.gui)
                ix_update_gauge(static_cast<int>(int64_t{i + 1} * 100 / image.rows));
            if (!data_file.write(bands[b], line_bytes)) {
                ix_error_text("%s: Error Writing scanline # %d\n%s\n", program, i,
                              strerror(data_file.error()));
                ok = false;
            }
        }
    }
    // Reached after a failed read or write. Nothing has been committed, so the return drops the
    // new data without replacing older files.
    if (!ok) {
        ix_error_text("%s: Warning - Bad import; .kss file may be suspect\n", program);
        return 1;
    }
    if (s.debug > 1)
        ix_verbose_text("Debug2: Writing .kss header\n");
    if (s.debug && !s.gui)
        ix_verbose_text("\n*********** Writing header file **********\n");
    // Commit can still fail after every write succeeded, so its result is checked before the
    // header is written.
    if (!data_file.commit()) {
        ix_error_text("%s: Error Writing scanline # %d\n%s\n", program, image.rows,
                      strerror(data_file.error()));
        return 1;
    }
    // The data now stands under its final name, so that name replaces the temporary one for the
    // signal handling.
    import_signal_set_filenames(program, header_file.temporary().c_str(), data.c_str());
    // If the header cannot be written or committed, the data file just put in place is removed, so
    // no data is left without a header that describes it.
    if (!header_file.write(header_text(s, image)) || !header_file.commit()) {
        ix_error_text("%s: Unable to open header file %s for writing\n", program, output.c_str());
        unlink(data.c_str());
        return 1;
    }
    if (s.debug > 1) {
        ix_verbose_text("Debug2: Import was ok\n");
        ix_verbose_text("Debug2: closing files\n");
    }
    return 0;
}

} // namespace

int imp_pbmplus_main(int argc, char **argv) {
    return run_pbmplus(argc, argv);
}

} // namespace kestrum::imp
