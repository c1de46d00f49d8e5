#include "grid_run.h"
#include "akima.h"
#include "mincurve.h"
#include "triangle_cells.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/extents.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/tin.h"
#include "kestrum/util/convtype.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace ksm_grid {

namespace {

struct Project {
    KSMProjectinfo *p = nullptr;
    ~Project() { ef_KSMProjectinfo(p); }
};

struct Header {
    DatasetHeader *h = nullptr;
    ~Header() { ef_dshdr(h); }
};

// The lines of a band's points files that could not be read, one message a file: how many, and
// the first of them, so that no point goes missing without a word.
void report_skipped_lines(const KSMProjectgridlayerinfo *layer, Reporter &rep) {
    for (const KSMProjectgridlayerinputinfo *s = layer->inputs; s; s = s->next) {
        if (s->skipped_lines <= 0)
            continue;
        char *file = nullptr;
        KSMgrid_get_value_from_label(s->DataSourceSpecification, "file=", &file);
        const std::string name = file ? file : (s->description ? s->description : "");
        safe_free(file);
        const std::string text =
            std::to_string(s->skipped_lines) +
            (s->skipped_lines == 1 ? " line of " : " lines of ") + name +
            (s->skipped_lines == 1 ? " could not be read and was skipped: \""
                                   : " could not be read and were skipped, the first: \"") +
            (s->first_skipped_line ? s->first_skipped_line : "") + "\"";
        rep.message(text.c_str());
    }
}

std::string data_path_of(const std::string &header) {
    if (header.size() > 4) {
        std::string ext = header.substr(header.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".kss")
            return header.substr(0, header.size() - 4);
    }
    return header + ".dat";
}

} // namespace

void rasterize_triangles(const TinTriangle *tris, int32_t count, const GridGeometry &g,
                         std::vector<double> &values) {
    for (int32_t t = 0; t < count; ++t) {
        const TinTriangle &tr = tris[t];
        for_cells_in_triangle(tr, g, [&](int i, int j, double l1, double l2, double l3) {
            values[size_t(j) * size_t(g.cells) + size_t(i)] = l1 * tr.z1 + l2 * tr.z2 + l3 * tr.z3;
        });
    }
}

int run_project(const char *project_file, Reporter &rep) {
    Project project;
    if (eg_KSMProjectinfo(&project.p, project_file) != 0) {
        rep.message(KSS_error_text());
        return 1;
    }
    KSMProjectgridinfo *grid = project.p->grids;
    while (grid && grid->prev)
        grid = grid->prev;
    if (!grid) {
        rep.message("There is no grid information.");
        return 1;
    }
    // A point at the grid's null cell value is no height; every other height (0 included) is.
    for (KSMProjectgridlayerinfo *b = grid->layers; b; b = b->next)
        for (KSMProjectgridlayerinputinfo *s = b->inputs; s; s = s->next)
            s->null_height = grid->null_cell_value;
    if (KSMgrid_setup_output(project.p, grid) != 0) {
        rep.message(KSS_error_text());
        return 1;
    }
    GridGeometry g;
    g.cells = grid->cells_across;
    g.lines = grid->lines_down;
    const Extents &e = *grid->output_extents;
    g.x0 = e.TopLeftCorner.x;
    g.y0 = e.TopLeftCorner.y;
    double dx = grid->cellinfo.Xdimension, dy = grid->cellinfo.Ydimension;
    if (grid->coordspace && grid->coordspace->coordinate_type == CoordSys_LL) {
        dx *= std::numbers::pi / 180;
        dy *= std::numbers::pi / 180;
    }
    g.dx = e.BottomRightCorner.x >= e.TopLeftCorner.x ? dx : -dx;
    g.dy = e.BottomRightCorner.y >= e.TopLeftCorner.y ? dy : -dy;
    const int bands = grid->number_of_layers;
    std::vector<std::vector<double>> planes;
    int k = 0;
    for (KSMProjectgridlayerinfo *b = grid->layers; b; b = b->next, ++k) {
        if (b->interpolation == Interpolation_Mincurve) {
            if (KSMgrid_get_layer_xyz(project.p, grid, b) != 0) {
                rep.message(KSS_error_text());
                return 1;
            }
            report_skipped_lines(b, rep);
            planes.emplace_back(size_t(g.cells) * size_t(g.lines), grid->null_cell_value);
            std::string why;
            const int rc = mincurve_grid(*b, b->points, b->point_count, g, planes.back(), why);
            safe_free(b->points);
            b->points = nullptr;
            b->point_count = 0;
            if (rc != 0) {
                char text[1024];
                snprintf(text, sizeof text, "Band %d (%s): %s", k + 1, b->band ? b->band : "",
                         why.c_str());
                rep.message(text);
                return 1;
            }
            rep.percent(std::min(49, 50 * (k + 1) / std::max(bands, 1)));
            continue;
        }
        TinTriangle *tris = nullptr;
        int32_t count = 0;
        const int built = KSMgrid_build_tin(project.p, grid, b, &tris, &count);
        const std::string why = built != 0 ? KSS_error_text() : "";
        report_skipped_lines(b, rep);
        if (built != 0) {
            rep.message(why.c_str());
            return 1;
        }
        planes.emplace_back(size_t(g.cells) * size_t(g.lines), grid->null_cell_value);
        if (b->interpolation == Interpolation_Akima)
            akima_grid(tris, count, g, planes.back());
        else
            rasterize_triangles(tris, count, g, planes.back());
        safe_free(tris);
        rep.percent(std::min(49, 50 * (k + 1) / std::max(bands, 1)));
    }
    const std::string header_path = grid->output ? grid->output : "";
    const std::string data_path = data_path_of(header_path);
    Header header;
    if (df_raster_dshdr(&header.h, data_path.c_str(), g.cells, g.lines, bands, grid->cell_type) !=
        0) {
        rep.message(KSS_error_text());
        return 1;
    }
    DatasetHeader *h = header.h;
    if (grid->coordspace)
        cp_coordspace_noalloc(&h->coordspace, grid->coordspace);
    RasterInfo &r = h->rasterinfo;
    r.RegistrationCoord = e.TopLeftCorner;
    r.RegistrationCellX = 0;
    r.RegistrationCellY = 0;
    r.cellinfo.Xdimension = grid->cellinfo.Xdimension;
    r.cellinfo.Ydimension = grid->cellinfo.Ydimension;
    r.NullCellValue = grid->null_cell_value;
    r.null_value_set = 1;
    k = 0;
    for (KSMProjectgridlayerinfo *b = grid->layers; b && k < r.NrOfBands; b = b->next, ++k) {
        safe_free(r.bandids[k].Value);
        r.bandids[k].Value = strsave(b->band ? b->band : "");
    }
    // The header and the data file are replaced as one: the new data file is written beside
    // the old one, and after a failure or a kill request both old files are put back.
    kestrum::ReplacedFiles held;
    held.hold({header_path, data_path});
    const auto failed = [&](int error) {
        // The core's text of the failure, with the system's reason where it gives none.
        char text[KSS_ERRTEXT_SIZE];
        std::snprintf(text, sizeof text, "%s", KSS_error_text());
        if (error != 0 && !std::strstr(text, "Last system error")) {
            errno = error;
            append_system_error(text, sizeof text);
        }
        rep.message(text);
        held.give_up(true);
        return 1;
    };
    kestrum::FileReplacement data;
    if (!data.begin(data_path.c_str())) {
        kss_error::cannot_create_file(data_path.c_str());
        return failed(data.error());
    }
    const int size = celltypesize(grid->cell_type);
    std::vector<unsigned char> line(size_t(g.cells) * size_t(size));
    bool ok = true;
    for (int j = 0; j < g.lines && ok; ++j) {
        for (int b = 0; b < bands && ok; ++b) {
            const double *src = planes[size_t(b)].data() + size_t(j) * size_t(g.cells);
            RasterLineSeg seg{nullptr, 0, g.cells - 1};
            convtype(&seg, src, CellType_IEEE8ByteReal, line.data(), grid->cell_type);
            ok = data.write(line.data(), line.size());
        }
        rep.percent(50 + 49 * (j + 1) / g.lines);
    }
    if (!ok || !data.commit()) {
        kss_error::cannot_write_file(data_path.c_str());
        return failed(data.error());
    }
    errno = 0;
    if (ep_dshdr(h, header_path.c_str()) != 0)
        return failed(errno);
    errno = 0;
    if (!held.keep()) {
        kss_error::cannot_write_file(header_path.c_str());
        return failed(errno);
    }
    return 0;
}

} // namespace ksm_grid
