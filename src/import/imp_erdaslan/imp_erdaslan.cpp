// imp_erdaslan: an ERDAS LAN or GIS file copied whole (its 128-byte header included) into the
// output data file, or linked to it, with a ".kss" header written here that skips the LAN header.
// The registration of a LAN header is the map position of the centre of the upper-left cell.

#include "lan_header.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/geo/foreign_projections.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/util/options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

// Indexed directly by the header's map type, so the order is fixed: entry 0 is "Data File" and
// entry 20 the Hotine Oblique Mercator. A new entry also needs the bound in map_type_name changed.
const char *const kMapTypes[] = {"Data File",
                                 "UTM",
                                 "StatePlane",
                                 "Albers Conical Equal Area",
                                 "Lambert Conformal Conic",
                                 "Mercator",
                                 "Polar Stereographic",
                                 "Polyconic",
                                 "Equidistant Conic",
                                 "Transverse Mercator(TM)",
                                 "Stereographic",
                                 "Lambert Azimuthal Equal Area",
                                 "Azimuthal Equidistant",
                                 "Gnomic",
                                 "Orthographic",
                                 "General Vertical Near-Sided Perspective",
                                 "Sinusoidal",
                                 "Equirectangular",
                                 "Miller Cylindrical",
                                 "Van Der Grinten",
                                 "Oblique Mercator(Hotine)"};

// Indexed by the spheroid number of the projection file, 0 to 22. Entry 0 is a blank, so a
// projection left at number 0 prints nothing visible in the contents listing.
const char *const kSpheroids[] = {" ",
                                  "Clarke 1866",
                                  "Clarke 1880",
                                  "Bessel",
                                  "New International 1967",
                                  "International 1909",
                                  "WGS 72",
                                  "Everest",
                                  "WGS 66",
                                  "GRS 1980",
                                  "Airy",
                                  "Modified Everest",
                                  "Modified Airy",
                                  "Walbeck",
                                  "Southeast Asia",
                                  "Australian National",
                                  "Krasovsky",
                                  "Hough",
                                  "Mercury 1960",
                                  "Modified Mercury 1968",
                                  "Sphere of Radius 6370977m",
                                  "WGS 84",
                                  "Helmert"};

// Types 0 to 20 come from the table; 99 and 100 lie outside it and are tested one by one. Type 2
// gives "StatePlane", 100 gives "Geographic(lat/lon)", and 21 or a negative number gives
// "Unknown". The result is a literal that the caller must not free.
const char *map_type_name(int type) {
    if (type >= 0 && type <= 20)
        return kMapTypes[type];
    if (type == 99)
        return "Other Map";
    if (type == 100)
        return "Geographic(lat/lon)";
    return "Unknown";
}

const char *spheroid_name(int code) {
    // Both ends are tested because the number comes from a file: 21 gives "WGS 84", while 23 or -1
    // gives "Unknown" instead of reading past the table.
    return code >= 0 && code <= 22 ? kSpheroids[code] : "Unknown";
}

// Only prints; the caller decides whether the run ends. For a front end the text goes to standard
// output with a "MESSAGE:" prefix, otherwise to standard error, and both streams are flushed
// before returning.
void usage(bool gui, const char *program) {
    if (gui) {
        FILE *out = ksm_ReturnStdOut();
        std::fprintf(out, "MESSAGE: Usage: %s -tvxLPDg in_file outputfile\n", program);
        std::fputs("This import program imports data in the Erdas(tm) data format.\n-t Show Table "
                   "of Contents only. Do not copy from import.\n-q Query before reading tape -- "
                   "not available for X interface\n-v Verbose while reading file/tape.\n-x "
                   "OpenLook Windows Interface.\n-D geodetic_datum\n\t\tDefine the cordinate "
                   "space the dataset is in.\n-P geodetic_projection\n\t\tDefine the given "
                   "projection of the dataset coord-space.\n-g Debug on.\n-L symbolic link data "
                   "file -- not available for X interface\n",
                   out);
        std::fflush(out);
        return;
    }
    FILE *err = ksm_ReturnStdErr();
    std::fprintf(err, "\nUsage: %s -tvxLPDg in_file outputfile\n", program);
    std::fputs("\nThis import program imports data in the Erdas(tm) data format.\n", err);
    std::fputs("-t Show Table of Contents only. Do not copy from import.\n-q Query before reading "
               "tape\n-v Verbose while reading file/tape.\n-x OpenLook Windows Interface.\n-D "
               "geodetic_datum\n\t\tDefine the cordinate space the dataset is in.\n-P "
               "geodetic_projection\n\t\tDefine the given projection of the dataset "
               "coord-space.",
               err);
    std::fputs("\n-g Debug on.\n", err);
    std::fputs("\n-L symbolic link data file\n", err);
    std::fflush(err);
}

bool raw(const char *text) {
    // Compares three characters without regard to case, so "raw" matches and so does a longer word
    // that begins with it, such as "RAW2".
    return KSS_strncasecmp(text, "RAW", 3) == 0;
}

// State of one run, filled in stages: the switches first, then the file names, then the coordinate
// space and last the LAN header. print_contents, header_text and copy_data take it as const and
// rely on the stages before them being done.
struct Run {
    const char *program = "imp_erdaslan";
    bool toc = false, verbose = false, gui = false, link = false, debug = false;
    // Null means the switch was not given. These are plain pointers to the argument text, not
    // copies, so that text has to outlive the run.
    const char *datum_switch = nullptr, *projection_switch = nullptr;
    std::string input, header_name, data_name;
    // "RAW" is the value that stands when neither the switches nor a projection file supply
    // something better.
    std::string datum = "RAW", projection = "RAW", coordinate_type = "RAW";
    // Set only when the projection file was needed and could not be opened; header_text then
    // labels the registration MetersX and MetersY instead of Eastings and Northings.
    bool projection_file_missing = false;
    LanHeader lan;
};

// Draws on two sources: the map type, sizes and registration come from the LAN header, while the
// spheroid and zone come from the projection file. When that file was not read, the last two show
// the defaults of LanProjection.
void print_contents(const Run &r, const LanProjection &pro) {
    const LanHeader &h = r.lan;
    FILE *out = ksm_ReturnStdOut();
    const char *unit = h.map_type == 2 ? "feet" : h.map_type == 100 ? "degrees" : "meters";
    const char *packing = h.packing == 0 ? "8 bit" : h.packing == 1 ? "4 bit" : "16 bit";
    std::fputs("\n------------ERDAS file information------------\n", out);
    std::fprintf(out, "Title                : %s\n", "Imported from an ERDAS LAN file");
    std::fprintf(out, "ERDAS type           : %s\n", h.file_type);
    std::fprintf(out, "Blocking factor      : %lld\n", static_cast<long long>(h.line_bytes()));
    std::fprintf(out, "Number of bands      : %d\n", h.bands);
    std::fprintf(out, "Map Projection type  : %s\n", map_type_name(h.map_type));
    std::fprintf(out, "Spheroid type        : %s\n", spheroid_name(pro.spheroid));
    std::fprintf(out, "Zone number (optl)   : %d\n", pro.zone);
    std::fprintf(out, "Data Type:           : %s\n", packing);
    std::fprintf(out, "Cell size X, Y       : %.2f, %.2f (%s)\n", h.cell_x, h.cell_y, unit);
    std::fprintf(out, "Cell Registration pt : %.2f, %.2f\n", h.x, h.y);
    std::fprintf(out, "# of lines, cols     : %d, %d\n", h.lines, h.cells);
    std::fputs("--------------------------------------------\n", out);
    std::fflush(out);
}

// Builds the whole header in memory, so the caller can write it with one call and compare a single
// length. It needs r.lan parsed and the coordinate space settled, because the labels of the
// registration depend on both.
std::string header_text(const Run &r) {
    using kestrum::text::format_text;
    const LanHeader &h = r.lan;
    std::string t = format_text("# Original file type:\t%s %s\n#\n", "ERDAS(tm) ", h.file_type);
    t += "DatasetHeader Begin\n\tVersion\t\t= \"4.0\"\n\tDatasetType\t= KSStorage\n\tDataType\t= "
         "Raster\n";
    // The samples are copied without swapping bytes, so the header must state the byte order they
    // have in the LAN file.
    t += format_text("\tByteOrder\t= %s\n", "LSBFirst");
    // The copied or linked data file still starts with the LAN header, so the first sample lies
    // this many bytes in. Dropping the header from the copy would mean changing this value too.
    t += format_text("\tHeaderOffset\t= %d\n", kLanHeaderBytes);
    t += "\tCoordinateSpace Begin\n";
    t += format_text("\t\tDatum\t\t= \"%s\"\n", r.datum.c_str());
    t += format_text("\t\tProjection\t= \"%s\"\n", r.projection.c_str());
    t += format_text("\t\tCoordinateType\t= %s\n", r.coordinate_type.c_str());
    t += format_text("\t\tRotation\t= %s\n", "0:0:0.0");
    // Map type 2 is State Plane, whose lengths print_contents also labels as feet; for other types
    // no unit is written.
    if (h.map_type == 2)
        t += "\t\tUnits   \t= \"US SURVEY FOOT\"\n";
    t += "\tCoordinateSpace End\n";
    t += "\tRasterInfo Begin\n";
    t += format_text("\t\tCellType\t= Unsigned%sBitInteger\n", h.packing == 2 ? "16" : "8");
    // Cell dimensions are written only when both are nonzero; if either is zero the whole CellInfo
    // block is left out.
    if (h.cell_x != 0 && h.cell_y != 0) {
        t += "\t\t\tCellInfo Begin\n";
        t += format_text("\t\t\t\tXdimension\t= %lf\n", h.cell_x);
        t += format_text("\t\t\t\tYdimension\t= %lf\n", h.cell_y);
        t += "\t\t\tCellInfo End\n";
    }
    t += format_text("\t\tNrOfLines\t= %d\n", h.lines);
    t += format_text("\t\tNrOfCellsPerLine= %d\n", h.cells);
    t += format_text("\t\tNrOfBands\t= %d\n", h.bands);
    // Map type 0 is a plain data file with no map position, so it gets no registration at all.
    if (h.map_type != 0) {
        // The registration names the centre of the first cell.
        t += "\t\tRegistrationCellX\t= 0.5\n\t\tRegistrationCellY\t= 0.5\n";
        t += "\t\tRegistrationCoord Begin\n";
        // The header's map type decides first, so a geographic file keeps Latitude and Longitude
        // even when its projection file is missing. Here y is the latitude and x the longitude,
        // hence the reversed order against the branches below.
        if (h.map_type == 100) {
            t += format_text("\t\t\tLatitude  = %f\n", h.y);
            t += format_text("\t\t\tLongitude  = %f\n", h.x);
        } else if (r.projection_file_missing) {
            t += format_text("\t\t\tMetersX  = %f\n", h.x);
            t += format_text("\t\t\tMetersY  = %f\n", h.y);
        } else {
            t += format_text("\t\t\tEastings  = %f\n", h.x);
            t += format_text("\t\t\tNorthings  = %f\n", h.y);
        }
        t += "\t\tRegistrationCoord End\n";
    }
    // Bands are numbered from 1: a file of three bands gets "Band 1", "Band 2" and "Band 3".
    for (int k = 1; k <= h.bands; ++k)
        t += format_text("\tBandId Begin\n\t\tValue=\"Band %d\"\n\tBandId End\n", k);
    t += "\tRasterInfo End\nDatasetHeader End\n";
    return t;
}

// The coordinate space from the switches or the projection file.
LanProjection coordinate_space(Run &r, const std::string &pro_name) {
    // Returned with its defaults when the switches win or the file cannot be opened, so callers
    // can print it in either case.
    LanProjection pro;
    // The switches count only as a pair: with one missing, or either starting with RAW, both are
    // passed over and the projection file decides. With both usable, that file is not opened and
    // no warning about it can appear.
    if (r.datum_switch && r.projection_switch && !raw(r.datum_switch) &&
        !raw(r.projection_switch)) {
        r.datum = r.datum_switch;
        r.projection = r.projection_switch;
        r.coordinate_type = "EN";
        return pro;
    }
    FILE *in = std::fopen(pro_name.c_str(), "re");
    if (!in) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Warning: Could not open the ERDAS PRO file [%s]\n",
                     r.program, pro_name.c_str());
        std::fprintf(ksm_ReturnStdErr(), "%s: Warning: \"RAW\" coordinate system will be used\n",
                     r.program);
        // A missing projection file is a warning, not an error: datum, projection and coordinate
        // type keep their initial "RAW" and the import goes on.
        r.projection_file_missing = true;
        return pro;
    }
    pro = read_lan_projection(in);
    std::fclose(in);
    // Shared by the UTM branch and the fallback branch. A null from lan_spheroid_datum means the
    // number has no known datum; a warning is printed and "WGS84" takes its place, so the result
    // is never null.
    auto datum_of = [&r](int spheroid) {
        const char *d = lan_spheroid_datum(spheroid);
        if (!d) {
            std::fprintf(ksm_ReturnStdErr(),
                         "%s: Warning: Could not map spheroid  - using \"WGS84\"\n", r.program);
            d = "WGS84";
        }
        return std::string(d);
    };
    // This code comes from the projection file and is separate from the header's map type. It
    // chooses the coordinate space, while header_text chooses the registration labels by the map
    // type.
    if (pro.code == 1) {
        // The zone goes straight into the name: zone 17 gives "NUTM17".
        r.projection = kestrum::text::format_text("NUTM%d", pro.zone);
        r.coordinate_type = "EN";
        r.datum = datum_of(pro.spheroid);
    } else if (pro.code == 2) {
        // Both buffers start as "RAW", so a lookup that leaves them untouched still yields a valid
        // name. The lookup is not told their length, so they must stay large enough for its
        // longest name.
        char projection[64] = "RAW", datum[64] = "RAW";
        state_plane2gdt_code(pro.zone, projection, datum);
        r.projection = projection;
        r.datum = datum;
        r.coordinate_type = "EN";
    } else {
        // Other projection codes have no mapping here, so the projection and coordinate type are
        // RAW, though the datum is still taken from the spheroid.
        r.projection = "RAW";
        r.coordinate_type = "RAW";
        r.datum = datum_of(pro.spheroid);
    }
    return pro;
}

// Loops because write may accept only part of the bytes: of 1000 bytes with 600 taken, the next
// turn writes the remaining 400 from the advanced pointer. A count of zero succeeds without a
// call.
bool write_all(int fd, const unsigned char *bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        // A signal that interrupts the call before it wrote anything is no failure; the same bytes
        // are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The header and the lines, copied; 0 or the status of the failure.
int copy_data(const Run &r, FILE *in, int out, const unsigned char (&head)[kLanHeaderBytes]) {
    // The caller has already read these bytes from the input, so the stream now stands at the
    // first line. They are written unchanged first, which keeps the offset given in the header
    // text true.
    if (!write_all(out, head, kLanHeaderBytes)) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Error: Could not write output header\n", r.program);
        return 13;
    }
    // The output size follows from the header: 100 lines of 300 bytes give 128 + 30000 = 30128
    // bytes. The caller has checked that the line length and line count are at least 1.
    const int64_t bytes = r.lan.line_bytes();
    std::vector<unsigned char> line(static_cast<size_t>(bytes));
    for (int l = 0; l < r.lan.lines; ++l) {
        // A short read, whether from an error or a file that ends early, stops the copy. The line
        // number in the message counts from 0.
        if (std::fread(line.data(), 1, line.size(), in) != line.size()) {
            std::fprintf(ksm_ReturnStdErr(), "%s: Error: Could not read input line %d\n", r.program,
                         l);
            return 10;
        }
        if (!write_all(out, line.data(), line.size())) {
            std::fprintf(ksm_ReturnStdErr(), "%s: Error: Could not write output line %d\n",
                         r.program, l);
            return 11;
        }
        // The percentage is worked out in 64 bits so that a large line count cannot overflow.
        // After the 50th of 200 lines, l is 49 and the gauge shows 50 * 100 / 200 = 25.
        if (r.gui)
            ix_update_gauge(static_cast<int>(int64_t{l + 1} * 100 / r.lan.lines));
        else if (r.verbose)
            std::fprintf(ksm_ReturnStdOut(), "\rProcessing line %d of %d", l, r.lan.lines);
    }
    return 0;
}

// Statuses: 1 for bad arguments or an output that clashes with the input, 2 for a wrong output
// suffix, 3 for an unusable input, 4 when the data file cannot be opened, 5 when the results
// cannot be put in place, and 10, 11 or 13 from copy_data.
int run_lan(int argc, char **argv) {
    Run r;
    r.program = argc > 0 ? argv[0] : "imp_erdaslan";
    progname = r.program;
    bool unsupported = false, bad_switch = false;
    int c;
    // The loop only records switches and acts on them afterwards, so their order does not matter:
    // an -x after a bad switch still gives the front-end form of the usage text.
    while ((c = ksm_getopt(argc, argv, "wtqvxLr:D:P:s:f:l:c:b:g?")) != -1) {
        switch (c) {
        case 't':
            r.toc = true;
            break;
        case 'v':
            r.verbose = true;
            break;
        case 'x':
            r.gui = true;
            break;
        case 'L':
            r.link = true;
            break;
        case 'D':
            r.datum_switch = ksm_optarg;
            break;
        case 'P':
            r.projection_switch = ksm_optarg;
            break;
        case 'g':
            r.debug = true;
            break;
        case 'w':
            unsupported = false;
            break;
        default:
            if (unused_general_switch(c))
                unsupported = true;
            else
                bad_switch = true;
            break;
        }
    }
    if (bad_switch) {
        usage(r.gui, r.program);
        return 1;
    }
    if (r.gui)
        ix_set_selected_gui();
    // Switches that are accepted but have no effect here bring a message and the usage text, and
    // then the run continues.
    if (unsupported) {
        std::fputs("MESSAGE: Options - r,u,s,l,f,c,b,q - not supported, will continue\n\n",
                   ksm_ReturnStdOut());
        usage(r.gui, r.program);
    }
    const int names = argc - ksm_optind;
    // An import needs exactly two names. A contents listing needs the input only and tolerates a
    // second name, which it does not use.
    if ((!r.toc && names != 2) || (r.toc && (names < 1 || names > 2))) {
        std::fprintf(ksm_ReturnStdErr(),
                     r.toc ? "%s: Input filename must be specified\n"
                           : "%s: Input and Output filenames must be specified\n",
                     r.program);
        usage(r.gui, r.program);
        return 1;
    }
    r.input = argv[ksm_optind];
    if (names == 2) {
        // The name is cut to 254 characters before the suffix test, so that test and the data file
        // name both work on the cut form.
        r.header_name = std::string(argv[ksm_optind + 1]).substr(0, 254);
    }
    if (!r.toc) {
        const std::string &h = r.header_name;
        // Five characters is the least that leaves a data file name: "a.kss" gives the data file
        // "a", while ".kss" alone would leave nothing. The comparison is case-sensitive.
        if (h.size() < 5 || h.compare(h.size() - 4, 4, ".kss") != 0) {
            std::fprintf(ksm_ReturnStdErr(), "%s: Error: Output name [%s] must end with .kss\n",
                         r.program, h.c_str());
            return 2;
        }
        r.data_name = h.substr(0, h.size() - 4);
        if (r.link && (r.verbose || r.debug))
            std::fprintf(ksm_ReturnStdOut(), "Inputfile = %s Outputfile = %s\n", r.input.c_str(),
                         r.data_name.c_str());
        // Tested before any file is opened, so a refusal leaves everything on disk as it was.
        if (!output_is_not_input(r.input.c_str(), r.header_name.c_str(), r.data_name.c_str()))
            return 1;
    }
    // Tested apart because opening a directory for reading can succeed and fail only at the first
    // read, which would give a less helpful message.
    if (isdirectory(r.input.c_str())) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Error: Input file [%s] is a directory!\n", r.program,
                     r.input.c_str());
        return 3;
    }
    FILE *in = std::fopen(r.input.c_str(), "rbe");
    if (!in) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Error: Could not open input file [%s]\n", r.program,
                     r.input.c_str());
        return 3;
    }
    // Closes the input on every return below, including the error paths. It is declared before the
    // output objects and so is destroyed after them.
    struct Closer {
        FILE *f;
        ~Closer() { std::fclose(f); }
    } closer{in};
    unsigned char head[kLanHeaderBytes];
    if (std::fread(head, 1, kLanHeaderBytes, in) != kLanHeaderBytes) {
        std::fprintf(ksm_ReturnStdErr(),
                     "%s: Error - Could not read %d bytes of header from ERDAS input file.\n",
                     r.program, kLanHeaderBytes);
        return 3;
    }
    const LanProjection pro = coordinate_space(r, lan_projection_file(r.input));
    r.lan = parse_lan_header(head);
    // Guards the rest of the run: copy_data sizes its buffer by the line length, and the gauge
    // divides by the line count.
    if (r.lan.lines < 1 || r.lan.cells < 1 || r.lan.line_bytes() < 1) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Error - Input file is not a ERDAS file\n", r.program);
        return 3;
    }
    // The listing ends here, before any output object exists, so this mode creates and replaces
    // nothing.
    if (r.toc) {
        print_contents(r, pro);
        return 0;
    }
    // The header and data file are replaced as a pair: until both are in place the old
    // dataset is held, and a failure or a kill request puts it back. A link is made in a
    // private folder beside the data file once the header is written, and takes its place.
    Outputs outputs;
    outputs.name(r.program, r.header_name, r.link ? std::string() : r.data_name);
    kestrum::WriteBeside link;
    kestrum::FileReplacement data_file;
    int out = -1;
    if (!r.link) {
        out = open_data_file(r.data_name, data_file);
        if (out < 0) {
            std::fprintf(ksm_ReturnStdErr(),
                         "%s: Error: Could not open the output data file [%s]\n", r.program,
                         r.data_name.c_str());
            return 4;
        }
    }
    // Common exit for failures once outputs are in play. It captures by reference, so it sees the
    // current out: a data file still open is closed without being accepted before outputs.remove
    // runs. It hands back the status so that callers can return it directly.
    const auto fail = [&](int status) {
        if (out >= 0)
            close_data_file(out, data_file, false);
        outputs.remove();
        return status;
    };
    const int status = r.link ? 0 : copy_data(r, in, out, head);
    if (status != 0)
        return fail(status);
    // The header is written once the data are; a failed write leaves the old one.
    FILE *kss = kestrum::open_replacing_stream(r.header_name.c_str());
    bool header_ok = kss != nullptr;
    if (kss) {
        const std::string text = header_text(r);
        header_ok = std::fwrite(text.data(), 1, text.size(), kss) == text.size();
        // fclose stands first so that it runs even after a short write; the other order would skip
        // it and leak the stream. Its result matters because buffered bytes may fail only at this
        // point.
        header_ok = std::fclose(kss) == 0 && header_ok;
    }
    if (r.verbose && !r.gui)
        std::fputs("\n*** CONVERSION COMPLETE ***\n", ksm_ReturnStdOut());
    if (header_ok) {
        if (out >= 0) {
            header_ok = close_data_file(out, data_file, true);
            // The descriptor is finished with whether or not the close succeeded; -1 keeps fail
            // from closing it a second time.
            out = -1;
        } else if (r.link) {
            header_ok = link.begin(r.data_name) &&
                        ::symlink(r.input.c_str(), link.path().c_str()) == 0 &&
                        link.place(r.data_name);
        }
    }
    if (!header_ok) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Error: Could not open the output kss file [%s]\n",
                     r.program, r.header_name.c_str());
        return fail(5);
    }
    // Success is reported only when keep succeeds; otherwise the outputs are undone like any other
    // failure to put them in place.
    return outputs.keep() ? 0 : fail(5);
}

} // namespace

int imp_erdaslan_main(int argc, char **argv) {
    return run_own_program(run_lan, argc, argv);
}

} // namespace kestrum::imp
