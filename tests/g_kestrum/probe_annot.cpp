// The probe's steps for the annotation editor (probe_annot.h).
#include "probe_annot.h"
#include "annot_save.h"
#include "current_window.h"
#include "probe_annot_files.h"

#include "annot_align.h"
#include "annot_attrib.h"
#include "annot_canvas.h"
#include "annot_draw.h"
#include "annot_entry.h"
#include "annot_handles.h"
#include "annot_info_dialog.h"
#include "annot_items.h"
#include "annot_palette.h"
#include "annot_tool.h"
#include "canvas_position.h"
#include "notify.h"
#include "records.h"
#include "zoom.h"

#include "ksmguig/resources.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_object.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <vector>

namespace {

// Installed as the status observer by annot_probe_setup. The flush after the line keeps it in
// order with the other printed results and gets it out even if the program ends abruptly later.
void log_status(const char *text) {
    printf("status: %s\n", text);
    fflush(stdout);
}

// Handed to the canvas as its paint observer by "annot-paint on". The rectangle may be null, and
// then the name of what was painted is printed alone.
void log_paint(const char *what, const vrect *r) {
    if (r)
        printf("paint: %s %d %d %d %d\n", what, r->x, r->y, r->w, r->h);
    else
        printf("paint: %s\n", what);
    fflush(stdout);
}

// The object set is made for this count and destroyed here, so the caller has nothing to release.
// A null set counts as 0.
int count_in(AnnotDataStruct *s, vdomainSelection *sel) {
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, sel);
    if (!set)
        return 0;
    const int n = static_cast<int>(set->objects.size());
    vdomainDestroyObjectSet(set);
    return n;
}

// Describes the annotation of the current window, which need not be the one annot_current()
// returns. With two windows and the annotation on the other one, this prints "closed (another
// window open)"; the "current" value at the end of the long line tells whether the two agree.
void print_state() {
    AnnotDataStruct *s = annot_state_of(current_dest);
    if (!s) {
        printf("annot: closed%s\n", annot_current() ? " (another window open)" : "");
        return;
    }
    printf("annot: kind %d objects %d modified %d canvas-update %d pending %d closing %d selected "
           "%d undo %d layer %s colour %d %d %d class %s current %s not-all-shown %d\n",
           s->kind, s->object_count, s->modified, s->canvas_update, s->pending_action, s->closing,
           count_in(s, s->selection), static_cast<int>(s->undo.size()),
           s->layer && s->layer->Description ? s->layer->Description : "-", s->colour[0],
           s->colour[1], s->colour[2],
           vobjectGetClass(s->view) == annot_canvas_get_class() ? "AnnotCanvasItem" : "CanvasItem",
           annot_current() == s ? "yes" : "no", s->not_all_shown);
    // An undo entry is a pair: the object, of which the type is shown, and the position stored
    // with it. The index counts from the oldest end of the vector.
    for (size_t i = 0; i < s->undo.size(); i++)
        printf("undo: %zu type %d position %d\n", i, s->undo[i].first->type, s->undo[i].second);
    printf("tools: kind %d class %d object %d saved %d pointer %d file %s\n", s->kind,
           s->tool_class, s->object_tool, s->saved_tool_class, get_pointer_mode(),
           s->file_name && s->file_name[0] ? s->file_name : "-");
}

// Any name other than "mode", "object" or "change" gives the special palette, so a null result
// means that the palette itself is not there, not that the name was unknown.
vpalette *palette_named(AnnotDataStruct *s, const std::string &name) {
    return name == "mode"     ? s->mode_palette
           : name == "object" ? s->object_palette
           : name == "change" ? s->change_palette
                              : s->special_palette;
}

void print_palette(AnnotDataStruct *s) {
    printf("palette: mode %d object %d change %d special %d behaviour %d flags %d enabled %d\n",
           vpaletteGetChosen(s->mode_palette), vpaletteGetChosen(s->object_palette),
           vpaletteGetChosen(s->change_palette), vpaletteGetChosen(s->special_palette),
           s->canvas_behaviour, s->canvas_flags, annot_palette_enabled);
}

// An item's rectangle in its dialog (y up from the dialog's bottom).
vrect rect_in_dialog(const vdialogItem *item, vrect r) {
    // Adds the offset of the item and of each container above it, and stops at the dialog, whose
    // own position is left out. An entry at (5, 5) of a palette at (10, 20) in a container at
    // (100, 50) ends at (115, 75); width and height stay as they are.
    for (const vdialogItem *c = item; c && !dynamic_cast<const vdialog *>(c); c = c->container) {
        r.x = static_cast<short>(r.x + c->rect.x);
        r.y = static_cast<short>(r.y + c->rect.y);
    }
    return r;
}

// Writes a binary PPM. The result is false when the file cannot be opened or when closing it
// fails, which is where an error in flushing buffered data shows up.
bool write_image(vimage *img, const char *path) {
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    const int w = vimageGetWidth(img), h = vimageGetHeight(img);
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    // The image's y grows upwards while a PPM begins with its top row, so the rows go out from h -
    // 1 down to 0; counting up would turn the picture upside down. Within a row, pixel x fills
    // bytes 3x to 3x + 2, so pixel 2 fills bytes 6, 7 and 8.
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++)
            vimageGetPixel(img, x, y, &row[x * 3], &row[x * 3 + 1], &row[x * 3 + 2]);
        fwrite(row.data(), 1, row.size(), f);
    }
    return fclose(f) == 0;
}

// A kit pointer event sent to the current window's canvas item (canvas pixels, y up).
void item_event(int slot, int type, int x, int y, int modifiers, int clicks) {
    // The event goes straight to the item's own method and not through the window system, so the
    // real pointer is not involved. Without a current window, a canvas or an item the call does
    // nothing and prints nothing.
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    if (!c || !c->item)
        return;
    vevent ev;
    ev.target = c->item;
    ev.type = type;
    ev.x = static_cast<short>(x);
    ev.y = static_cast<short>(y);
    ev.button = 1;
    ev.modifiers = modifiers;
    ev.clicks = clicks;
    // The slot picks the method and the type travels in the event, so callers must pass a matching
    // pair such as vobjectBUTTON_DOWN with veventBUTTON_DOWN. A class without a method in that
    // slot ignores the event.
    if (auto method = vobjectMethod<vobjectEventMethod>(c->item, slot))
        method(c->item, &ev);
}

// The index printed first is the one that annot-select and annot-vertices take. It is a position
// in the domain, so it has to be read again after objects are added or deleted.
void print_objects(AnnotDataStruct *s) {
    const int n = vdomainGetObjectCount(s->domain);
    for (int i = 0; i < n; i++) {
        vdomainObject *o = vdomainGetObjectAt(s->domain, i);
        printf("object: %d kind %d %d %d %d %d%s\n", i, o->type, o->bounds.x, o->bounds.y,
               o->bounds.w, o->bounds.h,
               vdomainIsSelected(s->domain, s->selection, o) ? " selected" : "");
    }
}

// A feature of the annotation's coverage (made when there is none).
void add_feature(AnnotDataStruct *s, const std::string &type, const std::vector<double> &v) {
    // The coverage is made on first use and stored in the state, so later features join the same
    // one. If making it fails, the step returns before its result line.
    if (!s->cover && ksmarc_new_cover(&s->cover) != 0)
        return;
    ArcCoverage *c = s->cover;
    // This value stays, and is printed, when the type and the count of numbers fit neither branch
    // below, for example a label given three numbers.
    int r = 15;
    if (type == "arc" && v.size() >= 4) {
        const int k = annot_cover_add_arc(s);
        if (k < 1)
            return;
        // The record is looked up in the coverage's array after the add, with the index the add
        // returned, so it refers to the array as it now stands. An index below 1 means that no
        // record was made.
        ArcArc &a = c->arcs[k];
        a.vertex_count = static_cast<int>(v.size() / 2);
        // The integer division drops an odd number at the end: 7 values give 3 vertices and room
        // for 6 doubles. The copy below is limited to the same 6, so it cannot run past the block.
        a.vertices = static_cast<double *>(malloc(v.size() / 2 * 2 * sizeof(double)));
        std::copy(v.begin(), v.begin() + a.vertex_count * 2, a.vertices);
        // The vertices were written directly into the record, so its box has to be brought up to
        // date before the canvas item is made from it.
        ksmarc_recompute_arc_bbox(c, k);
        const AnnotFeatureRef ref{nullptr, &c->arcs[k]};
        r = annot_add_feature_item(s, &ref, ANNOT_ITEM_ARC, 1);
    } else if (type == "label" && v.size() == 2) {
        const int k = annot_cover_add_point(s);
        if (k < 1)
            return;
        c->labels[k].x = v[0];
        c->labels[k].y = v[1];
        const AnnotFeatureRef ref{nullptr, &c->labels[k]};
        r = annot_add_feature_item(s, &ref, ANNOT_ITEM_LABEL, 1);
    }
    printf("annot-objects: item %d\n", r);
}

// Reads a type and its numbers, makes the object and hands it to the annotation. Arcs and labels
// are features of the coverage and go to add_feature; the other types become vector objects in the
// state's list.
void add_object(AnnotDataStruct *s, std::istringstream &words) {
    std::string type;
    words >> type;
    std::vector<double> v;
    double d = 0;
    // Stops at the first word that is not a number or at the end of the line, so the count in v
    // decides below whether the shape can be made.
    while (words >> d)
        v.push_back(d);
    if (type == "arc" || type == "label") {
        add_feature(s, type, v);
        return;
    }
    const int ct = s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
    VectorObject *o = nullptr;
    // A shape is made only with its own count of numbers. With another count, or an unknown type,
    // o stays null and the step reports "cannot make". A page-box is built as a box and differs
    // only by the page flag set further down.
    if ((type == "box" || type == "map-box" || type == "oval" || type == "page-box") &&
        v.size() == 4) {
        if (type == "box" || type == "page-box")
            vs_box(&o, ct, v[0], v[1], v[2], v[3]);
        else if (type == "map-box")
            vs_map_box(&o, ct, v[0], v[1], v[2], v[3]);
        else
            vs_oval(&o, ct, v[0], v[1], v[2], v[3]);
    } else if (type == "point" && v.size() == 2) {
        vs_point(&o, ct, v[0], v[1]);
    } else if (type == "vtext" && v.size() == 3) { // x y height: the text "Kestrum"
        // The text is attached after the object exists. If that fails, the object is freed and the
        // pointer cleared, so the null check below reports the failure and a half-made object does
        // not reach the list.
        if (vs_vtext(&o, ct, v[0], v[1], v[2]) == 0 && o && vs_string(o, ct, "Kestrum", 0) != 0) {
            vf_obj(o);
            o = nullptr;
        }
    } else if ((type == "poly" || type == "polygon") && v.size() >= 4) {
        if (type == "poly")
            vs_poly(&o);
        else
            vs_polygon(&o);
        std::vector<KSVDPoint> p;
        // Takes the numbers in pairs and ignores an unpaired last one: 5 values give 2 points.
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            p.push_back({v[i], v[i + 1]});
        if (o && vs_poly_pts(o, ct, static_cast<int>(p.size()), p.data(), 0, 0) != 0) {
            vf_obj(o);
            o = nullptr;
        }
    }
    if (!o) {
        printf("annot-objects: cannot make %s\n", type.c_str());
        return;
    }
    if (type == "page-box") // in page fractions
        o->page_flag = 1;
    // Appends the object behind the present last one and updates both ends of the list, so this
    // also works for an empty list. From here the object belongs to the annotation's list, which
    // annot-dump walks, and must not be freed in this function.
    v_add_obj(nullptr, s->last, o, &s->last, &s->first);
    printf("annot-objects: item %d\n", annot_add_object_item(s, o, 1, 1));
}

// annot-select [+|quiet] N...|all|none: the objects become the selection (+: join it; quiet:
// the editor does not hear the change).
void select_step(AnnotDataStruct *s, std::istringstream &words) {
    // Blanks are skipped first so that peek() sees the first character of the next word. Only the
    // plus sign itself is taken off, so "+3" and "+ 3" mean the same.
    words >> std::ws;
    const bool join = words.peek() == '+';
    if (join)
        words.get();
    const bool quiet = !join && words.peek() == 'q';
    std::string skip;
    if (quiet)
        words >> skip;
    // Puts domain_change back to 1 when the function is left, which is after the unselecting and
    // selecting below. Resetting it earlier would let the editor hear those changes after all.
    struct Quiet {
        AnnotDataStruct *s;
        bool on;
        ~Quiet() {
            if (on)
                s->domain_change = 1;
        }
    } restore{s, quiet};
    if (quiet)
        s->domain_change = 0;
    // Without "+", the whole domain is unselected first, so the named objects replace the old
    // selection. With "+", the pointer stays null and the old selection is kept.
    vdomainObjectSet *all = join ? nullptr : vdomainGetObjectSet(s->domain, nullptr);
    if (all) {
        _vdomainUnselectObjects(s->domain, s->selection, all);
        vdomainDestroyObjectSet(all);
    }
    // The objects are gathered into one set and selected by one call, not one by one. With "none"
    // or no words the set is empty, which leaves the selection cleared, or unchanged after "+".
    vdomainObjectSet *set = vdomainCreateObjectSet(s->domain);
    std::string w;
    while (words >> w) {
        if (w == "all") {
            for (int i = 0; i < vdomainGetObjectCount(s->domain); i++)
                vdomainAddToObjectSet(set, vdomainGetObjectAt(s->domain, i));
        } else if (w != "none") {
            // Indices are those print_objects shows, counted from 0. One outside the domain is
            // passed over, and the remaining words still count.
            const int i = atoi(w.c_str());
            if (i >= 0 && i < vdomainGetObjectCount(s->domain))
                vdomainAddToObjectSet(set, vdomainGetObjectAt(s->domain, i));
        }
    }
    _vdomainSelectObjects(s->domain, s->selection, set);
    vdomainDestroyObjectSet(set);
}

// Reads points written as "x,y" with semicolons between them: "0,0;10,5" gives two points. A piece
// that does not hold two numbers is skipped. The text may hold no blanks when it comes from
// draw_step, which splits its words there.
std::vector<KSVDPoint> points_of(const std::string &text) {
    std::vector<KSVDPoint> p;
    std::istringstream in(text);
    std::string pair;
    while (std::getline(in, pair, ';')) {
        KSVDPoint q{0, 0};
        if (sscanf(pair.c_str(), "%lf,%lf", &q.x, &q.y) == 2)
            p.push_back(q);
    }
    return p;
}

// One object alone on a white image of w x h pixels whose pixels are the object's coordinates.
void draw_step(std::istringstream &words) {
    std::string path, word;
    int w = 0, h = 0;
    words >> std::quoted(path) >> w >> h;
    std::string type = "box";
    std::vector<KSVDPoint> pts, curve;
    int fill = 0, pen = 0, arrows = 0, curved = 0, page = 0, group = 0;
    float width = 0;
    int16_t clr[3] = {0, 0, 0};
    std::string attrib;
    // The options are key=value words in any order: "pts=0,0;10,5" splits into the key "pts" and
    // the value "0,0;10,5". A word without "=" has an empty value, unknown keys are ignored, and a
    // key given twice takes its last value.
    while (words >> word) {
        const size_t eq = word.find('=');
        const std::string key = word.substr(0, eq),
                          value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "type")
            type = value;
        else if (key == "pts")
            pts = points_of(value);
        else if (key == "curve")
            curve = points_of(value);
        else if (key == "fill")
            fill = atoi(value.c_str());
        else if (key == "pen")
            pen = atoi(value.c_str());
        else if (key == "arrows")
            arrows = atoi(value.c_str());
        else if (key == "curved")
            curved = atoi(value.c_str());
        else if (key == "page")
            page = atoi(value.c_str());
        else if (key == "group")
            group = atoi(value.c_str());
        else if (key == "width")
            width = static_cast<float>(atof(value.c_str()));
        else if (key == "attrib")
            attrib = value;
        else if (key == "colour")
            sscanf(value.c_str(), "%hd,%hd,%hd", &clr[0], &clr[1], &clr[2]);
    }
    VectorObject *o = nullptr;
    // The two-corner shapes use the first two points. With fewer than two, both corners become (0,
    // 0).
    const double x1 = pts.size() >= 2 ? pts[0].x : 0, y1 = pts.size() >= 2 ? pts[0].y : 0;
    const double x2 = pts.size() >= 2 ? pts[1].x : 0, y2 = pts.size() >= 2 ? pts[1].y : 0;
    // The makers in each group share a signature, so the type just picks which function is called.
    // Any type not named here or in the next group is built by vs_map_polygon.
    if (type == "box" || type == "map-box" || type == "oval") {
        (type == "box"       ? vs_box
         : type == "map-box" ? vs_map_box
                             : vs_oval)(&o, CoordSys_RAW, x1, y1, x2, y2);
    } else {
        (type == "poly" ? vs_poly : type == "polygon" ? vs_polygon : vs_map_polygon)(&o);
        if (o &&
            vs_poly_pts(o, CoordSys_RAW, static_cast<int>(pts.size()), pts.data(), 0, 0) != 0) {
            vf_obj(o);
            o = nullptr;
        }
    }
    if (!o) {
        printf("annot-draw: cannot make %s\n", type.c_str());
        return;
    }
    // An oval keeps its fill, pen and colour in a body of its own, while the other shapes, boxes
    // included, are set through the poly body. Arrows, "curved" and the curve points exist for the
    // latter only, so those options have no effect on an oval.
    if (type == "oval") {
        o->oval.fill = fill;
        o->oval.pen = pen;
        o->oval.width = width;
        for (int i = 0; i < 3; i++)
            o->oval.clr[i] = clr[i];
    } else {
        VPolyBody &b = o->poly;
        b.fill = fill;
        b.pen = pen;
        b.width = width;
        b.line_tag = arrows;
        b.curved = curved;
        for (int i = 0; i < 3; i++)
            b.clr[i] = clr[i];
        if (!curve.empty()) {
            // The object owns its curve, so the old block is freed before the new one takes its
            // place. The count is set along with the pointer, since the two must describe the same
            // block.
            free(b.curve);
            b.curve = static_cast<KSVDPoint *>(malloc(curve.size() * sizeof(KSVDPoint)));
            std::copy(curve.begin(), curve.end(), b.curve);
            b.ncurve = static_cast<int32_t>(curve.size());
        }
    }
    if (!attrib.empty())
        v_set_attrib(o, attrib.c_str(), 0);
    o->page_flag = page;
    // The object alone, or as the one member of a group.
    VectorObject *drawn = o;
    // The object is passed as both the first and the last member. On success "drawn" is the group
    // and receives the same page flag as its member, while o keeps pointing to the member, whose
    // pen is read later.
    if (group && vs_group(&drawn, CoordSys_RAW, o, o) == 0)
        drawn->page_flag = page;
    // This state lives just for this step and is not tied to any window. Only the fields set below
    // are filled in, so the drawing runs without an open annotation.
    AnnotDataStruct state;
    // Drawing into an image: map coordinates are the image's pixels, page fractions span it.
    Algorithm frame{};
    frame.coordspace.coordinate_type = CoordSys_RAW;
    frame.TopLeftCorner = {0, 1, 0};
    // The view spans one map unit each way and page_rect one pixel each way, so a map unit is a
    // pixel: the point (30, 20) lands on pixel (30, 20). The page extents cover the image, so in
    // an image 200 wide the page fraction 0.5 lands on x = 100.
    frame.AdjustedBottomRight = {1, 0, 0};
    frame.pagesize.PageExtents.TopLeftCorner = {0, static_cast<double>(h), 0};
    frame.pagesize.PageExtents.BottomRightCorner = {static_cast<double>(w), 0, 0};
    state.algorithm = &frame;
    state.page_rect = {0, 0, 1, 1};
    annot_draw_tables_init(&state);
    vimage *img = vimageCreate(w, h);
    vimageFill(img, 255, 255, 255);
    vrect r{0, 0, 0, 0};
    // The object's window rectangle is worked out first because the drawing call takes it. Both
    // use the same state, so they share one mapping from map to pixels.
    annot_object_window_rect(&state, drawn, &r);
    // Between this call and vdrawEnd the drawing goes to the image and not to a window. The pixels
    // are read back after the end.
    vdrawBeginImage(img);
    annot_draw_vector_object(&state, drawn, &r, 0);
    vdrawEnd();
    // Read after the drawing, so a pen value that the drawing changed shows in the output. It
    // comes from o itself, also when o was drawn as the member of a group, and must be read before
    // the object is freed.
    const int pen_after = type == "oval" ? o->oval.pen : o->poly.pen;
    printf("annot-draw: pen %d not-all-shown %d\n", pen_after, state.not_all_shown);
    if (FILE *f = fopen(path.c_str(), "wb")) {
        fprintf(f, "P6\n%d %d\n255\n", w, h);
        for (int y = h - 1; y >= 0; y--)
            for (int x = 0; x < w; x++) {
                unsigned char c[3];
                vimageGetPixel(img, x, y, &c[0], &c[1], &c[2]);
                fwrite(c, 1, 3, f);
            }
        fclose(f);
    }
    vimageDestroy(img);
    // This call needs the object, so it has to come before vf_obj. Only "drawn" is freed after it:
    // that is o itself, or the group that holds o.
    annot_render_map_item_set_fast_preview(o, false);
    vf_obj(drawn);
}

// The attribute dialog: its rows, its detail text and the states of its items.
void print_attrib_rows() {
    // Prints what the dialog holds even when its window is closed. A row count of -1 means that
    // there is no list, as opposed to 0 for an empty one.
    AttribDialogState &d = annot_attrib_state();
    if (!d.dialog) {
        printf("attrib: none\n");
        return;
    }
    printf("attrib: %s showing %d rows %d\n", vwindowIsOpen(d.dialog) ? "open" : "closed",
           d.showing, d.list ? vlistviewGetRowCount(d.list) : -1);
    for (int i = 0; d.list && i < vlistviewGetRowCount(d.list); i++)
        printf("row: %s %s '%s'%s\n", vlistviewGetCellText(d.list, i, 0),
               vlistviewGetCellText(d.list, i, 1), vlistviewGetCellText(d.list, i, 2),
               vlistviewIsRowSelected(d.list, i) ? " selected" : "");
    if (d.text)
        printf("text: '%s' %s\n", vtextitemGetText(d.text),
               d.text->editable ? "editable" : "read-only");
    // A name that the dialog does not have gives no line at all, so a missing line differs from an
    // item that is there but hidden.
    for (const char *n : {"attrib_apply", "attrib_apply_all", "attrib_revert", "attrib_list",
                          "attrib_text", "attrib_container", "attrib_arc_info", "attrib_info_add",
                          "attrib_info_del", "attrib_col_add", "attrib_col_del", "attrib_col_show",
                          "attrib_info_add_field", "attrib_info_del_field", "attrib_info_label"})
        if (vdialogItem *i = annot_attrib_item(n))
            printf("item: %s %s %s\n", n, vdialogItemIsShown(i) ? "shown" : "hidden",
                   vdialogItemIsEnabled(i) ? "enabled" : "disabled");
}

void print_attrib_fields() {
    AttribDialogState &d = annot_attrib_state();
    printf("fields: %d\n", d.info_row_count);
    for (int i = 0; i < d.info_row_count; i++) {
        const InfoFieldRow &r = d.info_rows[i];
        printf("field: %d %s '%s' %s%s\n", i, r.label ? vtextitemGetText(r.label) : "-",
               r.value ? vtextitemGetText(r.value) : "-",
               r.value && r.value->isStatic ? "static" : "editable",
               r.value && vdialogItemHasFocus(r.value) ? " focus" : "");
    }
    // If the item is missing or is not a list view, the cast gives null and the loop prints
    // nothing.
    auto *list = dynamic_cast<vlistview *>(annot_attrib_item("attrib_info_del_list"));
    for (int i = 0; list && i < vlistviewGetRowCount(list); i++)
        printf("list: %s %s %s%s\n", vlistviewGetCellText(list, i, 0),
               vlistviewGetCellText(list, i, 1), vlistviewGetCellText(list, i, 2),
               vlistviewIsRowSelected(list, i) ? " selected" : "");
}

// A click on a row of a list of the dialog: the selection, its notify and its command.
void click_row(vlistview *list, int row, const std::string &how) {
    // Selects the row first, then notifies the list, then issues the command named by the list's
    // tag, so the handlers already see the new selection. Rows count from 0, and one outside the
    // list changes nothing.
    if (!list || row < 0 || row >= vlistviewGetRowCount(list)) {
        printf("attrib-select: no row %d\n", row);
        return;
    }
    vlistviewClearSelection(list);
    vlistviewSelectRow(list, row, 1);
    // "quiet" ends here: the row is selected, but neither the notify nor the command follows, so
    // the handlers are not told.
    if (how == "quiet")
        return;
    vdialogItemNotifyCode(list, nullptr, how == "double" ? vnotifyDOUBLE_CLICK : vnotifySELECT);
    if (list->tag)
        vcommandIssueNamed(list, list->tag);
}

} // namespace

// Has to run before the steps whose status lines are wanted, since log_status prints nothing until
// it is installed.
void annot_probe_setup() {
    annot_set_status_observer(&log_status);
}

// True means that the step's name was known, also when the step could do nothing and printed
// "none" or a similar line. False is left for names that neither the file steps nor the ones below
// know.
bool annot_probe_step(const std::string &step, std::istringstream &words) {
    if (annot_files_probe_step(step, words))
        return true;
    if (step == "annot-open") {
        std::string kind;
        words >> kind;
        if (!current_dest)
            open_image_window(nullptr);
        // Checked again after the attempt to open a window, as that can leave no current window,
        // or one without an algorithm.
        if (!current_dest || !current_dest->algorithm) {
            printf("annot-open: -1\n");
            return true;
        }
        // A kind first adds an empty layer of that kind, as the new-annotation dialog does.
        const int setup = kind == "vector" ? 0 : kind == "region" ? 1 : kind == "arcinfo" ? 3 : -1;
        // "vector" gives 0, "region" 1 and "arcinfo" 3. Anything else, or no word, gives -1, and
        // the annotation then opens on the layers that are already there.
        if (setup >= 0) {
            Algorithm *a = current_dest->algorithm;
            Surface *surface = a->current_surface ? a->current_surface : a->surfaces;
            Stream *layer = nullptr;
            if (surface && df_stream(&layer, 12) == 0 && layer) {
                // Walks a pointer to the link rather than to the layer, so an empty list needs no
                // case of its own: there the new layer becomes the head, with a null previous.
                // With layers A and B the walk ends at B's next link, with previous at B.
                Stream **at = &surface->streams;
                Stream *previous = nullptr;
                while (*at) {
                    previous = *at;
                    at = &(*at)->next;
                }
                *at = layer;
                layer->previous = previous;
                layer->TurnedOff = 0;
                // The layer is already linked into its surface when it is set up as an annotation
                // layer. It becomes the current layer before annot_open runs below, so the editor
                // opens with it as the current one.
                KSS_setup_annot_stream(layer, a, setup, 0);
                a->current_layer = layer;
            }
        }
        annot_open(current_dest, -1, -1, 0);
        printf("annot-open: 0\n");
        return true;
    }
    if (step == "annot-layers") { // the layers of every surface: type, description, programs
        Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
        for (Surface *surface = a ? a->surfaces : nullptr; surface; surface = surface->next)
            for (Stream *l = surface->streams; l; l = l->next)
                printf("layer: %d %s|%s|%s|%s%s%s\n", l->Type,
                       l->Description ? l->Description : "-",
                       l->FilterProgramName ? l->FilterProgramName : "-",
                       l->EditProgram ? l->EditProgram : "-",
                       l->Dataset && l->Dataset[0] ? l->Dataset : "-",
                       l == a->current_layer ? " current" : "", l->TurnedOff ? " off" : "");
        return true;
    }
    if (step == "annot-layer") { // makes the n-th layer of the current surface current
        int n = 0;
        words >> n;
        Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
        Surface *surface = a ? (a->current_surface ? a->current_surface : a->surfaces) : nullptr;
        Stream *l = surface ? surface->streams : nullptr;
        // Counts from 0, so 2 gives the third layer. A number past the last one ends at null: the
        // current layer is left as it was and "-" is printed.
        while (l && n-- > 0)
            l = l->next;
        if (l)
            a->current_layer = l;
        printf("annot-layer: %s\n", l && l->Description ? l->Description : "-");
        return true;
    }
    if (step == "annot-draw") {
        draw_step(words);
        return true;
    }
    if (step == "annot-align") {
        std::string w;
        if (words >> w && w == "open")
            annot_align_open(current_dest);
        // Null when there is no alignment dialog. Without "open" the step just reports on the
        // dialog as it stands.
        vdialog *d = annot_align_dialog();
        if (!d) {
            printf("align: none\n");
            return true;
        }
        auto *num = g_item_recurse_plus(d, "annot_align_num", __FILE__, __LINE__);
        auto *ok = g_item_recurse_plus(d, "annot_align_ok", __FILE__, __LINE__);
        printf("align: %s num %s ok %s\n", vwindowIsOpen(d) ? "open" : "closed",
               num ? vdialogItemGetTitle(num) : "-",
               ok && vdialogItemIsEnabled(ok) ? "enabled" : "disabled");
        // Lists the toggles that are on, so a normal answer has one line for the vertical choice
        // and one for the horizontal.
        for (const char *n :
             {"annot_align_vert_as_is", "annot_align_vert_top", "annot_align_vert_bot",
              "annot_align_vert_center", "annot_align_horz_as_is", "annot_align_horz_left",
              "annot_align_horz_right", "annot_align_horz_center"})
            if (auto *t = dynamic_cast<vtoggle *>(g_item_recurse_plus(d, n, __FILE__, __LINE__)))
                if (vtoggleGetValue(t))
                    printf("align: on %s\n", n);
        return true;
    }
    if (step == "annot-info") { // [open R|refresh|active N|iconify|key LETTER] then the contents
        std::string w;
        if (words >> w) {
            int v = 0;
            // Skips the blank after the action, so that the get() for "key" reads the letter and
            // not the space before it. "open" and "active" act only when a number follows.
            words >> std::ws;
            if (w == "open" && words >> v)
                annot_info_open(current_dest, v);
            else if (w == "refresh")
                annot_info_refresh();
            else if (w == "active" && words >> v)
                annot_info_set_active(v);
            else if (w == "iconify" && annot_info_dialog())
                vwindowIconify(annot_info_dialog());
            else if (w == "key" && annot_info_dialog()) {
                const int letter = words.get();
                // The key code holds the letter above the low 16 bits and 8 below them: for "s",
                // which is 115, that is 115 * 65536 + 8 = 7536648. The command is printed before
                // it is issued, so its name appears ahead of anything it prints.
                const vname command = vcommandFindKey(annot_info_dialog(), (letter << 16) | 8);
                printf("info: key %c %s\n", letter, command ? command : "-");
                if (command)
                    vcommandIssueNamed(annot_info_dialog(), command);
            }
        }
        // Fetched after the action and not before, since opening or a key's command can change
        // whether there is a dialog.
        vdialog *d = annot_info_dialog();
        if (!d) {
            printf("info: none\n");
            return true;
        }
        printf("info: %s%s title %s\n", vwindowIsOpen(d) ? "open" : "closed",
               vwindowIsIconified(d) ? " iconified" : "", vwindowGetTitle(d));
        for (const char *n : {"annot_info_filename", "annot_info_type", "annot_info_mode",
                              "annot_info_num", "annot_info_selected"}) {
            vdialogItem *i = g_item_recurse_plus(d, n, __FILE__, __LINE__);
            printf("info: %s = %s\n", n, i ? vdialogItemGetTitle(i) : "(no item)");
        }
        for (const char *n : {"annot_info_modified_yes", "annot_info_modified_no"})
            if (auto *t = dynamic_cast<vtoggle *>(g_item_recurse_plus(d, n, __FILE__, __LINE__)))
                printf("info: %s %s\n", n, vtoggleGetValue(t) ? "on" : "off");
        return true;
    }
    if (step == "annot-window") { // makes the n-th window of the current device current
        int n = 0;
        words >> n;
        // Counts from 0 along the device's list. A number past the end prints "none" and leaves
        // the current window as it was.
        DestStruct *w = current_device ? current_device->first_dest : nullptr;
        while (w && n-- > 0)
            w = w->next;
        if (w)
            dest_set_current(w);
        printf("annot-window: %s\n", w ? "yes" : "none");
        return true;
    }
    if (step == "annot-view") { // displayed extents, canvas size and offsets, page extents
        AnnotDataStruct *st = annot_state_of(current_dest);
        if (!st || !st->algorithm) {
            printf("view: none\n");
            return true;
        }
        // The corners are printed with 17 significant digits, which is enough to read a double
        // back exactly, so two results can be compared without rounding.
        const Algorithm *a = st->algorithm;
        const Extents &pe = a->pagesize.PageExtents;
        printf("view: %.17g %.17g %.17g %.17g size %d %d offset %d %d page %.17g %.17g %.17g "
               "%.17g\n",
               a->TopLeftCorner.x, a->TopLeftCorner.y, a->AdjustedBottomRight.x,
               a->AdjustedBottomRight.y, annot_canvas_width(st), annot_canvas_height(st),
               st->canvas_offset_x, st->canvas_offset_y, pe.TopLeftCorner.x, pe.TopLeftCorner.y,
               pe.BottomRightCorner.x, pe.BottomRightCorner.y);
        return true;
    }
    if (step == "annot-pixel" || step == "annot-map") { // to canvas pixels, or to map/page
        double x = 0, y = 0;
        std::string page;
        words >> x >> y >> page;
        AnnotDataStruct *st = annot_state_of(current_dest);
        double ox = 0, oy = 0;
        // Cleared before the conversion, so the "clamped" value printed below comes from this
        // point and not from an earlier conversion or drawing.
        if (st)
            st->not_all_shown = 0;
        // One branch serves both directions: 1 converts canvas pixels to coordinates, 0 the other
        // way. The word "page" after the numbers picks page coordinates instead of map
        // coordinates.
        const int to_map = step == "annot-map";
        if (!st || annot_point_convert(st, x, y, &ox, &oy, to_map, page == "page") != 0) {
            printf("%s: none\n", to_map ? "map" : "pixel");
            return true;
        }
        printf("%s: %.17g %.17g clamped %d\n", to_map ? "map" : "pixel", ox, oy, st->not_all_shown);
        return true;
    }
    if (step == "annot-page") { // page fractions to map coordinates
        double u = 0, v = 0;
        words >> u >> v;
        AnnotDataStruct *st = annot_state_of(current_dest);
        double ox = 0, oy = 0;
        if (!st || annot_page_convert(st, u, v, &ox, &oy, 0) != 0)
            printf("page: none\n");
        else
            printf("page: %.17g %.17g\n", ox, oy);
        return true;
    }
    if (step == "annot-point") {
        double x = 0, y = 0;
        words >> x >> y;
        AnnotDataStruct *st = annot_state_of(current_dest);
        double ox = 0, oy = 0;
        if (!st || annot_point_convert(st, x, y, &ox, &oy, 1, 0) != 0) {
            printf("point: none\n");
            return true;
        }
        printf("point: %.12g %.12g\n", ox, oy);
        // The frame of a rotated view.
        if (const DatasetHeader *g = st->pixel_header) {
            const RasterInfo &ri = g->rasterinfo;
            printf("grid: %.17g %.17g %.17g %.17g %.17g %d %d\n", ri.RegistrationCoord.x,
                   ri.RegistrationCoord.y, ri.cellinfo.Xdimension, ri.cellinfo.Ydimension,
                   g->coordspace.rotation, ri.NrOfCellsPerLine, ri.NrOfLines);
        }
        return true;
    }
    if (step == "attrib-rows") {
        std::string w;
        if (words >> w && w == "open")
            annot_attrib_open(current_dest);
        print_attrib_rows();
        return true;
    }
    if (step == "attrib-fields") {
        print_attrib_fields();
        return true;
    }
    if (step == "attrib-select") {
        std::string list, how;
        int row = 0;
        words >> list >> row >> how;
        click_row(dynamic_cast<vlistview *>(
                      annot_attrib_item(list == "fields" ? "attrib_info_del_list" : "attrib_list")),
                  row, how);
        return true;
    }
    if (step == "info-value") {
        int i = 0;
        std::string text;
        words >> i;
        // Takes the rest of the line, so the value may hold blanks: "info-value 2 New York" sets
        // "New York" in row 2.
        std::getline(words >> std::ws, text);
        AttribDialogState &d = annot_attrib_state();
        if (i < 0 || i >= d.info_row_count || !d.info_rows[i].value) {
            printf("info-value: no row %d\n", i);
            return true;
        }
        vtextitem *v = d.info_rows[i].value;
        // The user types into the dialog, which has the focus.
        vwindowRaise(d.dialog);
        // Lets events run in at most 50 short rounds until the dialog has the focus, and leaves
        // early once it has. The step goes on in either case.
        for (int k = 0; k < 50 && vwindowGetFocusWindow() != d.dialog; k++)
            veventProcessFor(20);
        // Setting the text alone is not a commit, so the notify follows it as the user's
        // confirmation would. The text is then read back from the item, so the output shows what
        // the commit handler left there.
        vtextitemSetText(v, text.c_str());
        vdialogItemNotifyCode(v, nullptr, vnotifyCOMMIT);
        printf("info-value: '%s'\n", vtextitemGetText(v));
        return true;
    }
    if (step == "annot-state") {
        print_state();
        if (AnnotDataStruct *s = annot_state_of(current_dest))
            print_palette(s);
        return true;
    }
    if (step == "annot-close") { // the palette's Close button pressed
        vdialog *palette = annot_palette_dialog();
        vdialogItem *close =
            palette ? g_item_recurse_plus(palette, "annot_main_close", __FILE__, __LINE__)
                    : nullptr;
        // The notify is what activating the button sends, so the normal closing path runs.
        // "pressed" tells that the button was found, not that the annotation has closed;
        // annot-state shows that.
        if (close)
            vdialogItemNotifyCode(close, nullptr, vnotifyACTIVATE);
        printf("annot-close: %s\n", close ? "pressed" : "no palette");
        return true;
    }
    if (step == "annot-report") { // KIND X Y [MODIFIERS] [CLICKS]: canvas pixels (y up) reported
        int kind = 0, modifiers = 0, clicks = 1;
        double x = 0, y = 0, mx = 0, my = 0;
        words >> kind >> x >> y >> modifiers >> clicks;
        AnnotDataStruct *s = annot_state_of(current_dest);
        if (!s || annot_point_convert(s, x, y, &mx, &my, 1, 0) != 0) {
            printf("annot-report: no position\n");
            return true;
        }
        // The pixels were converted above because this call takes map coordinates. It reports the
        // pointer to the window and so does not pass through the canvas item, unlike annot-press.
        canvas_pointer_event(current_dest, kind, 2, mx, my, modifiers, 0, clicks);
        return true;
    }
    if (step == "annot-press" || step == "annot-drag") {
        // annot-press X Y [MODIFIERS] [CLICKS]; annot-drag X1 Y1 X2 Y2 [MODIFIERS] [hold]: the
        // pointer on the canvas item (pixels, y up), pressed, moved in four steps and released
        // (hold: not released).
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0, modifiers = 0, clicks = 1;
        std::string hold;
        if (step == "annot-press") {
            words >> x1 >> y1 >> modifiers >> clicks;
            x2 = x1, y2 = y1;
        } else {
            // Words left off the end keep their defaults. "hold" is read after the modifiers, so a
            // number has to stand before it, as in "annot-drag 10 10 50 30 0 hold".
            words >> x1 >> y1 >> x2 >> y2 >> modifiers >> hold;
        }
        item_event(vobjectBUTTON_DOWN, veventBUTTON_DOWN, x1, y1, modifiers, clicks);
        // Multiplying before dividing makes the last step land exactly on the end point. From 10
        // to 15 the moves go to 11, 12, 13 and 15.
        if (step == "annot-drag")
            for (int k = 1; k <= 4; k++)
                item_event(vobjectMOTION, veventMOTION, x1 + (x2 - x1) * k / 4,
                           y1 + (y2 - y1) * k / 4, modifiers, 1);
        // After "hold" the item still considers the button pressed, so the state during a drag can
        // be examined; annot-release then finishes it.
        if (hold != "hold")
            item_event(vobjectBUTTON_UP, veventBUTTON_UP, x2, y2, modifiers, clicks);
        veventProcessFor(50);
        return true;
    }
    if (step == "annot-release") { // X Y [MODIFIERS]: a held drag moved there and released
        int x = 0, y = 0, modifiers = 0;
        words >> x >> y >> modifiers;
        // The move comes before the release, so the drag has followed the pointer to the final
        // place when the button goes up.
        item_event(vobjectMOTION, veventMOTION, x, y, modifiers, 1);
        item_event(vobjectBUTTON_UP, veventBUTTON_UP, x, y, modifiers, 1);
        veventProcessFor(50);
        return true;
    }
    if (step == "annot-grab" || step == "annot-canvas") {
        // annot-grab PPM [info]: the palette window (or the information dialog); annot-canvas
        // PPM: the current image window with what is drawn over its canvas.
        std::string path, name;
        words >> std::quoted(path) >> name; // the file in double quotes when it holds blanks
        vwindow *d =
            step == "annot-canvas"
                ? (current_dest && current_dest->canvas ? current_dest->canvas->window : nullptr)
            : name == "info" ? annot_info_dialog()
                             : annot_palette_dialog();
        // Lets waiting paints finish before the snapshot is taken, or the picture could show the
        // window as it was before the last step.
        veventProcessFor(200);
        vimage *shot = d ? vwindowCreateSnapshot(d) : nullptr;
        printf("%s: %s\n", step.c_str(),
               shot && write_image(shot, path.c_str()) ? "written" : "failed");
        // The snapshot belongs to this step and is destroyed whether or not the file could be
        // written.
        if (shot)
            vimageDestroy(shot);
        return true;
    }
    if (step == "annot-palette" || step == "annot-entries") {
        // annot-palette PALETTE POSITION [CLICKS]: an entry chosen as the user clicks it;
        // annot-entries PALETTE: each entry's rectangle in the palette window and its enabling.
        AnnotDataStruct *s = annot_current();
        std::string name;
        int position = 0, clicks = 1;
        words >> name >> position >> clicks;
        vpalette *p = s ? palette_named(s, name) : nullptr;
        if (!p) {
            printf("%s: no palette\n", step.c_str());
            return true;
        }
        if (step == "annot-palette") {
            printf("annot-palette: %d\n", vpaletteChoose(p, position, clicks));
            // Asked for again instead of using s, since the chosen entry can act on the editor and
            // s may no longer be the current annotation.
            if (AnnotDataStruct *now = annot_current())
                print_palette(now);
            return true;
        }
        for (int i = 0; i < vpaletteGetEntryCount(p); i++) {
            // The entry's rectangle is relative to the palette; rect_in_dialog turns it into a
            // place in the window, which fits a pointer position or the picture from annot-grab.
            const vrect r = rect_in_dialog(p, vpaletteGetEntryRect(p, i));
            printf("entry: %d %d %d %d %d %s\n", i, r.x, r.y, r.w, r.h,
                   vpaletteIsEntryEnabled(p, i) ? "on" : "off");
        }
        return true;
    }
    if (step == "annot-rotate") {
        double degrees = 0;
        words >> degrees;
        // The step takes degrees and the coordinate space holds radians, so 90 is stored as about
        // 1.5708. Only the field is set; an announcement takes a separate annot-notify.
        if (current_dest && current_dest->algorithm)
            current_dest->algorithm->coordspace.rotation = degrees * 3.14159265358979323846 / 180;
        return true;
    }
    if (step == "annot-notify") {
        std::string flag;
        long data = 0;
        words >> flag >> data;
        // The flag is read as hexadecimal, with or without "0x", so "10" means 16. The number
        // after it is passed on as a pointer value, and leaving it out passes null.
        notify_change(static_cast<int>(strtol(flag.c_str(), nullptr, 16)),
                      reinterpret_cast<void *>(static_cast<intptr_t>(data)));
        return true;
    }
    // The steps from here on need an annotation on the current window. The names are checked
    // before the state, so an unknown step returns false and is not answered with "no annotation".
    // A step added to the chain below must be added to this list too, or its branch is not
    // reached.
    AnnotDataStruct *s = annot_state_of(current_dest);
    if (step != "annot-objects" && step != "annot-select" && step != "annot-delete" &&
        step != "annot-set" && step != "annot-layer-colour" && step != "annot-tool" &&
        step != "annot-vertices" && step != "annot-save-cover" && step != "annot-paint" &&
        step != "annot-scroll" && step != "annot-band" && step != "annot-dump" &&
        step != "annot-handles")
        return false;
    if (!s) {
        printf("%s: no annotation\n", step.c_str());
        return true;
    }
    if (step == "annot-tool") {
        int tool = 0, event = 0, x = 0, y = 0;
        words >> tool >> event;
        const bool given = static_cast<bool>(words >> x >> y);
        // The tool number is used by the begin event alone; it is stored together with the tool
        // class before the event is sent. Later events work with the tool chosen then.
        if (event == ANNOT_TOOL_BEGIN) {
            s->object_tool = static_cast<int16_t>(tool);
            s->tool_class = 4;
        }
        AnnotPoint16 p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
        // A point is passed when both coordinates were given. The start-point event gets one in
        // any case, (0, 0) by default, because the tool can change it and the result is printed
        // from p.
        const int r =
            annot_tool_event(s, given || event == ANNOT_TOOL_START_POINT ? &p : nullptr, event);
        // Takes the class from 5 back to 4 after a finished object, so another one can follow
        // without a new begin event. Other classes are left alone.
        if (event == ANNOT_TOOL_FINISH && s->tool_class == 5)
            s->tool_class = 4;
        if (event == ANNOT_TOOL_START_POINT)
            printf("annot-tool: %d %d %d\n", r, p.x, p.y);
        else
            printf("annot-tool: %d mode %d\n", r, s->tool_class);
    } else if (step == "annot-vertices") {
        int index = 0;
        words >> index;
        if (index < 0 || index >= vdomainGetObjectCount(s->domain)) {
            printf("vertices: none\n");
            return true;
        }
        vdomainObject *o = vdomainGetObjectAt(s->domain, index);
        // The item's data may be null, so each branch tests it, and tests the kind of object
        // before reading that kind's fields. An item that fits none of them prints just its kind.
        auto *data = static_cast<AnnotItemData *>(o->data);
        if (o->type == ANNOT_ITEM_ARC && data && data->feature) {
            const auto *a = static_cast<const ArcArc *>(data->feature);
            printf("vertices: arc %d\n", a->vertex_count);
            // An arc's coordinates lie in one flat array, x before y: vertex 3 is at positions 6
            // and 7.
            for (int i = 0; i < a->vertex_count; i++)
                printf("vertex: %.12g %.12g\n", a->vertices[2 * i], a->vertices[2 * i + 1]);
            printf("arc-box: %.12g %.12g %.12g %.12g item %d %d %d %d\n", a->xmin, a->ymin, a->xmax,
                   a->ymax, o->bounds.x, o->bounds.y, o->bounds.w, o->bounds.h);
        } else if (data && data->object &&
                   (data->object->type == VOBJ_POLY || data->object->type == VOBJ_POLYGON ||
                    data->object->type == VOBJ_MAP_POLYGON)) {
            const VPolyBody &b = data->object->poly;
            printf("vertices: type %d closed %d %d\n", data->object->type, b.closed, b.npts);
            for (int i = 0; i < b.npts; i++)
                printf("vertex: %.12g %.12g\n", b.pts[i].x, b.pts[i].y);
        } else if (data && data->object &&
                   (data->object->type == VOBJ_TEXT || data->object->type == VOBJ_VTEXT)) {
            const VectorObject *t = data->object;
            printf("vertices: text %.12g %.12g size %.12g corners %.12g %.12g %.12g %.12g\n", t->x,
                   t->y, static_cast<double>(t->text.size), t->x1, t->y1, t->x2, t->y2);
        } else {
            printf("vertices: kind %d\n", o->type);
        }
    } else if (step == "annot-paint") {
        // annot-paint on|off, or rectangles to update (x y w h ...), then one idle paint.
        std::string w;
        std::vector<short> v;
        while (words >> w) {
            if (w == "on" || w == "off")
                annot_canvas_set_paint_observer(w == "on" ? &log_paint : nullptr);
            else
                v.push_back(static_cast<short>(atoi(w.c_str())));
        }
        // Takes the numbers in fours and leaves out an incomplete last group: 6 numbers give one
        // rectangle.
        for (size_t i = 0; i + 3 < v.size(); i += 4) {
            const vrect r{v[i], v[i + 1], v[i + 2], v[i + 3]};
            vdomainviewInvalRect(s->view, &r, 0);
        }
        // Events run only when numbers were given, so "annot-paint on" by itself installs the
        // observer without causing a paint here. Put in front of the rectangles, it lets their
        // paint be logged.
        if (!v.empty())
            veventProcessFor(200);
    } else if (step == "annot-scroll") {
        short x = 0, y = 0;
        words >> x >> y;
        vdomainviewSetOrigin(s->view, x, y);
        // Printed from the view after the call, so the line shows the origin the view really has,
        // which can differ from the one asked for.
        printf("origin: %d %d\n", s->view->originX, s->view->originY);
    } else if (step == "annot-band") {
        short x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        words >> x1 >> y1 >> x2 >> y2;
        // Sets up the view's rubber band by hand, as if a drag from the first point to the second
        // were under way, and paints it. Banding is then switched off before the second repaint,
        // which takes the band off the canvas again.
        s->view->banding = true;
        s->view->press = {x1, y1};
        s->view->last = {x2, y2};
        vdialogItemInval(s->view);
        veventProcessFor(200);
        s->view->banding = false;
        vdialogItemInval(s->view);
        veventProcessFor(100);
    } else if (step == "annot-save-cover") {
        std::string workspace, cover;
        words >> std::quoted(workspace) >> cover; // in double quotes when it holds blanks
        // The pieces are joined with bars: workspace /work and cover roads give "dir=/work|roads|1
        // point".
        const std::string spec = "dir=" + workspace + "|" + cover + "|1 point";
        printf("annot-save-cover: %d\n", annot_save_check_name(s, 2, spec.c_str()));
    } else if (step == "annot-handles") { // [box]: the selection box's handles made again; then
                                          // their count, then kind, centre and picked flag
        std::string again;
        // The box is the one stored in drag_start_rect. The handles are made before the list is
        // fetched below, so the output includes them.
        if (words >> again && again == "box")
            annot_selection_box_handles(s, &s->drag_start_rect);
        const std::vector<SelectionHandle *> all = annot_handles_all(s);
        printf("handles: %zu\n", all.size());
        for (const SelectionHandle *h : all)
            printf("handle: %d %d %d %d\n", h->kind, h->x, h->y, h->selected);
    } else if (step == "annot-dump") { // the object list, first to last, one a line
        // Follows the list from its first object, whereas annot-objects follows the domain.
        // Coverage arcs and labels are not vector objects and so do not appear here.
        for (const VectorObject *o = s->first; o; o = o->next) {
            printf("dump: type %d page %d at %.12g %.12g box %.12g %.12g %.12g %.12g", o->type,
                   o->page_flag, o->x, o->y, o->x1, o->y1, o->x2, o->y2);
            // Boxes keep their corners as points of the poly body as well, so they are printed the
            // same way as polygons.
            if (o->type == VOBJ_POLY || o->type == VOBJ_POLYGON || o->type == VOBJ_MAP_POLYGON ||
                o->type == VOBJ_BOX || o->type == VOBJ_MAP_BOX)
                for (int i = 0; i < o->poly.npts; i++)
                    printf(" %.12g,%.12g", o->poly.pts[i].x, o->poly.pts[i].y);
            printf("\n");
        }
    } else if (step == "annot-objects") {
        std::string w;
        // The list is printed with or without "add", so a plain annot-objects changes nothing.
        if (words >> w && w == "add")
            add_object(s, words);
        print_objects(s);
    } else if (step == "annot-select") {
        select_step(s, words);
    } else if (step == "annot-delete") {
        // Set ahead of the call, so it is in force while the objects are being deleted.
        s->announce_deletion = 1;
        annot_delete_selected(s);
    } else if (step == "annot-set") {
        std::string field;
        int v = 0;
        words >> field >> v;
        // "page" takes four numbers, the x already read into v and then y, width and height. The
        // other fields take one. The values go straight into the state, without a repaint or a
        // notice, and an unknown field is ignored.
        if (field == "page") {
            int h[3] = {0, 0, 0};
            words >> h[0] >> h[1] >> h[2];
            s->page_rect = {static_cast<short>(v), static_cast<short>(h[0]),
                            static_cast<short>(h[1]), static_cast<short>(h[2])};
        }
        if (field == "pending")
            s->pending_action = v;
        else if (field == "closing")
            s->closing = v;
        else if (field == "modified")
            s->modified = v;
        else if (field == "draw-skip")
            s->draw_skip = v;
        else if (field == "canvas-update")
            s->canvas_update = v;
        else if (field == "marquee-suppression")
            s->marquee_suppression = v;
        else if (field == "tool-class")
            s->tool_class = static_cast<int16_t>(v);
        else if (field == "kind")
            s->kind = v;
        else if (field == "page-relative")
            s->page_relative = v;
    } else if (step == "annot-layer-colour") {
        int c[3] = {0, 0, 0};
        words >> c[0] >> c[1] >> c[2];
        Stream *l = s->layer;
        // The layer owns its colours, so the old block is freed before a new one with three
        // components takes its place. The count of 1 means one colour, not three numbers, and has
        // to match the block.
        if (l) {
            free(l->colours);
            l->colours = static_cast<uint16_t *>(malloc(3 * sizeof(uint16_t)));
            for (int i = 0; i < 3; i++)
                l->colours[i] = static_cast<uint16_t>(c[i]);
            l->colour_count = 1;
        }
        // Sent after the colour is in place, so listeners that read the layer find the new one.
        notify_change(CHANGE_LAYER_TYPE, nullptr);
    }
    return true;
}
