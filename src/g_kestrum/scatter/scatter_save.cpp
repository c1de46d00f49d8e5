// The scattergram saved as a three-band dataset of its picture and an algorithm that shows it.
#include "scatter.h"
#include "scatter_internal.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/engine/raster.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"
#include "preferences.h"
#include "write_options/write_options.h"

#include <cstdlib>
#include <cstring>

namespace {

// The old string is freed before the new one is saved, so text must not point into *field. The
// field must hold null or a string that free can release.
void set_text(char **field, const char *text) {
    free(*field);
    *field = strsave(text);
}

// A dot counts as an extension only when it follows the last slash: "out/plot.dat" gives
// "out/plot", while "out.d/plot" comes back whole because its dot belongs to the directory.
std::string strip_extension(const std::string &path) {
    const size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash)
               ? path
               : path.substr(0, dot);
}

// A copy of the scattergram algorithm showing the saved dataset in red, green and blue.
int write_algorithm(const ScatterInfo *si, std::string *error) {
    // The work is done on a copy, so the scattergram on screen keeps its own layers. The layer
    // list is cut down to one layer, which then becomes the model for the three bands.
    Algorithm *a = nullptr;
    if (cp_algorithm(&a, si->p_algorithm) != 0 || !a) {
        *error = KSS_error_text();
        return 1;
    }
    Surface *s = a->surfaces;
    Stream *first = s->streams;
    // A leading "x_axis_inregion" layer is unlinked and freed, so that the layer after it becomes
    // the model.
    if (first && first->Description && std::strcmp(first->Description, "x_axis_inregion") == 0) {
        s->streams = first->next;
        first->next = nullptr;
        ef_stream(first);
        first = s->streams;
        first->previous = nullptr;
    }
    // The following layer is remembered before the links are cleared, because l is gone after
    // ef_stream.
    for (Stream *l = first->next; l;) {
        Stream *next = l->next;
        l->next = l->previous = nullptr;
        ef_stream(l);
        l = next;
    }
    first->next = nullptr;
    set_text(&first->Dataset, si->out_dataset_name.c_str());
    if (first->dshdr)
        ef_dshdr(first->dshdr);
    // The model layer now names the saved dataset, so the header it held for its former input is
    // released and the pointer cleared.
    first->dshdr = nullptr;
    ef_coordspace_contents(&a->coordspace);
    df_coordspace_noalloc(&a->coordspace);
    // The extents become those of the picture in cells, from 0,0 to view_width by pixels_height,
    // which are also the dimensions scatter_write_dataset gives the raster.
    a->TopLeftCorner.x = a->TopLeftCorner.y = 0;
    a->BottomRightCorner.x = si->view_width;
    a->BottomRightCorner.y = si->pixels_height;
    a->AdjustedBottomRight = a->BottomRightCorner;
    if (!si->lut_name.empty())
        set_text(&s->LookupTable, "rgb");
    s->ColorMode = ColorMode_RGB;
    const struct {
        int type;
        const char *description, *band;
    } bands[3] = {{Stream_Red, "b1:red", "1"},
                  {Stream_Green, "b2:green", "2"},
                  {Stream_Blue, "b3:blue", "3"}};
    Stream *previous = nullptr;
    for (const auto &b : bands) {
        // On the first pass previous is null and the model layer itself becomes red. Green and
        // blue are copies of it, so they inherit the dataset name set above and have only their
        // type, description and band replaced.
        Stream *l = first;
        if (previous && (cp_stream(&l, first) != 0 || !l))
            break;
        l->Type = b.type;
        set_text(&l->Description, b.description);
        // The band is written to the first formula argument, which exists only when the formula
        // has arguments.
        if (l->formula.nr_args > 0) {
            set_text(&l->formula.args[0].BandNumber, b.band);
            set_text(&l->formula.args[0].bandid.Value, "");
        }
        if (previous) {
            previous->next = l;
            l->previous = previous;
        }
        previous = l;
    }
    a->current_surface = s;
    a->current_layer = first;
    // This is the same list that decides whether scatter_write_vectors produces a file, so the
    // annotation layer is added only when there were objects to write. The vector file has to be
    // written before this point, since the layer loads it by name.
    if (!scatter_stats_objects(si).empty()) {
        Stream *annotation = nullptr;
        if (df_stream(&annotation, Stream_DynamicLink) != 0 || !annotation) {
            // Failing to create the annotation layer only warns; the picture layers are still
            // saved.
            g_pop_warning(nullptr, "%s", "Could not add new layer to algorithm");
        } else {
            previous->next = annotation;
            annotation->previous = previous;
            set_text(&annotation->Dataset, si->out_vector_name.c_str());
            const int reproject = pref_reproject_on_fly() ? 1 : 0;
            g_load_data_source_into_layer(a, annotation, si->out_vector_name.c_str(),
                                          {.show_errors = true,
                                           .this_layer_only = true,
                                           .reuse_loaded_headers = true,
                                           .reproject = reproject != 0});
            KSS_setup_annot_stream(annotation, a, 0, reproject);
        }
    }
    const int r = ep_algorithm(a, si->out_algorithm_name.c_str());
    if (r != 0)
        *error = KSS_error_text();
    ef_algorithm(a);
    return r != 0;
}

struct Colour {
    int r, g, b;
};

// One vector object of a marker or an ellipse, appended to the list; false when it cannot be
// made.
bool add_object(VectorObject *o, float width, Colour c, bool filled, const std::string &name,
                bool named, VectorObject **last, VectorObject **first) {
    if (!o)
        return false;
    v_set_width(o, width);
    v_set_clr(o, c.r, c.g, c.b);
    if (filled)
        v_set_fill(o, 1);
    if (named)
        v_set_attrib(o, name.c_str(), 0);
    v_add_obj(nullptr, *last, o, last, first);
    return true;
}

// A two-point line, or null on failure. A half-built object is released here, so callers have
// nothing to clean up and may hand the null on to set_bounds and add_object.
VectorObject *line(double x1, double y1, double x2, double y2) {
    VectorObject *o = nullptr;
    const KSVDPoint p[2] = {{x1, y1}, {x2, y2}};
    if (vs_poly(&o) != 0 || !o)
        return nullptr;
    if (vs_poly_pts(o, 1, 2, p, 0, 0) != 0) {
        vf_obj(o);
        return nullptr;
    }
    return o;
}

// The outline through 64 points in view coordinates. Y is flipped against the view height, so with
// h = 400 a point at y = 100 is stored at 300.
VectorObject *ellipse(const double points[64][2], int w, int h) {
    VectorObject *o = nullptr;
    KSVDPoint p[64];
    for (int i = 0; i < 64; i++)
        p[i] = {points[i][0], h - points[i][1]};
    if (vs_polygon(&o) != 0 || !o)
        return nullptr;
    if (vs_poly_pts(o, 1, 64, p, 0, 0) != 0) {
        vf_obj(o);
        return nullptr;
    }
    // The bounds are set to the whole view and not to the extent of the ellipse.
    o->x1 = 0, o->y1 = 0, o->x2 = w, o->y2 = h;
    return o;
}

// Null is accepted because the box and the lines are bounded before anyone has checked that they
// were made.
void set_bounds(VectorObject *o, double x1, double y1, double x2, double y2) {
    if (o)
        o->x1 = x1, o->y1 = y1, o->x2 = x2, o->y2 = y2;
}

} // namespace

// Appends the drawn form of each shown statistics object to the caller's list, which the caller
// must free. The result counts the objects visited, including those whose shapes could not be
// made, so a positive count does not prove that the list has entries.
int scatter_vector_objects(const ScatterInfo *si, VectorObject **last, VectorObject **first) {
    int ax = 0, ay = 0, w = 0, H = 0;
    scatter_view_area(&ax, &ay, &w, &H, si);
    int found = 0;
    for (const ScatterShownObject &s : scatter_stats_objects(si)) {
        const ScatterObject *so = s.object;
        found++;
        // Colour components are reduced to their high byte: 65535 becomes 255.
        const Colour c{so->colour[0] >> 8, so->colour[1] >> 8, so->colour[2] >> 8};
        const Colour backing = so->dark ? Colour{254, 254, 254} : Colour{0, 0, 0};
        const std::string &n = so->class_name;
        const bool named = so->has_class_name;
        if (so->kind == 1 || so->kind == 3) {
            // Halves are whole numbers, so odd sizes lose a unit. With x = 100, y = 50, w = h = 11
            // and H = 400, both halves are 5 and the box runs from 95,345 to 105,355.
            const int x = s.x, y = s.y, w2 = s.w / 2, h2 = s.h / 2;
            const double bx1 = x - w2, by1 = H - (y + h2), bx2 = x + w2, by2 = H - (y - h2);
            VectorObject *box = nullptr;
            vs_box(&box, 1, bx1, by1, bx2, by2);
            VectorObject *vert = line(x, H - (y - h2), x, H - (y + h2));
            VectorObject *horiz = line(x - w2, H - y, x + w2, H - y);
            // Both lines take the bounds of the box, so the three parts of one marker share one
            // extent.
            for (VectorObject *o : {box, vert, horiz})
                set_bounds(o, bx1, by1, bx2, by2);
            // The filled box goes into the list ahead of the lines that cross it.
            add_object(box, 2.0f, backing, true, n + "background_box", named, last, first);
            add_object(vert, 2.0f, c, false, n + "vert_line", named, last, first);
            add_object(horiz, 2.0f, c, false, n + "horiz_line", named, last, first);
        } else {
            // Kind 2 gets a second ellipse in the backing colour, width 4 against 2, added ahead
            // of the coloured one along the same points.
            if (so->kind == 2)
                add_object(ellipse(so->points, w, H), 4.0f, backing, false, n + "thick_ellipse",
                           named, last, first);
            add_object(ellipse(so->points, w, H), 2.0f, c, false, n, named, last, first);
        }
    }
    return found;
}

// With no shown objects nothing is written and the result is still 0. The header and the object
// list are released on both the good and the failing path.
int scatter_write_vectors(const ScatterInfo *si, std::string *error) {
    VectorObject *last = nullptr, *first = nullptr;
    int failed = 0;
    if (scatter_vector_objects(si, &last, &first) > 0) {
        DatasetHeader *h = nullptr;
        if (df_vector_dshdr(&h, si->out_vector_name.c_str()) != 0 || !h ||
            ep_ksvec_and_dshdr(h, si->out_vector_name.c_str(), first) != 0) {
            *error = std::string("Unable to write vector data ") + KSS_error_text();
            failed = 1;
        }
        if (h)
            ef_dshdr(h);
    }
    if (first)
        ef_ksvec(&last, &first);
    return failed;
}

// Writes the header to path and the picture as three 8-bit bands, one line at a time. Returns 0 on
// success, or 1 with the reason in *error.
int scatter_write_dataset(const ScatterInfo *si, const char *path, std::string *error) {
    const int w = si->view_width, h = si->pixels_height;
    // The pixel count must match the view exactly, since the loop below reads w values for each of
    // h rows. The cast makes the product size_t, so it cannot overflow an int.
    if (!si->p_algorithm || w <= 0 || h <= 0 || si->p_pixels.size() != static_cast<size_t>(w) * h) {
        *error = "No Scattergram to save";
        return 1;
    }
    DatasetHeader *header = nullptr;
    // The header keeps the full path, while the raster data is named without the extension.
    const std::string data = strip_extension(path);
    if (df_raster_dshdr(&header, data.c_str(), w, h, 3, CellType_Unsigned8BitInteger) != 0 ||
        !header) {
        *error = KSS_error_text();
        return 1;
    }
    // Zero is declared the null cell value for all three bands.
    header->rasterinfo.null_value_set = 1;
    header->rasterinfo.NullCellValue = 0;
    const char *names[3] = {"red", "green", "blue"};
    for (int b = 0; b < 3; b++)
        set_text(&header->rasterinfo.bandids[b].Value, names[b]);
    int failed = ep_dshdr(header, path);
    RasterHandle raster{};
    raster.write_options = raster_write_options_from_preferences();
    if (!failed)
        failed = eow_raster(&raster, header);
    std::vector<uint8_t> lines(static_cast<size_t>(w) * 3);
    // One allocation holds a line of each band end to end: red at 0, green at w, blue at 2 * w.
    void *buffers[3] = {lines.data(), lines.data() + w, lines.data() + 2 * w};
    for (int n = 0; !failed && n < h; n++) {
        const uint32_t *row = si->p_pixels.data() + static_cast<size_t>(n) * w;
        for (int c = 0; c < w; c++) {
            // Each pixel is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7,
            // so 0xFF8040 splits into 255, 128 and 64.
            lines[size_t(c)] = static_cast<uint8_t>(row[c] >> 16);
            lines[size_t(w + c)] = static_cast<uint8_t>(row[c] >> 8);
            lines[size_t(2 * w + c)] = static_cast<uint8_t>(row[c]);
        }
        failed = ep_raster(&raster, buffers, 1);
    }
    if (failed)
        *error = KSS_error_text();
    // A failing close counts as a failed save, but it does not replace the message of an earlier
    // error.
    if (ec_raster(&raster) != 0 && !failed) {
        *error = KSS_error_text();
        failed = 1;
    }
    ef_dshdr(header);
    return failed != 0;
}

// Uses the three output names already stored in si. A vector failure only warns, so *error may
// hold text although the result is 0; callers must go by the return value.
int scatter_write_outputs(ScatterInfo *si, std::string *error) {
    if (scatter_write_dataset(si, si->out_dataset_name.c_str(), error) != 0)
        return 1;
    if (scatter_write_vectors(si, error) != 0)
        g_pop_warning(si->p_dialog, "%s", error->c_str());
    return write_algorithm(si, error);
}

// Derives the companion names from path: "out/plot.dat" gives "out/plot_mean_vecs.ksv" and
// "out/plot.alg". Vectors come before the algorithm, which loads them. Problems are reported in
// warnings, not returned.
void scatter_save_to(ScatterInfo *si, const char *path) {
    si->out_dataset_name = path;
    si->out_vector_name = strip_extension(path) + "_mean_vecs.ksv";
    si->out_algorithm_name = strip_extension(path) + ".alg";
    scatter_busy_on();
    std::string error;
    // Without its dataset the vector file and the algorithm would name a missing file.
    if (scatter_write_dataset(si, path, &error) != 0) {
        g_pop_warning(si->p_dialog, "%s", error.c_str());
    } else {
        if (scatter_write_vectors(si, &error) != 0)
            g_pop_warning(si->p_dialog, "%s", error.c_str());
        if (write_algorithm(si, &error) != 0)
            g_pop_warning(si->p_dialog, "%s", error.c_str());
    }
    scatter_busy_off();
}

namespace {

// The name and the window of a save waiting for the overwrite answer.
struct PendingSave {
    std::string name;
    ScatterInfo *si = nullptr;
} pending;

// Runs when the question is answered, by which time the window may have closed. The stored pointer
// is therefore only compared with the entries of scatter_list, and used once it has been found
// there.
void overwrite_answer(int answer, void *) {
    ScatterInfo *si = pending.si;
    // The name is copied because clearing pending empties the original, and clearing comes first
    // so that any answer ends the wait.
    const std::string name = pending.name;
    pending = PendingSave{};
    bool open = false;
    for (ScatterInfo *s = scatter_list; s; s = s->p_next)
        open = open || s == si;
    if (answer == 1 && open && !name.empty())
        scatter_save_to(si, name.c_str());
}

} // namespace

// The question goes through a pointer, so a function with the same signature can take the place of
// g_getyn.
void (*scatter_ask)(vwindow *, const char *, void (*)(int, void *), void *) = &g_getyn;

// Returns 1 on every path, so the result does not tell whether anything was saved. For an existing
// file the save is left to overwrite_answer.
int scatter_save_cb(const char *name, vwindow *parent) {
    ScatterInfo *si = p_current_si;
    if (!si || !name)
        return 1;
    if (fileexists(name)) {
        // Filled before asking, because the answer function takes the name and window from here.
        // There is one slot, so a newer question replaces an older one.
        pending.name = name;
        pending.si = si;
        scatter_ask(parent, "File Exists. \nDo You Wish to Overwrite this File ?",
                    &overwrite_answer, nullptr);
        return 1;
    }
    scatter_save_to(si, name);
    return 1;
}

// Drops a waiting save that belongs to si. Without this, a later scattergram allocated at the same
// address would pass the list search in overwrite_answer and be saved under the old name.
void scatter_forget_pending_save(const ScatterInfo *si) {
    if (pending.si == si)
        pending = PendingSave{};
}
