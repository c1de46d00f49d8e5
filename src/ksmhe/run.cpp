// The print: the algorithm prepared, the picture's geometry and strips, and every strip pass
// read line by line from the processing engine into the stream or onto the printer.

#include "engine.h"
#include "native_print.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page.h"
#include "kestrum/engine/rotate.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/records/lut.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/numbers.h"
#include "ksm3d_pe/ksm3d_pe.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace ksmhe {

namespace {

bool has_page(const Algorithm *a) {
    return a->pagesize.PageConstraint != PageConstraint_None;
}

Dscoord top_left_of(const Algorithm *a) {
    return has_page(a) ? a->pagesize.PageExtents.TopLeftCorner : a->TopLeftCorner;
}

Dscoord bottom_right_of(const Algorithm *a) {
    return has_page(a) ? a->pagesize.PageExtents.BottomRightCorner : a->BottomRightCorner;
}

// The header through which the picture's coordinates become cells: the algorithm's space,
// registered at the page's or the algorithm's top-left corner, cells of one unit.
DatasetHeader *pseudo_header(const Algorithm *a) {
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_KSStorage;
    h->ByteOrder = byteorder();
    cp_coordspace_noalloc(&h->coordspace, &a->coordspace);
    h->rasterinfo.RegistrationCoord = top_left_of(a);
    h->rasterinfo.cellinfo.Xdimension = 1.0;
    h->rasterinfo.cellinfo.Ydimension = 1.0;
    return h;
}

int load_layers(Engine &e) {
    Algorithm *a = e.algorithm;
    const int reproject = KSM_get_reproject_on_fly_pref(1);
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            if (l->dshdr != nullptr || l->Dataset == nullptr || *l->Dataset == '\0')
                continue;
            const std::string name = l->Dataset;
            if (g_load_data_source_into_layer(
                    a, l, name.c_str(), {.this_layer_only = true, .reproject = reproject != 0}) !=
                0) {
                message(e, KSS_error_text());
                return kFailed;
            }
        }
    return kOk;
}

int check_lut(Engine &e) {
    Surface *s = e.algorithm->surfaces;
    if (s == nullptr || (s->LookupTable != nullptr && *s->LookupTable != '\0'))
        return kOk;
    const char *name = nullptr;
    switch (s->ColorMode) {
    case ColorMode_RGB:
        name = e.config->DefaultRGBLUT;
        break;
    case ColorMode_HSI:
        name = e.config->DefaultHSILUT;
        break;
    case ColorMode_PSEUDO:
        name = e.config->DefaultPseudoLUT;
        break;
    case ColorMode_RTSHADE:
        name = e.config->DefaultRtShadeLUT;
        break;
    default:
        return kOk;
    }
    if (name == nullptr || *name == '\0') {
        message(e, "Warning: No LUT name provided in Kestrum configuration file\nfor algorithm "
                   "display mode - setting LUT to pseudocolor.");
        name = "pseudocolor";
    }
    s->LookupTable = strsave(name);
    char path[4096] = "";
    if (KSM_get_lut_name(name, path) != 0) {
        message(e, "Kestrum LUT file not found");
        return kFailed;
    }
    LookUpTable *lut = nullptr;
    const int rc = eg_lut(&lut, path);
    if (rc != 0) {
        KSS_output_error();
        return rc;
    }
    ef_lut(lut);
    return kOk;
}

// The picture's extent W by H (Part of the geometry run once before the first strip).
int picture_extent(Engine &e, double &w, double &h) {
    Algorithm *a = e.algorithm;
    int rc = 0;
    if (a->ViewMode != ViewMode_Planimetric2D) {
        rc = ksm3d_calc_alg_output_size(a, e.pseudo, &w, &h);
    } else if (has_page(a)) {
        a->TopLeftCorner = a->pagesize.PageExtents.TopLeftCorner;
        a->BottomRightCorner = a->pagesize.PageExtents.BottomRightCorner;
        if (a->coordspace.rotation != 0.0) {
            Algorithm *copy = nullptr;
            cp_algorithm(&copy, a);
            copy->pagesize.TopBorder = copy->pagesize.BottomBorder = 0.0;
            copy->pagesize.LeftBorder = copy->pagesize.RightBorder = 0.0;
            double tx, ty, bx, by;
            page_set_rotated_contents_from_alg(copy, &tx, &ty, &bx, &by, &w, &h);
            ef_algorithm(copy);
        } else {
            rc = delta_coords_meters(&a->coordspace, &a->TopLeftCorner, &a->BottomRightCorner, &w,
                                     &h);
        }
    } else {
        rc = cvt_header_coord_to_cell(e.pseudo, &a->BottomRightCorner, &w, &h);
    }
    if (rc != 0) {
        messagef(e, "Unable to calculate algorithm dimensions\n%s", KSS_error_text());
        return kDimensions;
    }
    return kOk;
}

// Cells of the picture and of a full strip.
struct CellFrame {
    double tl_x = 0, tl_y = 0, width = 0, height = 0, per_strip_x = 0, per_strip_y = 0;
};

int cell_frame(Engine &e, CellFrame &f) {
    const Algorithm *a = e.algorithm;
    const Dscoord tl = top_left_of(a), br = bottom_right_of(a);
    double bx = 0, by = 0;
    if (cvt_header_coord_to_cell(e.pseudo, &tl, &f.tl_x, &f.tl_y) != 0) {
        messagef(e, "Could not convert top-left coordinate to cell.\n%s", KSS_error_text());
        return kDimensions;
    }
    if (cvt_header_coord_to_cell(e.pseudo, &br, &bx, &by) != 0) {
        messagef(e, "Could not convert bottom-right coordinate to cell.\n%s", KSS_error_text());
        return kDimensions;
    }
    f.width = bx - f.tl_x;
    f.height = by - f.tl_y;
    const StripGrid &g = e.grid;
    f.per_strip_x =
        g.across > 1 ? static_cast<double>(g.full_width) / g.total_across * f.width : f.width;
    f.per_strip_y =
        g.down > 1 ? static_cast<double>(g.full_height) / g.total_down * f.height : f.height;
    return kOk;
}

// Moves the algorithm to the next strip.
int next_strip(Engine &e, const CellFrame &f) {
    Algorithm *a = e.algorithm;
    StripCursor &c = e.cursor;
    if (!advance_strip(e.grid, c)) {
        messagef(e, "Internal error in strip processing\nFile: %s\nLine: %d", __FILE__, __LINE__);
        return kStripError;
    }
    a->XOffset = c.x_offset;
    a->YOffset = c.y_offset;
    const double x0 = (c.across_index - 1) * f.per_strip_x + f.tl_x;
    const double y0 = (c.down_index - 1) * f.per_strip_y + f.tl_y;
    const double x1 = c.last_column ? f.tl_x + f.width : x0 + f.per_strip_x;
    const double y1 = c.last_row ? f.tl_y + f.height : y0 + f.per_strip_y;
    if (cvt_cell_to_coord(e.pseudo, x0, y0, &a->TopLeftCorner) != 0) {
        messagef(e, "Could not convert dataset raw X/Y to top-left coordinate.\n%s",
                 KSS_error_text());
        return kDimensions;
    }
    if (cvt_cell_to_coord(e.pseudo, x1, y1, &a->BottomRightCorner) != 0) {
        messagef(e, "Could not convert dataset raw X/Y to bottom-left coordinate.\n%s",
                 KSS_error_text());
        return kDimensions;
    }
    a->AdjustedBottomRight = a->BottomRightCorner;
    if (e.debug > 0) {
        messagef(e, "strip[%d,%d] TL = %lf,%lf.  BR = %lf,%lf", c.across_index, c.down_index,
                 a->TopLeftCorner.x, a->TopLeftCorner.y, a->BottomRightCorner.x,
                 a->BottomRightCorner.y);
        messagef(e, "Astrip: Doing strip %d Across %d Down\nAstrip: Dots Across=%d, Down=%d",
                 c.across_index, c.down_index, c.dots_across, c.dots_down);
    }
    return kOk;
}

int prepare_pass(Engine &e) {
    Algorithm *a = e.algorithm;
    a->OutputWidth = e.cursor.dots_across;
    a->OutputHeight = e.cursor.dots_down;
    a->NullColour = 0;
    a->Colour24Flag = 1;
    a->BackGroundColour[0] = static_cast<uint8_t>(e.device->BackGroundColour.Red >> 8);
    a->BackGroundColour[1] = static_cast<uint8_t>(e.device->BackGroundColour.Green >> 8);
    a->BackGroundColour[2] = static_cast<uint8_t>(e.device->BackGroundColour.Blue >> 8);
    a->DoOptimisation = 1;
    a->DoCompilation = e.compile ? 1 : 0;
    Surface *first = a->surfaces;
    const int mode = first ? first->ColorMode : ColorMode_Unknown;
    switch (mode) {
    case ColorMode_RTSHADE:
        for (Stream *l = first_active_stream_in_alg(a); l != nullptr;
             l = next_active_stream_in_alg(a, l))
            if (l->Type == Stream_Pseudo)
                l->DoStaticShade = 1;
        first->ColorMode = ColorMode_PSEUDO;
        [[fallthrough]];
    case ColorMode_RGB:
    case ColorMode_HSI:
    case ColorMode_PSEUDO:
        setup_color24(a);
        return kOk;
    case ColorMode_DATASET:
        message(e, "Dataset mode not supported to hardcopy!\n");
        return kBadColourMode;
    default:
        message(e, "Internal error! Bad algorithm DisplayMode\n");
        return kBadColourMode;
    }
}

// One pass's reading: each line from the engine, corrected, shifted for an eye.
struct LineSource {
    Engine *e;
    Pass pass;
    int32_t cells;
    int32_t lines;
    int32_t read = 0;
    int code = kOk;
    std::vector<uint32_t> source, result;
    uint32_t *line() { return is_eye(pass) ? result.data() : source.data(); }
};

int read_line(LineSource &s) {
    Engine &e = *s.e;
    void *buffers[] = {s.source.data()};
    const int rc = vds_read(e.open, buffers, nullptr, 0);
    if (rc == -1) {
        message(e, "Internal error: Unexpected End of Algorithm");
        return kEarlyEnd;
    }
    if (rc != 0) {
        message(e, vds_error_text(e.open));
        return kReadError;
    }
    if (e.child_mode && s.read == 0)
        g_vcomm_printf("Printing page %d\n",
                       (e.cursor.down_index - 1) * e.grid.across + e.cursor.across_index);
    if (!e.native)
        apply_gamma(e.gamma_tables, s.source.data(), s.cells);
    white_snap(s.source.data(), s.cells);
    if (is_eye(s.pass))
        stereo_shift(s.pass, s.source.data(), s.result.data(), s.cells, e.zscale,
                     e.device->MaximumDotsAcross);
    ++s.read;
    if (e.child_mode) {
        // 100 is reported once the print has ended well (finish): the dialog takes 100 for
        // success, and the last strip's output may still fail after its last line.
        const int percent = static_cast<int>(static_cast<int64_t>(s.read) * 100 / s.lines);
        if (percent % 5 == 0 && percent < 100)
            g_status_update_gauge(percent);
    }
    return kOk;
}

int32_t rotation_source(void *arg, void *buffer, int32_t cells) {
    auto &s = *static_cast<LineSource *>(arg);
    if (s.code != kOk)
        return 0;
    s.code = read_line(s);
    if (s.code != kOk)
        return 0;
    std::memcpy(buffer, s.line(), static_cast<size_t>(std::min(cells, s.cells)) * 4);
    return std::min(cells, s.cells);
}

const char *eye_prefix(Pass p) {
    switch (p) {
    case Pass::left_half:
    case Pass::left_full:
        return "Left eye image: ";
    case Pass::right_half:
    case Pass::right_full:
        return "Right eye image: ";
    default:
        return "";
    }
}

int put_line(Engine &e, int32_t index, const uint32_t *pixels, int32_t count) {
    if (e.native) {
        e.printer->put_line(index, pixels);
        return kOk;
    }
    return write_line(e, index, pixels, count);
}

int pass_lines(Engine &e, LineSource &s) {
    const int32_t out_cells = e.landscape ? s.lines : s.cells;
    const int32_t out_lines = e.landscape ? s.cells : s.lines;
    if (e.landscape) {
        if (ksm_rotate_open(&e.rotation, s.cells, s.lines, 4, rotation_source, &s, 1024, nullptr,
                            nullptr, 0, 0) != 0) {
            e.rotation = nullptr;
            e.landscape = false;
            message(e,
                    KSS_error.code == 12 ? KSS_error_text() : "Unable to produce rotated output");
            return kFailed;
        }
    }
    std::vector<uint32_t> rotated(e.landscape ? static_cast<size_t>(out_cells) : 0);
    for (int32_t i = 0; i < out_lines; ++i) {
        const uint32_t *line = nullptr;
        if (e.landscape) {
            if (ksm_rotate_read(e.rotation, rotated.data(), out_cells) != 0 && s.code == kOk)
                message(e, KSS_error_text());
            if (s.code != kOk)
                return s.code;
            line = rotated.data();
        } else {
            const int rc = read_line(s);
            if (rc != kOk)
                return rc;
            line = s.line();
        }
        const int rc = put_line(e, i, line, out_cells);
        if (rc != kOk)
            return rc;
    }
    return kOk;
}

// The pass's page among all pages of the print (from 1): every strip pass has an output of its
// own.
int run_pass(Engine &e, Pass pass, int page, int pages) {
    const StripCursor &c = e.cursor;
    int rc = prepare_pass(e);
    if (rc != kOk)
        return rc;
    if (e.algorithm->ViewMode != ViewMode_Planimetric2D) {
        KSM3d_init_pe();
        ksm3d_pe_set_status_func(g_vcomm_printf);
    }
    const int32_t across = e.landscape ? c.dots_down : c.dots_across;
    const int32_t down = e.landscape ? c.dots_across : c.dots_down;
    if (e.native) {
        if (!e.printer->start_page(across, down)) {
            message(e, e.printer->take_messages());
            return kStreamFailed;
        }
    } else {
        rc = start_children(e, page, pages);
        if (rc == kOk)
            rc = write_header(e, across, down);
        if (rc != kOk)
            return rc;
    }
    if (e.child_mode)
        g_vcomm_printf("%sStrip(%d of %d)\n", eye_prefix(pass),
                       (c.down_index - 1) * e.grid.across + c.across_index, e.grid.count());
    char *error = nullptr;
    e.open = vds_open_alg_rgbh(e.algorithm, &error);
    if (e.open == nullptr) {
        message(e, error ? error : KSS_error_text());
        safe_free(error);
        return kNoOpen;
    }
    if (e.child_mode)
        g_vcomm_printf("Preparing page please wait ...\n");
    LineSource s{&e, pass, c.dots_across, c.dots_down, 0, kOk, {}, {}};
    s.source.assign(static_cast<size_t>(c.dots_across), 0);
    if (is_eye(pass))
        s.result.assign(static_cast<size_t>(c.dots_across), 0);
    rc = pass_lines(e, s);
    if (e.rotation != nullptr) {
        ksm_rotate_close(e.rotation);
        e.rotation = nullptr;
    }
    vds_close(&e.open);
    if (rc != kOk)
        return rc;
    if (e.child_mode && is_eye(pass))
        g_vcomm_printf("%s", pass == Pass::left_half || pass == Pass::left_full
                                 ? "Left eye image: Strip Complete\n"
                                 : "Right eye image: Strip Complete\n");
    if (e.native) {
        const bool ok = e.printer->end_page();
        const std::string m = e.printer->take_messages();
        if (!m.empty())
            message(e, m);
        return ok ? kOk : kStreamFailed;
    }
    return end_children(e);
}

int run_strip(Engine &e) {
    Pass passes[2];
    const int n = passes_of(e.stereo, passes);
    const StripCursor &c = e.cursor;
    const int strip = (c.down_index - 1) * e.grid.across + c.across_index - 1;
    for (int i = 0; i < n; ++i) {
        const int rc = run_pass(e, passes[i], strip * n + i + 1, e.grid.count() * n);
        if (rc != kOk)
            return rc;
    }
    return kOk;
}

// The size request of a picture of extent w by h on the device, before the switches.
SizeRequest device_request(const Hardcopyinfo *d, double w, double h) {
    SizeRequest q;
    q.extent_w = std::fabs(w);
    q.extent_h = std::fabs(h);
    q.dpi_across = d->DotsPerInchAcross;
    q.dpi_down = d->DotsPerInchDown;
    q.max_across = d->MaximumDotsAcross;
    q.max_down = d->MaximumDotsDown;
    return q;
}

} // namespace

int run(Engine &e) {
    if (e.algorithm == nullptr) {
        const int rc = eg_algorithm(&e.algorithm, e.algorithm_path.c_str());
        if (rc != 0) {
            ef_algorithm(e.algorithm); // a failed read leaves what it read
            e.algorithm = nullptr;
            KSS_output_error();
            return rc;
        }
    }
    Algorithm *a = e.algorithm;
    Hardcopyinfo *d = e.device;
    e.pseudo = pseudo_header(a);
    if (!(e.output_inches > 0.0) && d->DotsPerInchAcross > 0.0)
        e.output_inches = d->MaximumDotsAcross / d->DotsPerInchAcross;
    a->EnforceAspect = 1;
    int rc = load_layers(e);
    if (rc == kOk)
        rc = check_lut(e);
    if (rc != kOk)
        return rc;
    if (e.debug > 0) {
        messagef(e,
                 "Hardcopy device is %s\n Algorithm file  is %s\nFilter program  is %s\n Output "
                 "program  is %s\n",
                 e.device_path.c_str(), e.algorithm_path.c_str(),
                 d->FilterProgram ? d->FilterProgram : "",
                 d->OutputProgram ? d->OutputProgram : "");
        messagef(e, "Debug: Output will be %6.2f inches wide", e.output_inches);
    }

    double w = 0, h = 0;
    rc = picture_extent(e, w, h);
    if (rc != kOk)
        return rc;
    SizeRequest q = device_request(d, w, h);
    q.output_inches = e.output_inches;
    q.fit_page = e.fit_page;
    q.forced_across = e.forced_across;
    q.forced_down = e.forced_down;
    if (!compute_geometry(q, e.geometry)) {
        messagef(e, "%s: No usable output size (%d by %d dots)", e.program.c_str(),
                 e.geometry.dots_across, e.geometry.dots_down);
        return kNoSize;
    }
    d->MaximumDotsAcross = q.max_across;
    const Geometry &g = e.geometry;
    a->CanvasWidth = g.dots_across;
    a->CanvasHeight = g.dots_down;
    a->AdjustedBottomRight = bottom_right_of(a);
    ksm_rethink_alg(a, g.dots_across, g.dots_down, d->DotsPerInchAcross, d->DotsPerInchDown);
    if (e.debug > 0)
        messagef(e, "DPI (X,Y): %f, %f\n", a->DotsPerInchAcross, a->DotsPerInchDown);
    e.grid = strip_grid(g.dots_across, g.dots_down, d->MaximumDotsAcross, d->MaximumDotsDown,
                        e.single_strip);
    if (e.debug > 0)
        messagef(e,
                 "Strips: Across = %d, Down = %d\n Strips: Total dots Across = %d, down =%d\n "
                 "Strips: Strip dots Across = %d, down =%d\n",
                 e.grid.across, e.grid.down, g.dots_across, g.dots_down, e.grid.full_width,
                 e.grid.full_height);
    CellFrame frame;
    rc = cell_frame(e, frame);
    if (rc != kOk)
        return rc;
    a->ProcessVectors = ProcessVectors_MergeWithRaster;
    a->CalcHistograms = 0;
    a->CanvasTopLeft = top_left_of(a);
    a->CanvasBottomRight = bottom_right_of(a);
    if (e.debug > 0)
        messagef(e, "Canvas tl coord = (%f, %f), br coord = (%f, %f)\n", a->CanvasTopLeft.x,
                 a->CanvasTopLeft.y, a->CanvasBottomRight.x, a->CanvasBottomRight.y);
    if (e.grid.count() > 1)
        for (Surface *s = a->surfaces; s != nullptr; s = s->next)
            for (Stream *l = s->streams; l != nullptr; l = l->next)
                if (l->Type == Stream_DynamicLink) {
                    char *name = KSM_tempname(nullptr, "ksmhe_ps_");
                    safe_free(l->PostScriptFilename);
                    l->PostScriptFilename = name;
                }
    // Without -G the control file's gammas hold.
    if (e.gamma == std::array<double, 3>{-1.0, -1.0, -1.0})
        e.gamma = {d->gamma.Red, d->gamma.Green, d->gamma.Blue};
    e.gamma_tables = build_gamma(e.gamma);
    if (e.debug >= 3 && e.gamma_tables.built)
        for (int c = 0; c < 3; ++c) {
            std::string t;
            for (int i = 0; i < 256; ++i)
                t += std::to_string(e.gamma_tables.table[c][i]) + ",";
            messagef(e, "Gamma table (%d entries/%f gamma):\n%s", 256, e.gamma[c], t.c_str());
        }
    if (e.native)
        e.printer = std::make_unique<NativePrinter>(make_printer_painter(
            d->Comments ? d->Comments : "", e.device_media, d->DotsPerInchAcross));
    e.cursor = StripCursor{};
    for (int strip = 0; strip < e.grid.count(); ++strip) {
        rc = next_strip(e, frame);
        if (rc == kOk) {
            if (e.debug > 0)
                messagef(e, "Strip tl coord = (%f, %f), br coord = (%f, %f)", a->TopLeftCorner.x,
                         a->TopLeftCorner.y, a->BottomRightCorner.x, a->BottomRightCorner.y);
            rc = run_strip(e);
        }
        if (rc != kOk) {
            message(e, "Error while processing output");
            return rc;
        }
    }
    e.printer.reset();
    return kOk;
}

bool dialog_strip_grid(const Engine &e, double width, double &w, double &h, StripGrid &grid) {
    if (e.device == nullptr || e.algorithm_path.empty())
        return false;
    Engine scratch;
    scratch.program = e.program;
    scratch.debug = e.debug;
    if (eg_algorithm(&scratch.algorithm, e.algorithm_path.c_str()) != 0)
        return false; // the scratch engine frees what the failed read left
    scratch.pseudo = pseudo_header(scratch.algorithm);
    scratch.algorithm->EnforceAspect = 1;
    const Hardcopyinfo *d = e.device;
    if (picture_extent(scratch, w, h) != kOk)
        return false;
    SizeRequest q = device_request(d, w, h);
    q.output_inches = width > 0.0                ? width
                      : d->DotsPerInchAcross > 0 ? d->MaximumDotsAcross / d->DotsPerInchAcross
                                                 : 0.0;
    Geometry g;
    if (!compute_geometry(q, g))
        return false;
    w = std::fabs(w);
    h = std::fabs(h);
    grid = strip_grid(g.dots_across, g.dots_down, q.max_across, d->MaximumDotsDown, e.single_strip);
    return true;
}

} // namespace ksmhe
