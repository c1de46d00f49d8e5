// Drives the object layer from the shell for the end-to-end tests:
//   ng_probe init ALGORITHM                 open the algorithm through the engine (no
//                                           KSM::Initialise): "open 0", or "read N TEXT" or
//                                           "open N TEXT", then "loaded N TEXT", the error
//                                           recorded while the program loaded
//   ng_probe hdr IN OUT [--world-on-save]   Load and Save a dataset header ("hdr N [TEXT]")
//   ng_probe cell2coord HDR X Y [DATUM PROJECTION]
//   ng_probe coord2cell HDR X Y             "%.10f %.10f" (latitude and longitude in degrees
//                                           for a latitude/longitude target)
//   ng_probe vcell2coord HDR X1,X2,... Y1,Y2,...   one "x y" line per converted point
//   ng_probe compressedhdr HDR OUT BANDS grey|rgb|multi OPACITY
//   ng_probe region HDR NAME X1,X2,... Y1,Y2,...   adds the region and saves the header
//   and the algorithm commands of ng_probe_algorithm.cpp, the compressor's of
//   ng_probe_compress.cpp
// Exit status 0 on success, 1 on a failure of the layer, 2 on a bad command line.

#include "kestrum_ng/ksm_coords.h"
#include "kestrum_ng/ksm_dataset_header.h"
#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_file_name.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/registry.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/world_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The header's raster description, which the wrapper keeps to its family.
class ProbeHeader : public CKSMDatasetHeader {
  public:
    using CKSMDatasetHeader::GetRasterInfo;
};

int usage() {
    std::fprintf(
        stderr,
        "usage: ng_probe init|hdr|cell2coord|coord2cell|vcell2coord|"
        "compressedhdr|region|rgb|argb|unread|default|add|remove|save|"
        "worldfile|worldext|gohist|contrast|threads|render|balance|mosaic|balancer|compress ...\n");
    return 2;
}

// The error as "N TEXT" (the text only when there is one).
std::string describe(CKSMError &error) {
    std::string text = std::to_string(error.GetErrorNumber());
    const CKSMString *message = error.GetErrorMessage();
    if (message != nullptr && !message->GetStdString().empty())
        text += " " + message->GetStdString();
    return text;
}

bool parse_list(const char *text, std::vector<double> &out) {
    out.clear();
    std::string s = text;
    size_t start = 0;
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        std::string piece =
            s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char *end = nullptr;
        out.push_back(std::strtod(piece.c_str(), &end));
        if (piece.empty() || *end != '\0')
            return false;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

bool parse_number(const char *text, double &out) {
    char *end = nullptr;
    out = std::strtod(text, &end);
    return *text != '\0' && *end == '\0';
}

int load(CKSMDatasetHeader &header, const char *path) {
    CKSMError error = header.Load(CKSMString(path));
    if (!error.Success()) {
        std::printf("load %s\n", describe(error).c_str());
        return 1;
    }
    return 0;
}

int run_init(const char *path, CKSMError &at_load) {
    Algorithm *algorithm = nullptr;
    int result = eg_algorithm(&algorithm, path);
    if (result != 0) {
        std::printf("read %d %s\n", result, KSS_error_text());
        std::printf("loaded %s\n", describe(at_load).c_str());
        ef_algorithm(algorithm);
        return 1;
    }
    // The window a display would give it: 160 x 120 packed pixels.
    algorithm->OutputWidth = algorithm->CanvasWidth = 160;
    algorithm->OutputHeight = algorithm->CanvasHeight = 120;
    algorithm->DotsPerInchAcross = algorithm->DotsPerInchDown = 96;
    algorithm->Colour24Flag = 1;
    char *message = nullptr;
    VDataset *vds = vds_open_alg_rgbh(algorithm, &message);
    if (vds != nullptr) {
        std::printf("open 0\n");
        vds_close(&vds);
        ef_algorithm(algorithm);
        return 0;
    }
    std::printf("open %d %s\n", KSS_error.code, message != nullptr ? message : KSS_error_text());
    std::printf("loaded %s\n", describe(at_load).c_str());
    safe_free(message);
    ef_algorithm(algorithm);
    return 1;
}

int run_hdr(const char *in, const char *out, bool world_on_save) {
    if (world_on_save) {
        // The preferences live under the user's key, made when missing.
        ksm_regkey *key = nullptr;
        if (ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key) ==
            0)
            ksm_reg_close_key(key);
        KSM_set_world_file_save_as_pref(1);
        KSM_set_world_file_pref(0);
    }
    CKSMDatasetHeader header;
    if (load(header, in) != 0)
        return 1;
    CKSMError error = header.Save(CKSMString(out));
    std::printf("hdr %s\n", describe(error).c_str());
    return error.Success() ? 0 : 1;
}

// The header's coordinate space, read by the core library itself (the wrapper keeps its record
// to the layer's classes).
bool header_space(const char *path, CoordSpace &space) {
    DatasetHeader *raw = nullptr;
    if (eg_dshdr(&raw, path) != 0)
        return false;
    space = CoordSpace{};
    cp_coordspace_noalloc(&space, &raw->coordspace);
    ef_dshdr(raw);
    return true;
}

int run_cell2coord(int argc, char **argv) {
    double x, y;
    if ((argc != 5 && argc != 7) || !parse_number(argv[3], x) || !parse_number(argv[4], y))
        return usage();
    CKSMDatasetHeader header;
    if (load(header, argv[2]) != 0)
        return 1;
    DSCoord point{};
    CKSMError error = header.ConvertCellToCoord(x, y, &point);
    if (!error.Success()) {
        std::printf("convert %s\n", describe(error).c_str());
        return 1;
    }
    if (argc == 5) {
        std::printf("%.10f %.10f\n", point.x, point.y);
        return 0;
    }
    CKSMCoordSpace target;
    target.Create(argv[5], argv[6], 0.0);
    CoordSpace source;
    if (!header_space(argv[2], source))
        return 1;
    DSCoord out{};
    const int result = cvt_any_coord_to_coord(&source, &point, target, &out);
    ef_coordspace_contents(&source);
    if (result != 0) {
        std::printf("convert %d %s\n", result, KSS_error_text());
        return 1;
    }
    constexpr double degrees = 180.0 / std::numbers::pi;
    if (target.IsLatLong())
        std::printf("%.10f %.10f\n", out.y * degrees, out.x * degrees);
    else
        std::printf("%.10f %.10f\n", out.x, out.y);
    return 0;
}

int run_coord2cell(const char *path, const char *x_text, const char *y_text) {
    DSCoord point{0.0, 0.0, 0.0};
    if (!parse_number(x_text, point.x) || !parse_number(y_text, point.y))
        return usage();
    CKSMDatasetHeader header;
    if (load(header, path) != 0)
        return 1;
    double cx = 0.0, cy = 0.0;
    CKSMError error = header.ConvertCoordToCell(&point, &cx, &cy);
    if (!error.Success()) {
        std::printf("convert %s\n", describe(error).c_str());
        return 1;
    }
    std::printf("%.10f %.10f\n", cx, cy);
    return 0;
}

int run_vcell2coord(const char *path, const char *xs, const char *ys) {
    std::vector<double> cx, cy, x, y;
    if (!parse_list(xs, cx) || !parse_list(ys, cy))
        return usage();
    CoordSpace space;
    CKSMDatasetHeader header;
    if (load(header, path) != 0 || !header_space(path, space))
        return 1;
    const double rotation = space.rotation;
    ef_coordspace_contents(&space);
    CKSMError error =
        header.ConvertCellToCoordEx(cx, cy, x, y, std::cos(rotation), std::sin(rotation));
    std::printf("points %zu\n", x.size());
    for (size_t i = 0; i < x.size(); ++i)
        std::printf("%.10f %.10f\n", x[i], y[i]);
    if (!error.Success()) {
        std::printf("convert %s\n", describe(error).c_str());
        return 1;
    }
    return 0;
}

int run_compressedhdr(char **argv) {
    char *end = nullptr;
    const long bands = std::strtol(argv[4], &end, 10);
    if (*end != '\0' || bands < 0 || bands > 65535)
        return usage();
    const std::string kind = argv[5];
    const WVLFileColorSpace space = kind == "grey"    ? WVL_COLORSPACE_GREYSCALE
                                    : kind == "rgb"   ? WVL_COLORSPACE_RGB
                                    : kind == "multi" ? WVL_COLORSPACE_MULTIBAND
                                                      : WVL_COLORSPACE_NONE;
    if (space == WVL_COLORSPACE_NONE || (std::strcmp(argv[6], "0") && std::strcmp(argv[6], "1")))
        return usage();
    ProbeHeader header;
    if (load(header, argv[2]) != 0)
        return 1;
    const RasterInfo &ri = header.GetRasterInfo();
    const CKSMString output(argv[3]);
    const CKSMString data_ext = CKSMFileName::GetFileExt(output, u'.', false);
    CKSMError error = header.WriteCompressedHeader(
        output, space, static_cast<int>(bands), header.GetCellType(),
        static_cast<unsigned>(header.CellsPerLine()), static_cast<unsigned>(header.NrOfLines()),
        false, 1.0, header.HasNullcells(), ri.cellinfo.Xdimension, ri.cellinfo.Ydimension, ".kss",
        data_ext.GetCStr(), argv[6][0] == '1');
    std::printf("compressedhdr %s\n", describe(error).c_str());
    return error.Success() ? 0 : 1;
}

int run_region(char **argv) {
    std::vector<double> x, y;
    if (!parse_list(argv[4], x) || !parse_list(argv[5], y))
        return usage();
    CKSMDatasetHeader header;
    if (load(header, argv[2]) != 0)
        return 1;
    RegionInfo *region = header.AddNewRegion(argv[3], x, y);
    if (region == nullptr) {
        std::printf("region none\n");
        return 1;
    }
    std::printf("region %s\n", region->RegionName);
    CKSMError error = header.Save(CKSMString(argv[2]));
    std::printf("hdr %s\n", describe(error).c_str());
    return error.Success() ? 0 : 1;
}

} // namespace

int run_algorithm_command(int argc, char **argv); // ng_probe_algorithm.cpp
int run_render_command(int argc, char **argv);    // ng_probe_render.cpp
int run_balance_command(int argc, char **argv);   // ng_probe_balance.cpp
int run_compress_command(int argc, char **argv);  // ng_probe_compress.cpp

int main(int argc, char **argv) {
    // What the loading of the libraries left in the core library's error state.
    CKSMError at_load(KSS_error);
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "init" && argc == 3)
        return run_init(argv[2], at_load);
    if (command == "hdr" &&
        (argc == 4 || (argc == 5 && std::strcmp(argv[4], "--world-on-save") == 0)))
        return run_hdr(argv[2], argv[3], argc == 5);
    if (command == "cell2coord")
        return run_cell2coord(argc, argv);
    if (command == "coord2cell" && argc == 5)
        return run_coord2cell(argv[2], argv[3], argv[4]);
    if (command == "vcell2coord" && argc == 5)
        return run_vcell2coord(argv[2], argv[3], argv[4]);
    if (command == "compressedhdr" && argc == 7)
        return run_compressedhdr(argv);
    if (command == "region" && argc == 6)
        return run_region(argv);
    if (const int compressed = run_compress_command(argc, argv); compressed >= 0)
        return compressed;
    int result = run_algorithm_command(argc, argv);
    if (result < 0)
        result = run_render_command(argc, argv);
    if (result < 0)
        result = run_balance_command(argc, argv);
    if (result >= 0 && result != 2)
        return result;
    return usage();
}
