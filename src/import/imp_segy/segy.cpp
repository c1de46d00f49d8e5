// The SEG-Y importers: headers copied (the text header translated), traces appended one a line,
// the dataset header written with the number of whole traces.

#include "segy.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

// POSIX dd's EBCDIC to ASCII conversion, with the brackets, bars and other marks of the SEG-Y
// text header mapped to their ASCII characters.
constexpr unsigned char kAscii[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9C, 0x09, 0x86, 0x7F, 0x97, 0x8D, 0x8E, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x9D, 0x85, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8F, 0x1C, 0x1D, 0x1E, 0x1F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x0A, 0x17, 0x1B, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x05, 0x06, 0x07,
    0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98, 0x99, 0x9A, 0x9B, 0x14, 0x15, 0x9E, 0x1A,
    0x20, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0x5B, 0x2E, 0x3C, 0x28, 0x2B, 0x21,
    0x26, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0x5D, 0x24, 0x2A, 0x29, 0x3B, 0x5E,
    0x2D, 0x2F, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0x7C, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0xC3, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9,
    0xCA, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
    0xD1, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
    0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED,
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3,
    0x5C, 0x9F, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

constexpr uint32_t kFloatMax = 0x7F7FFFFF;

// Sign, exponent field and a mantissa whose bit 23 is set as IEEE bits; an exponent beyond the
// field's range gives the largest real, one below it 0.
uint32_t ieee_bits(uint32_t sign, int exponent, uint32_t mantissa) {
    if (exponent >= 255)
        return sign | kFloatMax;
    if (exponent <= 0)
        return sign;
    return sign | static_cast<uint32_t>(exponent) << 23 | (mantissa & 0x7FFFFF);
}

// Shifts needed to bring bit 23 of a non-zero 24-bit fraction up.
int normalising_shifts(uint32_t fraction) {
    return __builtin_clz(fraction) - 8;
}

struct Options {
    bool toc = false;
    int verbose = 0;
    int debug = 0;
    bool gui = false;
    const char *datum = "RAW";
    const char *projection = "RAW";
};

void usage(const char *program, bool gui) {
    static const char kSwitches[] =
        "-t Show Table of Contents only. Do not copy from import.\n-q Query before reading tape";
    if (gui) {
        FILE *out = ksm_ReturnStdOut();
        std::fprintf(out, "MESSAGE: Usage: %s -tvxPDg in_file outputfile\n", program);
        std::fprintf(out,
                     "%s -- not available for X interface\n-v Verbose while reading "
                     "file/tape.\n-x OpenLook Windows Interface.\n-D geodetic_datum\n\t\tDefine "
                     "the cordinate space the dataset is in.\n-P geodetic_projection\n\t\tDefine "
                     "the given projection of the dataset coord-space.\n-g Debug on.\n",
                     kSwitches);
        std::fflush(out);
        return;
    }
    FILE *err = ksm_ReturnStdErr();
    std::fprintf(err, "\nUsage: %s -tvxPDg in_file outputfile\n", program);
    std::fprintf(err,
                 "%s\n-v Verbose while reading file/tape.\n-x OpenLook Windows Interface.\n-D "
                 "geodetic_datum\n\t\tDefine the cordinate space the dataset is in.\n-P "
                 "geodetic_projection\n\t\tDefine the given projection of the dataset "
                 "coord-space.",
                 kSwitches);
    std::fputs("\n-g Debug on.\n", err);
}

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

int run(int argc, char **argv, bool convert) {
    const char *program = argc > 0 ? argv[0] : (convert ? "imp_segy2" : "imp_segy");
    progname = program;
    FILE *err = ksm_ReturnStdErr();
    FILE *out = ksm_ReturnStdOut();
    Options o;
    bool unsupported = false;
    ksm_optind = 1;
    for (int c; (c = ksm_getopt(argc, argv, "wtqvxr:D:P:s:f:l:c:b:g?")) != -1;) {
        switch (c) {
        case 't':
            o.toc = true;
            break;
        case 'v':
            ++o.verbose;
            break;
        case 'g':
            ++o.debug;
            break;
        case 'x':
            o.gui = true;
            break;
        case 'w':
            break;
        case 'D':
            o.datum = ksm_optarg;
            break;
        case 'P':
            o.projection = ksm_optarg;
            break;
        default:
            if (!unused_general_switch(c)) {
                usage(program, o.gui);
                return 1;
            }
            unsupported = true;
            break;
        }
    }
    if (unsupported) {
        std::fputs("MESSAGE: Options - r,u,s,l,f,c,b,q,L - not supported, will continue\n\n", out);
        usage(program, o.gui);
    }
    const int names = argc - ksm_optind;
    if (o.toc ? names < 1 || names > 2 : names != 2) {
        std::fprintf(err,
                     o.toc ? "%s: Input filename must be specified\n"
                           : "%s: Input and Output filenames must be specified\n",
                     program);
        usage(program, o.gui);
        return 1;
    }
    const char *input = argv[ksm_optind];
    std::string header, data;
    if (names == 2) {
        header = argv[ksm_optind + 1];
        if (header.size() < 5 || header.compare(header.size() - 4, 4, ".kss") != 0) {
            std::fprintf(err, "%s: Error: Output name [%s] must end with .kss\n", program,
                         header.c_str());
            return 2;
        }
        data = header.substr(0, header.size() - 4);
        if (!output_is_not_input(input, header.c_str(), data.c_str()))
            return 1;
    }

    std::unique_ptr<FILE, FileCloser> in(std::fopen(input, "re"));
    if (!in) {
        std::fprintf(err, "%s: Error: Could not open input file [%s]\n", program, input);
        return 3;
    }
    std::setvbuf(in.get(), nullptr, _IOFBF, 1 << 20);
    unsigned char headers[kSegyTextHeader + kSegyBinaryHeader];
    if (std::fread(headers, 1, kSegyTextHeader, in.get()) != kSegyTextHeader) {
        std::fprintf(err, "%s: Error - Could not read %d bytes of header from SEGY input file.\n",
                     program, kSegyTextHeader);
        return 3;
    }
    for (unsigned char &c : std::span(headers, kSegyTextHeader))
        c = kAscii[c];
    if (std::fread(headers + kSegyTextHeader, 1, kSegyBinaryHeader, in.get()) !=
        kSegyBinaryHeader) {
        std::fprintf(err, "%s: Error - Could not read %d bytes of header from SEGY input file.\n",
                     program, kSegyBinaryHeader);
        return 3;
    }
    SegyLayout layout;
    const SegyHeader kind = segy_layout(headers + kSegyTextHeader, convert, &layout);
    if (kind == SegyHeader::not_segy) {
        std::fprintf(err, "%s: Error - Input file is not a SEGY file\n", program);
        return 3;
    }
    if (kind == SegyHeader::unsupported) {
        std::fprintf(err, "%s: Error - Unsupported SEGY measurment type: %d\n", program,
                     layout.format);
        return 3;
    }
    const int samples = layout.samples, format = layout.format;
    const int sample_size = layout.sample_size, trace_size = layout.trace_size;
    const int32_t cell_type = layout.cell_type;
    if (o.toc) {
        std::fputs("\n------------SEGY file information------------\n", out);
        std::fprintf(out, "Title           \t: %s\n", "Imported from an SEGY file");
        std::fprintf(out, "Blocking factor \t: %d\n", trace_size);
        std::fprintf(out, "Number of bands \t: %d\n", 1);
        std::fprintf(out, "Cell size X, Y  \t: %f, %f\n", 1.0, 1.0);
        std::fprintf(out, "Measurement System: %d\n", format);
        std::fprintf(out, "# of cols\t: %d\n", samples);
        std::fputs("# of rows: To be counted\n", out);
        std::fputs("--------------------------------------------\n", out);
        std::fflush(out);
        return 0;
    }

    Outputs outputs;
    outputs.name(program, header, data);
    // Written beside the old data file, which it replaces when complete.
    std::unique_ptr<FILE, FileCloser> dst(open_data_stream(data));
    if (!dst) {
        std::fprintf(err, "%s: Error: Could not open the output data file [%s]\n", program,
                     data.c_str());
        return 4;
    }
    std::setvbuf(dst.get(), nullptr, _IOFBF, 1 << 20);
    std::vector<unsigned char> trace(static_cast<size_t>(trace_size));
    if (std::fwrite(headers, 1, sizeof headers, dst.get()) != sizeof headers) {
        std::fprintf(err, "%s: Error: Could not write output header\n", program);
        dst.reset();
        outputs.remove();
        return 13;
    }
    int traces = 0;
    int status = 0;
    const size_t sample_bytes = static_cast<size_t>(samples) * static_cast<size_t>(sample_size);
    for (;;) {
        const size_t got = std::fread(trace.data(), 1, trace.size(), in.get());
        // A file that ends before its first whole trace has nothing to import: that is a
        // failure, not an empty dataset.
        if (got == 0 && !std::ferror(in.get()) && traces > 0)
            break;
        if (got != trace.size()) {
            std::fprintf(err, "%s: Error: Could not read input line %d(%d %d)\n", program, traces,
                         static_cast<int>(got), trace_size);
            if (std::ferror(in.get()) || traces == 0)
                status = 1;
            break;
        }
        if (convert)
            segy_convert_trace(trace.data(), samples, format);
        if (std::fwrite(trace.data() + kSegyTraceHeader, 1, sample_bytes, dst.get()) !=
            sample_bytes) {
            std::fprintf(err, "%s: Error: Could not write output line %d\n", program, traces);
            status = 11;
            break;
        }
        if (o.gui ? traces % 10 == 0 : o.verbose > 0)
            std::fprintf(out, "Processing line %d\n", traces);
        ++traces;
    }
    if (status == 0 && std::fflush(dst.get()) != 0) {
        std::fprintf(err, "%s: Error: Could not write output line %d\n", program, traces);
        status = 11;
    }
    if (std::fclose(dst.release()) != 0 && status == 0) {
        std::fprintf(err, "%s: Error: Could not write output line %d\n", program, traces);
        status = 11;
    }
    if (status != 0) {
        outputs.remove();
        return status;
    }
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, data.c_str(), samples, traces, 1, cell_type);
    kestrum::text::set_out(&h->DataFile, data);
    h->HeaderOffset = kSegyTextHeader + kSegyBinaryHeader;
    h->ByteOrder = !convert || byteorder() != 2 ? ByteOrder_MSBFirst : ByteOrder_LSBFirst;
    CoordSpace &cs = h->coordspace;
    kestrum::text::set_out(&cs.datum, o.datum);
    kestrum::text::set_out(&cs.projection, o.projection);
    if (KSS_strcasecmp(o.datum, "RAW") != 0) {
        cs.coordinate_type = CoordSys_EN;
        kestrum::text::set_out(&cs.units, "natural");
    }
    const int written = ep_dshdr(h, header.c_str());
    ef_dshdr(h);
    if (written != 0) {
        std::fprintf(err, "Error creatingcreate output dataset header file:'%s': %s\n",
                     header.c_str(), KSS_error_text());
        outputs.remove();
        return 1;
    }
    if (o.verbose && !o.gui)
        std::fputs("\n*** CONVERSION COMPLETE ***\n", out);
    std::fflush(out);
    return 0;
}

} // namespace

SegyHeader segy_layout(const unsigned char *binary, bool convert, SegyLayout *layout) {
    *layout = SegyLayout{};
    layout->samples = static_cast<int16_t>(binary[20] << 8 | binary[21]);
    layout->format = static_cast<int16_t>(binary[24] << 8 | binary[25]);
    if (layout->samples < 1)
        return SegyHeader::not_segy;
    switch (layout->format) {
    case 1:
    case 2:
        layout->sample_size = 4;
        layout->cell_type = CellType_IEEE4ByteReal;
        break;
    case 3:
        layout->sample_size = 2;
        layout->cell_type = CellType_Signed16BitInteger;
        break;
    case 4:
        layout->sample_size = 4;
        layout->cell_type = CellType_Signed32BitInteger;
        break;
    case 5:
        layout->sample_size = 1;
        layout->cell_type = CellType_Signed8BitInteger;
        break;
    default:
        return SegyHeader::unsupported;
    }
    if (convert && layout->format > 2)
        return SegyHeader::unsupported;
    layout->trace_size = kSegyTraceHeader + layout->samples * layout->sample_size;
    return SegyHeader::ok;
}

unsigned char segy_ascii(unsigned char ebcdic) {
    return kAscii[ebcdic];
}

uint32_t segy_ibm_to_ieee(uint32_t word) {
    const uint32_t sign = word & 0x80000000u;
    const uint32_t fraction = word & 0xFFFFFF;
    if (fraction == 0)
        return 0;
    const int shifts = normalising_shifts(fraction);
    const int exponent = 4 * static_cast<int>(word >> 24 & 0x7F) - 129 - shifts - 1;
    return ieee_bits(sign, exponent, fraction << shifts);
}

uint32_t segy_fixed_to_ieee(uint32_t word, int gain) {
    const uint32_t sign = word & 0x80000000u;
    const uint32_t magnitude = word >> 7 & 0xFFFFFF;
    if (magnitude == 0)
        return sign;
    const int shifts = normalising_shifts(magnitude);
    return ieee_bits(sign, 127 - gain - shifts - 1, magnitude << shifts);
}

void segy_convert_trace(unsigned char *trace, int samples, int format) {
    const int gain = static_cast<int16_t>(trace[168] << 8 | trace[169]);
    unsigned char *at = trace + kSegyTraceHeader;
    for (int i = 0; i < samples; ++i, at += 4) {
        const uint32_t w =
            uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
        const uint32_t bits = format == 1 ? segy_ibm_to_ieee(w) : segy_fixed_to_ieee(w, gain);
        std::memcpy(at, &bits, 4);
    }
}

int imp_segy_main(int argc, char **argv, bool convert) {
    import_signal_set_trap();
    return run(argc, argv, convert);
}

} // namespace kestrum::imp
