// imp_avhrrgac: a GAC file from disk into a five-band dataset of 16-bit cells, most significant
// byte first, with a header written as text. A file without one whole data record, a short
// header record or a failed write leaves no output.

#include "avhrr.h"
#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/files.h"
#include "kestrum/util/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

// Both fields are kept as text and printed unchanged, so the header shows "1.0" exactly as it
// stands here.
struct BandText {
    const char *value;
    const char *width;
};
// The order is that of the band lines made by gac_record_to_bands, and write_header writes one
// BandId block for each entry.
constexpr BandText kGacBands[kAvhrrBands] = {
    {"0.63", "0.1"}, {"0.9125", "0.375"}, {"3.74", "0.38"}, {"10.8", "1.0"}, {"12.0", "1.0"}};

void usage(const char *program) {
    FILE *err = ksm_ReturnStdErr();
    std::fprintf(err, "\nUsage: %s -tqvxlcbsfPDrg in_file outputfile\n", program);
    std::fprintf(err,
                 "\nThis import program imports data in BIP data format\n\nNote: If a - (minus "
                 "sign) is used for in_file, stdin is used\n\nExample usage:\n%s rawfile.gac "
                 "output.kss\t        # convert rawfile to a kss file\n",
                 program);
    std::fputs("-t Show Table of Contents only. Do not copy from import.\n-v Verbose while "
               "reading file/tape.\n-x Windows Interface.\n",
               err);
}

// One write may take only part of the bytes: if 4,000 of 4,090 are taken, the loop goes on with
// the other 90. An interrupted call is repeated, and a result of 0 counts as a failure so that the
// loop cannot run forever.
bool write_all(int fd, const unsigned char *bytes, size_t size) {
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// The values used where no switch sets them. The three strings go into the header as they are.
// With debug at 1 the progress is told, above 1 the names and steps, and above 3 each line
// written.
struct Settings {
    const char *datum = "RAW";
    const char *projection = "RAW";
    const char *rotation = "0:0:0.0";
    int debug = 0;
    bool gui = false;
};

// Needs the final number of lines, so it can run only after the data has been copied.
bool write_header(FILE *f, const Settings &s, const std::string &description, int lines) {
    std::fprintf(f, "# Original file type:\t%s\n\n", "AVHRR GAC");
    std::fputs("DatasetHeader Begin\n", f);
    std::fputs("\tVersion\t\t= \"5.0\"\n", f);
    std::fprintf(f, "\tDescription\t= \"%s\"\n", description.c_str());
    std::fputs("\tDatasetType\t= KSStorage\n", f);
    std::fputs("\tDataType\t= Raster\n", f);
    // This must agree with gac_record_to_bands, which copies the two bytes of a sample without
    // swapping them.
    std::fprintf(f, "\tByteOrder\t= %s\n", "MSBFirst");
    std::fprintf(f, "\tHeaderOffset\t= %d\n", 0);
    std::fputs("\tCoordinateSpace Begin\n", f);
    std::fprintf(f, "\t\tDatum\t\t= \"%s\"\n", s.datum);
    std::fprintf(f, "\t\tProjection\t= \"%s\"\n", s.projection);
    std::fprintf(f, "\t\tCoordinateType\t= %s\n", "RAW");
    std::fprintf(f, "\t\tRotation\t= %s\n", s.rotation);
    std::fputs("\tCoordinateSpace End\n", f);
    std::fputs("\tRasterInfo Begin\n", f);
    std::fprintf(f, "\t\tCellType\t= %s\n", "Unsigned16BitInteger");
    std::fputs("\t\t\tCellInfo Begin\n", f);
    std::fprintf(f, "\t\t\t\tXdimension\t= %lf\n", 4000.0);
    std::fprintf(f, "\t\t\t\tYdimension\t= %lf\n", 4000.0);
    std::fputs("\t\t\tCellInfo End\n", f);
    std::fprintf(f, "\t\tNrOfLines\t= %d\n", lines);
    std::fprintf(f, "\t\tNrOfCellsPerLine= %d\n", kGacCells);
    std::fprintf(f, "\t\tNrOfBands\t= %d\n", kAvhrrBands);
    for (const BandText &b : kGacBands) {
        std::fputs("\t\tBandId Begin\n", f);
        std::fprintf(f, "\t\t\tValue           = \"%s\"\n", b.value);
        std::fprintf(f, "\t\t\tWidth           = %s\n", b.width);
        std::fputs("\t\t\tUnits           = \"um\"\n", f);
        std::fputs("\t\tBandId End\n", f);
    }
    std::fputs("\tRasterInfo End\n", f);
    std::fputs("DatasetHeader End\n", f);
    // The error flag of a stream stays set, so one test covers all the prints above. Text still in
    // the buffer can fail later, which is why run also checks fclose.
    return std::ferror(f) == 0;
}

int run(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : "imp_avhrrgac";
    progname = program;
    FILE *err = ksm_ReturnStdErr();
    FILE *out = ksm_ReturnStdOut();
    Settings s;
    ksm_optind = 1;
    int c;
    while ((c = ksm_getopt(argc, argv, "tqvxl:c:b:s:f:D:P:r:g")) != -1) {
        switch (c) {
        case 'D':
            s.datum = ksm_optarg;
            break;
        case 'P':
            s.projection = ksm_optarg;
            break;
        case 'r':
            s.rotation = ksm_optarg;
            break;
        case 'g':
            // Sets the level rather than raising it: "-v -g" gives 3, while "-g -v" gives 4 and
            // with it the message for each line.
            s.debug = 3;
            break;
        case 'v':
            ++s.debug;
            break;
        case 'x':
            s.gui = true;
            break;
        // These switches are reported but do not stop the import. Those with a colon in the option
        // string still take their argument, so it is not mistaken for a file name.
        case 't':
        case 'q':
        case 'l':
        case 'c':
        case 'b':
        case 's':
        case 'f':
            std::fprintf(err, "%s\n -%c: Switch not supported\n", s.gui ? "MESSAGE: " : program, c);
            usage(program);
            break;
        default:
            usage(program);
            return 0;
        }
    }
    const char *prefix = s.gui ? "MESSAGE:" : "";
    if (argc - ksm_optind != 2) {
        std::fprintf(err, "%s: Input and Output filenames must be specified\n", program);
        usage(program);
        return 1;
    }
    const char *input = argv[ksm_optind];
    const std::string header = argv[ksm_optind + 1];
    // The name must be longer than the ending, because the data file gets the name without it:
    // "scene.kss" gives "scene", but ".kss" alone would leave nothing.
    if (header.size() <= 4 || header.compare(header.size() - 4, 4, ".kss") != 0) {
        std::fprintf(err, "%s: Error: Output name [%s] must end with .kss\n", program,
                     header.c_str());
        return 1;
    }
    const std::string data = header.substr(0, header.size() - 4);
    if (s.debug > 1) {
        std::fprintf(out, "Debug2: Input file name is %s\n", input);
        std::fprintf(out, "Debug2: Output BIL file name is %s\n", data.c_str());
        std::fprintf(out, "Debug2: Output kss file name is %s\n", header.c_str());
    }
    // For "-" the descriptor is duplicated, so close(in) can be used on all paths without closing
    // the program's own standard input.
    const int in =
        std::strcmp(input, "-") == 0 ? dup(ksm_ReturnStdInFd()) : open(input, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::fprintf(err, "%s: Error: Could not open input file [%s]\n", program, input);
        return 1;
    }
    // Done before either output is opened, while the input has not been touched.
    if (!output_is_not_input(input, header.c_str(), data.c_str())) {
        close(in);
        return 1;
    }
    Outputs outputs;
    outputs.name(program, header, data);
    // Both files are written beside the old ones and replace them when complete.
    FILE *text = kestrum::open_replacing_stream(header.c_str());
    if (!text) {
        std::fprintf(err, "%s: Unable to open header file %s for writing\n", program,
                     header.c_str());
        close(in);
        return 1;
    }
    kestrum::FileReplacement data_file;
    const int fd = open_data_file(data, data_file);
    // From here on a failure has more to undo: the header stream, the named outputs and the input.
    if (fd < 0) {
        std::fprintf(err, "%s: Unable to open the BIL data file %s\n", program, data.c_str());
        std::fclose(text);
        outputs.remove();
        close(in);
        return 1;
    }

    // Both buffers are reused for each record. One record gives 5 x 409 x 2 = 4,090 bytes of
    // output, the five band lines one after the other.
    std::vector<unsigned char> record(kGacRecord);
    std::vector<unsigned char> bands(static_cast<size_t>(kAvhrrBands) * kGacCells * 2);
    bool ok = true;
    std::string description;
    // Indexed by the number of the record that could not be read; each text takes the prefix as
    // its one argument.
    const char *const kShort[] = {"%s Unable to read first GAC header record\n",
                                  "%s Unable to read GAC dataset header record 1\n",
                                  "%s Unable to read GAC dataset header record 2\n"};
    // Skips 122 + 2 x 4,540 = 9,202 bytes before the first data record. They are read rather than
    // sought past, which also works when the input is a pipe. Only the first record is used, for
    // the description.
    for (int r = 0; r < 3 && ok; ++r) {
        const int64_t size = r == 0 ? kGacFirstRecord : kGacRecord;
        if (read_fd_fully(in, record.data(), size) != size) {
            std::fprintf(err, kShort[r], prefix);
            ok = false;
        } else if (r == 0) {
            description = gac_description(record.data(), kGacFirstRecord);
        }
    }
    int lines = 0;
    if (ok) {
        if (s.debug)
            std::fprintf(out, "\n%s Writing file...\n", prefix);
        int shown = -1;
        for (;;) {
            const int64_t got = read_fd_fully(in, record.data(), kGacRecord);
            // Less than a whole record ends the copy without an error, and the rest is dropped:
            // 10,000 remaining bytes give two lines and leave 920 unused.
            if (got != kGacRecord) {
                if (s.debug)
                    std::fprintf(out, "\n%sEnd of input file at line # %d\n", prefix, lines);
                break;
            }
            gac_record_to_bands(record.data(), bands.data());
            if (s.debug > 3)
                std::fprintf(out, "Debug2: writing %d bytes for line %d\n",
                             static_cast<int>(bands.size()), lines);
            if (!write_all(fd, bands.data(), bands.size())) {
                std::fprintf(err, "%s: Error Writing output dataset scanline # %d\n%s\n", program,
                             lines, std::strerror(errno));
                ok = false;
                break;
            }
            // Counted only after the write succeeded, so the header gives the number of lines that
            // are in the data file.
            ++lines;
            if (s.gui && shown != 100) {
                shown = lines * 100 / lines;
                std::fprintf(out, "COMPLETE: %d\r", shown);
                std::fflush(out);
            }
        }
        // An input that ends right after its header records is treated as a failure, so that no
        // dataset without lines is left behind.
        if (ok && lines == 0) {
            std::fprintf(err, "%s: no record was copied\n", program);
            ok = false;
        }
    }
    close(in);
    if (ok) {
        if (s.debug > 1)
            std::fprintf(out, "%s Debug2: Writing .kss header\n", prefix);
        if (s.debug)
            std::fprintf(out, "\n%s*********** Writing header file **********\n", prefix);
        ok = write_header(text, s, description, lines);
        if (ok && s.debug > 1)
            std::fprintf(out, "%s Debug2: Import was ok\n", prefix);
    }
    if (s.debug > 1)
        std::fprintf(out, "%s Debug2: closing files\n", prefix);
    // fclose stands on the left so that it is called even when ok is already false; the other way
    // round the stream would stay open after an error.
    ok = std::fclose(text) == 0 && ok;
    // Gets the result so far, header included, and its own result decides whether the outputs stay
    // or are removed below.
    ok = close_data_file(fd, data_file, ok);
    std::fflush(out);
    if (!ok) {
        outputs.remove();
        return 1;
    }
    return 0;
}

} // namespace

int imp_avhrrgac_main(int argc, char **argv) {
    return run_own_program(run, argc, argv);
}

} // namespace kestrum::imp
