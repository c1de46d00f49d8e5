// dl_contour: contours one band of a dataset or algorithm read at the item's canvas size, drawn
// as PostScript with value labels, or saved as a vector dataset (the "contour" command); for
// "mapinfo" the dataset's coordinate space and extents.
#include "contour.h"
#include "contour_vectors.h"

#include "dlinks/dlink_common.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/output_header.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/transform.h"
#include "kestrum/vector/dlink.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fatal(const std::string &message) {
    std::fputs(message.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(1);
}

std::string quoted_field(const char *text) {
    std::string s = text != nullptr ? text : "";
    for (char &c : s)
        if (c == '"' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// The library reads a header without units as "natural".
bool no_units(const char *units) {
    return units == nullptr || *units == '\0' || dlinks::same_word(units, "natural");
}

const char *type_word(int32_t type) {
    return type == CoordSys_EN ? "EN" : type == CoordSys_LL ? "LL" : "RAW";
}

int mapinfo(const dlinkargs &a, const contour::Params &p) {
    char *abs = nullptr;
    if (KSM_build_abs_fspec(&abs, nullptr, p.file.c_str()) != 0 || abs == nullptr) {
        std::fprintf(stderr, "%s Error: Unable to create file spec for %s\n", progname,
                     p.file.c_str());
        fatal("Unable to initialize contour dynamic link\n");
    }
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, abs) != 0) {
        std::fprintf(stderr, "%s Error: Unable to get dataset header for %s:\n%s\n", progname, abs,
                     KSS_error_text());
        fatal("Unable to initialize contour dynamic link\n");
    }
    Dscoord tl{}, br{};
    if (cvt_cell_to_coord(h, 0, 0, &tl) != 0)
        fatal("Unable to get dataset top-left coordinate\n");
    if (cvt_cell_to_coord(h, h->rasterinfo.NrOfCellsPerLine, h->rasterinfo.NrOfLines, &br) != 0)
        fatal("Unable to get dataset bottom-right coordinates\n");
    const CoordSpace &s = h->coordspace;
    if (s.coordinate_type == CoordSys_LL)
        for (Dscoord *c : {&tl, &br}) {
            c->x *= 180 / M_PI;
            c->y *= 180 / M_PI;
        }
    std::printf("\"mapinfo\" \"%s\" \"%s\" \"%s\" \"%s\" %.17lf %lf %lf %lf %lf %d %d %f %f "
                "\"file=%s\" MULTI\n",
                quoted_field(s.datum).c_str(), quoted_field(s.projection).c_str(),
                type_word(s.coordinate_type),
                no_units(s.units) ? "METERS" : quoted_field(s.units).c_str(), s.rotation, tl.x,
                tl.y, br.x, br.y, a.canvas_w, a.canvas_h, static_cast<double>(a.xdpi),
                static_cast<double>(a.ydpi), quoted_field(p.file.c_str()).c_str());
    std::fflush(stdout);
    ef_dshdr(h);
    safe_free(abs);
    return 0;
}

// The algorithm that reads the band: the header's own (a virtual dataset) or one layer over the
// dataset.
Algorithm *reading_algorithm(DatasetHeader *h, const char *path, const char *link_type, int *band) {
    Algorithm *a = nullptr;
    if (h->algorithm != nullptr) {
        if (cp_algorithm(&a, h->algorithm) != 0)
            return nullptr;
        DatasetHeader fake{};
        int bands = 0;
        if (KSS_setup_fake_dshdr(&fake, a) == 0 && KSS_setup_dsh_from_alg(&fake) == 0)
            bands = fake.rasterinfo.NrOfBands;
        ef_dshdr_contents(&fake);
        if (bands < 1) {
            ef_algorithm(a);
            fatal("Can not contour - no bands in the input algorithm/virtual dataset.\n");
        }
        if (*band < 1 || *band > bands)
            *band = 1;
        return a;
    }
    df_algorithm(&a);
    Surface *s = a->surfaces;
    s->ColorMode = ColorMode_DATASET;
    Stream *l = s->streams;
    l->TurnedOff = 0;
    l->Type = Stream_Pseudo;
    if (setup_layer_cspace_and_extents_ex(a, l, nullptr, path, 1, 0) != 0 || l->dshdr == nullptr) {
        std::fprintf(stderr, "Coordinate conversion failure: %s\n", KSS_error_text());
        ef_algorithm(a);
        fatal("Unable to create algorithm to read image to contour\n");
    }
    if (*band < 1 || *band > l->dshdr->rasterinfo.NrOfBands)
        *band = 1;
    ef_coordspace_contents(&a->coordspace);
    a->coordspace = CoordSpace{};
    cp_coordspace_noalloc(&a->coordspace, &l->coordspace);
    if (std::strcmp(link_type, "RAW") != 0)
        a->coordspace.coordinate_type = CoordSys_EN;
    if (new_formula_band(&l->formula, 1, *band, l->dshdr) != 0) {
        std::fprintf(stderr, "%s", KSS_error_text());
        ef_algorithm(a);
        fatal("Unable to find band details for input grid.\n");
    }
    for (Transform *t = l->transforms; t != nullptr;) {
        Transform *next = t->next;
        ef_transform(t);
        t = next;
    }
    l->transforms = nullptr;
    return a;
}

} // namespace

int main(int argc, char **argv) {
    progname = argc > 0 ? argv[0] : "dl_contour";
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        fatal("Unable to read dynamic link parameters\n");
    // The corners as written: the record's single precision would move a northing by metres.
    const double tlx = std::strtod(argv[7], nullptr), tly = std::strtod(argv[8], nullptr);
    const double brx = std::strtod(argv[9], nullptr), bry = std::strtod(argv[10], nullptr);
    if (a.p_fspec == nullptr || *a.p_fspec == '\0')
        fatal("No parameters (such as file name to contour) were present.");
    contour::Params p;
    std::string message;
    if (!contour::parse_params(a.p_fspec, std::getenv("KSM_OVERLAY_COLOR"), &p, &message))
        fatal(message);
    const bool to_vectors = dlinks::same_word(a.command, "contour");
    if (to_vectors && p.vector_file.empty())
        fatal("Error - no vector file name specified to save contours to\n");
    if (dlinks::same_word(a.command, "mapinfo"))
        return mapinfo(a, p);

    if (PE_initialise("kestrum") != 0) {
        std::fprintf(stderr, "%s", KSS_error_text());
        fatal("Unable to initialize Kestrum process engine\n");
    }
    char *abs = nullptr;
    DatasetHeader *h = nullptr;
    if (KSM_build_abs_fspec(&abs, nullptr, p.file.c_str()) != 0 || eg_dshdr(&h, abs) != 0) {
        std::fprintf(stderr, "%s Error: Unable to get dataset header: %s\n", progname,
                     KSS_error_text());
        fatal("Unable to read dataset file\n");
    }
    int width = 0, height = 0;
    contour::grid_size(a.canvas_w, a.canvas_h, &width, &height);
    if (width < 2 || height < 2) {
        char text[100];
        std::snprintf(text, sizeof text, "Unable to contour a grid of %d x %d cells\n", width,
                      height);
        fatal(text);
    }
    int band = p.band;
    Algorithm *alg = reading_algorithm(h, abs, a.coordsystype, &band);
    if (alg == nullptr) {
        std::fprintf(stderr, "%s", KSS_error_text());
        fatal("Unable to create algorithm to read image to contour\n");
    }
    alg->TopLeftCorner = Dscoord{tlx, tly, 0};
    alg->BottomRightCorner = Dscoord{brx, bry, 0};
    alg->OutputWidth = width;
    alg->OutputHeight = height;
    alg->DotsPerInchAcross = a.xdpi;
    alg->DotsPerInchDown = a.ydpi;
    alg->OutputType = CellType_IEEE8ByteReal;
    alg->NullValue = contour::kNull;
    alg->ProcessVectors = ProcessVectors_None;
    adjust_for_aspect(alg, a.xdpi, a.ydpi);
    char *error = nullptr;
    VDataset *vds = vds_open_alg_tods(alg, &error, nullptr, nullptr);
    if (vds == nullptr) {
        std::fprintf(stderr, "%s\n", error != nullptr ? error : KSS_error_text());
        fatal("Unable to create algorithm to read image to contour\n");
    }
    int bands = 0;
    for (Surface *s = alg->surfaces; s != nullptr; s = s->next)
        if (!s->TurnedOff)
            for (Stream *l = s->streams; l != nullptr; l = l->next)
                bands += l->TurnedOff ? 0 : 1;
    DatasetHeader *out_header = nullptr;
    if (PE_setup_output_dsh(vds, &out_header, &error) != 0 && out_header != nullptr)
        bands = out_header->rasterinfo.NrOfBands;
    if (out_header != nullptr)
        ef_dshdr(out_header);
    safe_free(error);
    if (bands < 1)
        fatal("Can not contour - no bands in the input algorithm/virtual dataset.\n");
    if (band > bands)
        band = 1;
    std::vector<double> grid(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::vector<std::vector<double>> lines(static_cast<size_t>(bands),
                                           std::vector<double>(static_cast<size_t>(width)));
    std::vector<void *> buffers;
    for (auto &l : lines)
        buffers.push_back(l.data());
    double zmin = 1e10, zmax = -1e10;
    const int chosen = h->algorithm != nullptr ? band - 1 : 0;
    for (int y = 0; y < height; ++y) {
        if (vds_read(vds, buffers.data(), nullptr, 0) != 0) {
            std::fprintf(stderr, "%s Error: Unable to read line %d of dataset %s\n%s\n", progname,
                         y, abs, vds_error_text(vds));
            fatal("Contouring failed while reading input data to contour\n");
        }
        double *row = grid.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            double v = lines[static_cast<size_t>(chosen)][static_cast<size_t>(x)];
            if (!std::isfinite(v))
                v = contour::kNull;
            row[x] = v;
            if (v != contour::kNull) {
                zmin = std::min(zmin, v);
                zmax = std::max(zmax, v);
            }
        }
    }
    vds_close(&vds);

    std::vector<uint16_t> lut;
    if (p.multicolour) {
        LookUpTable *t = nullptr;
        if (eg_lut_standard(&t, p.lut.c_str()) != 0 && eg_lut_standard(&t, "pseudocolor") != 0)
            t = nullptr;
        if (t == nullptr || t->NrEntries < 1)
            p.multicolour = false;
        else
            for (int i = 0; i < t->NrEntries; ++i)
                lut.insert(lut.end(), {t->entries[i].red, t->entries[i].green, t->entries[i].blue});
        if (t != nullptr)
            ef_lut(t);
    }

    contour::Levels levels;
    std::string messages;
    const bool levels_ok = contour::choose_levels(zmin, zmax, p, &levels, &messages);
    const double ipc = a.xdpi > 0 ? a.canvas_w / static_cast<double>(a.xdpi) / width : 0;
    contour::Grid g{width, height, grid.data()};
    if (to_vectors) {
        contour::VectorOutput out(p, alg->coordspace, alg->TopLeftCorner, alg->BottomRightCorner, h,
                                  width, height);
        if (!levels_ok)
            fatal(messages);
        if (!out.open(p.vector_file, &message)) {
            std::fprintf(stderr, "Error: %s\n", message.c_str());
            fatal("Unable to open vector file to save contours to\n");
        }
        contour::Drawer drawer(p, ipc, &out);
        if ((!levels.contour_nothing &&
             (!contour::contour_grid(g, levels, zmin, zmax, &drawer, levels.count, lut, &message) ||
              !drawer.write_labels())) ||
            !out.close(&message)) {
            out.abandon();
            std::fprintf(stderr, "Error while writing vectors:\n%s\n",
                         out.error().empty() ? message.c_str() : out.error().c_str());
            fatal("Unable to complete contouring vectors\n");
        }
    } else {
        contour::PostScriptOutput out(stdout, p, a.canvas_w, a.canvas_h, width, height);
        if (!levels_ok)
            fatal(messages);
        out.header();
        contour::Drawer drawer(p, ipc, &out);
        if (!levels.contour_nothing &&
            !contour::contour_grid(g, levels, zmin, zmax, &drawer, levels.count, lut, &message))
            fatal(message + "\n");
        if (!out.text_colour() || !drawer.write_labels() || !out.trailer())
            fatal("Unable to write the contour lines\n");
    }
    ef_algorithm(alg);
    ef_dshdr(h);
    safe_free(abs);
    std::fflush(stdout);
    return 0;
}
