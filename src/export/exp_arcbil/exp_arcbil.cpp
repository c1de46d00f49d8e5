// exp_arcbil: the rename of the data file (undone when the dataset header cannot follow it), then
// the ARC/INFO header: byte order, skipped bytes, bits, cell sizes, sizes and the centre of the
// top-left cell.

#include "exp_arcbil.h"

#include "export_file.h"
#include "ix_export.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::exp {
namespace {

constexpr double kDegrees = 57.29577951308232;

std::string owned(char *s) {
    std::string r = s ? s : "";
    safe_free(s);
    return r;
}

bool ends_with_bil(const std::string &name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".bil") == 0;
}

const char *cell_type_text(int cell_type) {
    static const char *const kTexts[] = {
        "Raster data type - Unknown\n",
        "Raster data type - Unknown\n",
        "Raster data type - Unsigned 8 Bit Integer\n",
        "Raster data type - Unsigned 16 Bit Integer\n",
        "Raster data type - Unsigned 32 Bit Integer\n",
        "Raster data type - 8 Bit Integer\n",
        "Raster data type - 16 Bit Integer\n",
        "Raster data type - 32 Bit Integer\n",
        "Raster data type - IEEE 4 byte real\n",
        "Raster data type - IEEE 8 byte real\n",
    };
    return cell_type >= 0 && cell_type <= 9 ? kTexts[cell_type] : kTexts[0];
}

void print_contents(const DatasetHeader *h, const std::string &input) {
    const RasterInfo &r = h->rasterinfo;
    ix_verbose_text("-------Export ARC/INFO Image-------\n\n");
    ix_verbose_text("Input file - %s\n", input.c_str());
    ix_verbose_text("CoordSpace - %s %s\n", h->coordspace.datum ? h->coordspace.datum : "",
                    h->coordspace.projection ? h->coordspace.projection : "");
    ix_verbose_text("Header offset - %d\n", static_cast<int>(h->HeaderOffset));
    if (h->DataType == DataType_Vector) {
        ix_verbose_text("Vector Dataset\n");
        ix_verbose_text("Cannot process a vector dataset using this export\n");
    } else {
        ix_verbose_text("Raster Dataset\n");
    }
    ix_verbose_text("%s", h->ByteOrder == ByteOrder_MSBFirst   ? "ByteOrder - MSB\n"
                          : h->ByteOrder == ByteOrder_LSBFirst ? "ByteOrder - LSB\n"
                                                               : "ByteOrder - NONE\n");
    ix_verbose_text("%s", cell_type_text(r.CellType));
    if (r.CellType == 8 || r.CellType == 9)
        ix_verbose_text("WARNING: ARC/INFO does not support this data type\n");
    ix_verbose_text("Number of bits - %d\n", r.CellSize * 8);
    ix_verbose_text("Number of bands - %d\n", r.NrOfBands);
    ix_verbose_text("Number of rows & columns - %d %d\n", r.NrOfLines, r.NrOfCellsPerLine);
    ix_verbose_text("X and Y dimensions - %lf %lf\n", r.cellinfo.Xdimension, r.cellinfo.Ydimension);
}

// The directory of a path as the system takes it (no "." or ".." resolved before the links).
std::string parent_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Renames `from` to `to` unless `to` exists (as anything, even a dangling link): 0, or -1 with
// errno (EEXIST when `to` exists).
int rename_without_replacing(const char *from, const char *to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the no-replace rename: a second name, then the first one removed.
    if (link(from, to) != 0)
        return -1;
    if (kestrum::sys::calls.unlink(from) != 0) {
        const int error = errno;
        kestrum::sys::calls.unlink(to);
        errno = error;
        return -1;
    }
    return 0;
}

// The data file renamed to end in ".bil" and the dataset header rewritten to name it; the
// rename is undone when the header cannot be rewritten. Only the dataset's own data file, beside
// its header, is renamed, and never over an existing file. False after the message.
bool rename_data_file(DatasetHeader *h, const std::string &input, const char *program) {
    std::string data =
        h->DataFile && *h->DataFile ? h->DataFile : owned(KSM_strip_ext(input.c_str()));
    if (ends_with_bil(data))
        return true;
    // A data file named relative to its header lies in the header's directory.
    std::string path = data;
    if (!KSM_path_is_abs(data.c_str()))
        path = owned(KSM_get_dirname(input.c_str())) + "/" + data;
    const std::string target = path + ".bil";
    if (!KSM_path_in_directory(path.c_str(), parent_of(input).c_str())) {
        ix_error_text("%s: Error: Unable to rename %s to %s\n", program, path.c_str(),
                      target.c_str());
        ix_error_text("The data file is not in the directory of the dataset header %s; nothing "
                      "was changed.\n",
                      input.c_str());
        return false;
    }
    ix_verbose_text("For compatability with Arc/Info this export will move %s to %s.\n",
                    path.c_str(), target.c_str());
    ix_verbose_text("The Kestrum dataset header will be adjusted to reflect this change.\n");
    struct stat st {};
    if (kestrum::sys::calls.lstat(target.c_str(), &st) == 0 ||
        rename_without_replacing(path.c_str(), target.c_str()) != 0) {
        const bool exists = errno == EEXIST || kestrum::sys::calls.lstat(target.c_str(), &st) == 0;
        ix_error_text("%s: Error: Unable to rename %s to %s\n", program, path.c_str(),
                      target.c_str());
        if (exists)
            ix_error_text("%s already exists and is left as it is; nothing was changed.\n",
                          target.c_str());
        return false;
    }
    safe_free(h->DataFile);
    h->DataFile = strsave((data + ".bil").c_str());
    if (ep_dshdr(h, input.c_str()) != 0) {
        ix_error_text("%s\n", KSS_error_text());
        rename_without_replacing(target.c_str(), path.c_str());
        return false;
    }
    return true;
}

struct Placement {
    Dscoord corner{}; // centre of the top-left cell
    double xdim = 0, ydim = 0;
    bool geodetic = false;
};

bool place(const DatasetHeader *h, Placement *p) {
    p->geodetic = h->coordspace.projection && strcasecmp(h->coordspace.projection, "GEODETIC") == 0;
    const int rc = p->geodetic ? cvt_cell_to_coord(h, 0.5, 0.5, &p->corner)
                               : cvt_cell_to_nonLL_coord(h, 0.5, 0.5, &p->corner);
    if (rc != 0)
        return false;
    if (p->geodetic) {
        // Degrees, like the corner that follows.
        p->xdim = h->rasterinfo.cellinfo.Xdimension;
        p->ydim = h->rasterinfo.cellinfo.Ydimension;
        return true;
    }
    Dscoord next{};
    if (cvt_cell_to_nonLL_coord(h, 1.5, 1.5, &next) != 0)
        return false;
    CoordSpace en = h->coordspace;
    if (en.coordinate_type == CoordSys_LL)
        en.coordinate_type = CoordSys_EN;
    delta_coords_meters(&en, &next, &p->corner, &p->xdim, &p->ydim);
    return true;
}

bool write_hdr(FILE *f, const DatasetHeader *h, const std::string &input, const Placement &p,
               bool talk) {
    const RasterInfo &r = h->rasterinfo;
    bool ok = true;
    auto put = [&](const char *format, auto... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        ok = ok && std::fprintf(f, format, args...) >= 0;
#pragma GCC diagnostic pop
    };
    if (input.size() < 200)
        put("# ARC/INFO file created from Kestrum %s file \n", input.c_str());
    else
        put("%s", "# ARC/INFO file created from Kestrum \n");
    if (h->ByteOrder == ByteOrder_MSBFirst)
        put("%s", "byteorder M\n");
    else if (h->ByteOrder == ByteOrder_LSBFirst)
        put("%s", "byteorder I\n");
    if (h->HeaderOffset > 0)
        put("skipbytes %d\n", static_cast<int>(h->HeaderOffset));
    put("nbits %d\n", r.CellSize * 8);
    put("xdim %.13lf\n", p.xdim);
    put("ydim %.13lf\n", p.ydim);
    put("ncols %d\n", r.NrOfCellsPerLine);
    put("nrows %d\n", r.NrOfLines);
    put("nbands %d\n", r.NrOfBands);
    double x = p.corner.x, y = p.corner.y;
    if (p.geodetic && h->coordspace.coordinate_type == CoordSys_LL) {
        x *= kDegrees;
        y *= kDegrees;
    }
    if (talk)
        ix_verbose_text("Origin - (%lf,%lf)\n", x, y);
    if (p.geodetic) {
        put("ulxmap %.13lf\n", x);
        put("ulymap %.13lf\n", y);
    } else {
        put("ulxmap %lf\n", x);
        put("ulymap %lf\n", y);
    }
    return ok;
}

void describe(const DatasetHeader *h, const std::string &input) {
    const RasterInfo &r = h->rasterinfo;
    ix_verbose_text("Input file - %s\n", input.c_str());
    ix_verbose_text("CoordSpace - %s %s\n", h->coordspace.datum ? h->coordspace.datum : "",
                    h->coordspace.projection ? h->coordspace.projection : "");
    ix_verbose_text("Header offset - %d\n", static_cast<int>(h->HeaderOffset));
    if (r.CellType == 8)
        ix_verbose_text("WARNING: ARC/INFO does not support this data type - 4 Byte Real\n");
    if (r.CellType == 9)
        ix_verbose_text("WARNING: ARC/INFO does not support this data type - 8 Byte Real\n");
    ix_verbose_text("Number of bits - %d\n", r.CellSize * 8);
    ix_verbose_text("Number of bands - %d\n", r.NrOfBands);
    ix_verbose_text("Number of rows & columns - %d %d\n", r.NrOfLines, r.NrOfCellsPerLine);
    ix_verbose_text("X and Y dimensions - %lf %lf\n", r.cellinfo.Xdimension, r.cellinfo.Ydimension);
    ix_verbose_text("Origin - (%lf,%lf)\n", r.RegistrationCoord.x, r.RegistrationCoord.y);
    ix_verbose_text("Registration Cell - %lf %lf\n", r.RegistrationCellX, r.RegistrationCellY);
}

void warnings(const Placement &p, int bits) {
    if (bits > 32) {
        ix_verbose_text("Warning The number of bits per pixels is %d\n", bits);
        ix_verbose_text("        ARCView 1.0 and other packages may not be able to handle this\n");
    }
    if (p.geodetic) {
        ix_verbose_text("Warning: This is a Geodetic dataset.\n");
        ix_verbose_text("         units will be output in decimal degrees of latitude/longitude\n");
    }
    if (p.xdim != p.ydim) {
        ix_verbose_text("Warning This datasets has different cell sizes\n");
        ix_verbose_text("        X dimension (%lf) Y dimension (%lf)\n", p.xdim, p.ydim);
        ix_verbose_text("        ARC/View 1.0 and other packages may not be able to handle "
                        "this.\n");
    }
}

} // namespace

int exp_arcbil_parse(int argc, char **argv, ArcBilSwitches *out) {
    ix_set_accepted_inputs(0x2600F);
    ix_set_selected_export();
    ksm_optind = 1;
    ksm_opterr = 0;
    bool failed = false;
    int c;
    while ((c = ksm_getopt(argc, argv, "xvgtVl:c:b:s:C:D:P:r:f:m:n:o:p:a:q?")) != -1) {
        if (ix_select_by_switch(c)) {
            out->verbose = out->verbose || c == 'v';
            out->debug = out->debug || c == 'g';
            out->toc = out->toc || c == 't';
        } else if (ksm_optopt == '?') {
            failed = true;
        } else if (!arc_switch_without_use(c)) {
            arc_unknown_switch(ksm_optopt);
        }
    }
    if (out->debug) {
        ix_verbose_text("Total of %d arguments:\n", argc);
        std::string all;
        for (int i = 0; i < argc; ++i)
            all += (i ? " " : "") + std::string(argv[i] ? argv[i] : "");
        ix_verbose_text("%s\n", all.c_str());
        ix_verbose_text("ksm_optind is %d of argc %d\n", ksm_optind, argc);
    }
    const char *program = argc > 0 && argv[0] ? argv[0] : "exp_arcbil";
    if (!failed && ksm_optind >= argc) {
        ix_error_text("%s: Input filename must be specified\n", program);
        failed = true;
    } else if (!failed && std::strlen(argv[ksm_optind]) <= 2) {
        ix_error_text("%s: a null input filename was given '%s'\n", program, argv[ksm_optind]);
        failed = true;
    }
    if (failed) {
        ix_usage();
        ix_error_text("Unable to proceed with export\n");
        return 1;
    }
    out->input = argv[ksm_optind];
    if (out->verbose)
        ix_verbose_text("Input filename %s\n", out->input);
    return -1;
}

int exp_arcbil_main(int argc, char **argv) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "exp_arcbil";
    progname = program;
    import_signal_set_trap();
    ArcBilSwitches sw;
    if (int rc = exp_arcbil_parse(argc, argv, &sw); rc >= 0)
        return rc;
    char *absolute = nullptr;
    std::string input = sw.input;
    if (KSM_build_abs_fspec(&absolute, nullptr, sw.input) == 0 && absolute)
        input = absolute;
    else
        ix_error_text("%s: Unable to find file %s\n", program, sw.input);
    safe_free(absolute);
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, input.c_str()) != 0) {
        ix_error_text("%s: Unable to get dataset header: %s\n%s\n", program, input.c_str(),
                      KSS_error_text());
        return 1;
    }
    struct Free {
        DatasetHeader *h;
        ~Free() { ef_dshdr(h); }
    } free_header{h};
    if (h->algorithm) {
        const std::string ext = owned(KSM_get_ext(input.c_str()));
        if (strcasecmp(ext.c_str(), ".alg") == 0)
            ix_error_text("%s: Unable to process this file as it is an algorithm.\n\n", program);
        else
            ix_error_text("%s: Unable to process this file as it is a virtual dataset\n\n",
                          program);
        ix_error_text("In order to export this file you must use Kestrum to save the \nfile to a "
                      "physical dataset on disk and then perform the export on that.\n");
        return 1;
    }
    if (sw.toc) {
        print_contents(h, input);
        return 0;
    }
    if (sw.debug)
        ix_verbose_text("Checking for valid raster data type.\n");
    if (h->DataType != DataType_Raster) {
        ix_error_text("%s: Invalid Data Type\n", program);
        return 1;
    }
    Placement p;
    if (!place(h, &p)) {
        ix_error_text("%s: Unable to get dataset header: %s\n%s\n", program, input.c_str(),
                      KSS_error_text());
        return 1;
    }
    if (!rename_data_file(h, input, program))
        return 1;
    const std::string hdr = owned(KSM_strip_ext(input.c_str())) + ".hdr";
    ExportFile out;
    if (!out.open(hdr, program)) {
        ix_error_text("%s: Unable to open output header file: %s\n", program, hdr.c_str());
        return 1;
    }
    if (sw.debug)
        ix_verbose_text("Successfully opened outout header file %s\n", hdr.c_str());
    const bool talk = sw.verbose || sw.debug;
    if (talk)
        describe(h, input);
    warnings(p, h->rasterinfo.CellSize * 8);
    if (talk)
        ix_verbose_text("Output Registration Cell - 0.5,0.5\n");
    if (!write_hdr(out.stream(), h, input, p, talk) || !out.close()) {
        ix_error_text("%s: Unable to open output header file: %s\n", program, hdr.c_str());
        return 1;
    }
    return 0;
}

} // namespace kestrum::exp
