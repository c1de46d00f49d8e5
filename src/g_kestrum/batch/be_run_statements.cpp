// LOAD ALGORITHM, GO, MATCH TRANSFORM and FIT PAGE TO HARDCOPY.
#include "be_run_statements.h"
#include "be_exec.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "be_page.h"
#include "be_requests.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page.h"
#include "kestrum/engine/transforms.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/records/kernel.h"
#include "kestrum/util/install_dirs.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include <unistd.h>

// Carries out the script statements that load, run, match and save algorithms, formulas and
// filters. Each function checks its operands, takes the pointers or text it needs, frees the
// operand values and then does the work, so the order of these steps matters. Failures take two
// routes: be_yyerror ends the script and is relied on not to return, while be_set_error records a
// code and lets the script go on. Loaded objects become the current ones in be_current, and a GO
// on a window may wait on the shared drawing marker until the GUI side clears it.
int (*be_load_algorithm_hook)(Algorithm **slot, const char *path) = nullptr;

namespace {
// The window a GO waits for; cleared by the GUI side when its drawing is done or it closes.
std::atomic<void *> drawing{nullptr};
} // namespace

void be_drawing_mark(void *window) {
    drawing.store(window);
}

void be_drawing_done(void *window) {
    void *expected = window;
    // The marker is cleared only if it still names this window, so a late report from one window
    // cannot end the wait for another that was marked since.
    drawing.compare_exchange_strong(expected, nullptr);
}

namespace {

// The value only points to the object. Freeing the value must leave the object alone, and the
// functions below rely on that when they free operands early and go on using the object.
BeValue *object_value(int kind, void *object) {
    BeValue *v = be_value_alloc();
    if (!v)
        be_yyerror("Malloc failed for value");
    v->kind = kind;
    v->v.object = object;
    return v;
}

// The data sources of the algorithm's layers, read as COPY TO WINDOW and TURN read them.
void load_sources(Algorithm *a) {
    // Layers that already have a header, or that name no dataset, are passed over. The first
    // failure ends the script, and layers read before it keep their headers.
    for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            if (!l->dshdr && l->Dataset && *l->Dataset && be_load_layer_hook &&
                be_load_layer_hook(a, l, l->Dataset) != 0)
                be_yyerror(KSS_error_text());
}

// Compares addresses, so an equal copy of a layer does not count. A null algorithm or a null layer
// gives false.
bool layer_in(const Algorithm *a, const Stream *layer) {
    for (const Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (const Stream *l = s->streams; l; l = l->next)
            if (l == layer)
                return true;
    return false;
}

void free_all(BeValue *a, BeValue *b, BeValue *c) {
    be_value_free(a);
    be_value_free(b);
    be_value_free(c);
}

} // namespace

BeValue *be_load_algorithm(BeValue *file) {
    char *path = nullptr;
    if (!file || file->kind != BE_STRING || !file->v.text ||
        KSM_build_abs_fspec(&path, nullptr, file->v.text) != 0 || !path) {
        // The message is put together before the operand is freed, because it quotes the file
        // name.
        std::string message = "Could not create FileSpec for Load Algorithm";
        // The usual reason, which the script's author needs to hear.
        if (file && file->kind == BE_STRING && file->v.text && access(file->v.text, F_OK) != 0)
            message += std::string(": \"") + file->v.text + "\" does not exist";
        be_value_free(file);
        be_yyerror(message.c_str());
    }
    be_value_free(file);
    Algorithm *a = nullptr;
    const int rc =
        be_load_algorithm_hook ? be_load_algorithm_hook(&a, path) : eg_algorithm(&a, path);
    free(path);
    if (rc != 0) {
        // A failed read does not end the script: the error is recorded, a partly read algorithm is
        // freed, and a default one takes its place. The slot is emptied first so that df_algorithm
        // does not start from the freed pointer.
        be_set_error(rc, "%s", KSS_error_text());
        if (a)
            ef_algorithm(a);
        a = nullptr;
        df_algorithm(&a);
    } else {
        be_set_error(0, nullptr);
    }
    if (!a)
        be_yyerror("Could not create FileSpec for Load Algorithm");
    // Registered before load_sources, which can end the script, so that the algorithm is on record
    // even if one of its datasets cannot be read.
    be_obj_register(BE_REG_ALGORITHM, a);
    load_sources(a);
    be_current.algorithm = a;
    be_current_follow();
    return object_value(BE_ALGORITHM, a);
}

// Has two routes. A window without size or match is drawn by the GUI side; an algorithm is run
// here through be_go_alg. The other combinations end the script with a message of their own.
void be_go(BeValue *object, BeValue *width, BeValue *height, bool match) {
    const bool sized = width != nullptr;
    if (!sized && !match && object && object->kind == BE_WINDOW) {
        be_value_free(object);
        // The window drawn is the current one, not the one in the operand. Without a GUI hook or a
        // current window the answer is 0, which is an error.
        const long answer = be_gui_request && be_current.window
                                ? be_gui_request(10, reinterpret_cast<long>(be_current.window), 0)
                                : 0;
        if (answer == 0)
            be_yyerror("Could not run Algorithm");
        // Only the answer 1 calls for a wait. The main thread does not wait, as it would hold up
        // the listener that clears the marker.
        if (answer != 1 || ksm_thread_ismain())
            return;
        // The marker is read without a lock held while sleeping, so that the GUI thread's
        // listener can clear it; a cancel stops the wait as well.
        while (drawing.load() && !be_abort_pending())
            ksm_usleep(10000);
        return;
    }
    if (!object || object->kind != BE_ALGORITHM) {
        free_all(object, width, height);
        if (sized)
            be_yyerror("Cannot Run an Algorithm at a specific size on a non-Algorithm object");
        if (match)
            be_yyerror("Cannot do a go match on a non-Algorithm object");
        be_yyerror("Cannot do a go on a non-Window/Algorithm object");
    }
    auto *a = static_cast<Algorithm *>(object->v.object);
    // Used when no size is given and the algorithm lacks an output width or height; with 800 by 0
    // the run is 400 by 400, not 800 by 400.
    int w = 400, h = 400;
    if (sized) {
        if (width->kind != BE_NUMBER || !height || height->kind != BE_NUMBER) {
            free_all(object, width, height);
            be_yyerror("Algorithm size must be specified in numbers");
        }
        const double ww = width->v.number, hh = height->v.number;
        // A size that is no number (SQRT -1) is no size either.
        if (!(ww >= 0 && ww <= 1073741823) || !(hh >= 0)) {
            free_all(object, width, height);
            be_yyerror("Algorithm size is too large");
        }
        // Both are rounded to the nearest whole number, so 399.5 becomes 400. A height of
        // 3000000000 would not fit an int and is held at 2147483647; the test comes before the
        // cast, which is undefined for values out of range.
        w = static_cast<int>(ww + 0.5);
        h = hh + 0.5 > 2147483647.0 ? 2147483647 : static_cast<int>(hh + 0.5);
    } else if (a && a->OutputWidth && a->OutputHeight) {
        w = a->OutputWidth;
        h = a->OutputHeight;
    }
    free_all(object, width, height);
    // Tested before the first run, so that a wrong layer costs no processing.
    if (match && (!a || !be_current.layer || !layer_in(a, be_current.layer)))
        be_yyerror("Current Layer is not part of the Algorithm");
    if (!a)
        return;
    // A match runs the algorithm twice, once before the transforms are matched and once after, so
    // that the final result shows the new transforms.
    be_go_alg(a, w, h);
    if (!match)
        return;
    if (trans_hist_match(a, be_current.layer) != 0)
        be_yyerror("Unable to perform histogram matching");
    be_go_alg(a, w, h);
}

void be_go_background(BeValue *window) {
    if (!window || window->kind != BE_WINDOW) {
        be_value_free(window);
        be_yyerror("Cannot do a go background on a non-Window object");
    }
    be_value_free(window);
    const long answer = be_gui_request && be_current.window
                            ? be_gui_request(33, reinterpret_cast<long>(be_current.window), 0)
                            : 0;
    // Any answer but 0 counts as started, and no wait on the drawing marker follows.
    if (answer == 0)
        be_yyerror("Could not run Algorithm");
    be_set_error(0, nullptr);
}

// given tells a statement that names a layer from one that does not: a null layer with given set
// is an error, while without it the current layer is used.
void be_match_transform(BeValue *layer, bool given) {
    Stream *l = be_current.layer;
    if (given) {
        if (!layer || layer->kind != BE_LAYER) {
            be_value_free(layer);
            be_yyerror("Cannot histogram match non-Layer object");
        }
        l = static_cast<Stream *>(layer->v.object);
        be_value_free(layer);
    }
    if (!l)
        be_yyerror("No current layer for histogram match");
    // The algorithm recorded for the layer comes first. The current algorithm stands in only if it
    // really holds the layer.
    Algorithm *a = be_algorithm_of_layer(l);
    if (!a && layer_in(be_current.algorithm, l))
        a = be_current.algorithm;
    if (trans_hist_match(a, l) != 0)
        be_yyerror("Unable to perform histogram matching");
}

void be_save_virtual(BeValue *algorithm, BeValue *file) {
    if (!algorithm || algorithm->kind != BE_ALGORITHM || !algorithm->v.object) {
        free_all(algorithm, file, nullptr);
        be_yyerror("Can only save an Algorithm as a Virtual Dataset");
    }
    if (!file || file->kind != BE_STRING || !file->v.text) {
        free_all(algorithm, file, nullptr);
        be_yyerror("Could not create filespec for Save Algorithm");
    }
    auto *a = static_cast<Algorithm *>(algorithm->v.object);
    // Copied because the operand that holds the text is freed on the next line.
    const std::string path = file->v.text;
    free_all(algorithm, file, nullptr);
    a->LastUpdated = static_cast<int64_t>(time(nullptr));
    DatasetHeader *h = nullptr;
    if (ea_dshdr(&h) != 0 || !h)
        be_yyerror(KSS_error_text());
    // The header only lends the algorithm: it is detached before the header goes.
    h->algorithm = a;
    if (KSS_setup_dsh_from_alg(h) != 0) {
        // The text is copied before the header is freed, so that the clean-up cannot change what
        // is reported.
        const std::string why = KSS_error_text();
        h->algorithm = nullptr;
        ef_dshdr(h);
        be_yyerror(why.c_str());
    }
    // From here on a failure is recorded and the script goes on, whereas a failed set-up above
    // ends it.
    const int rc = ep_dshdr(h, path.c_str());
    h->algorithm = nullptr;
    ef_dshdr(h);
    if (rc != 0)
        be_set_error(rc, "%s", KSS_error_text());
    else
        be_set_error(0, nullptr);
}

namespace {

// The corners clipped to the algorithm's data, both compared in cells of a header made from the
// algorithm; nothing changes when the algorithm has no data extents.
void clip_corners_to_data(Algorithm *a) {
    Dscoord data_tl{}, data_br{};
    if (KSM_calc_alg_abs_extents(a, &data_tl, &data_br, 1, 1, 1, 0, 0, 0, 0) != 0)
        return;
    DatasetHeader *h = nullptr;
    if (ea_dshdr(&h) != 0 || !h)
        return;
    if (KSS_setup_fake_dshdr(h, a) == 0) {
        // Cells count rightwards and downwards, so the larger top left and the smaller bottom
        // right bound the common area. With data over cells 0 to 100 and corners at -20 and 60,
        // max(0, -20) and min(100, 60) leave 0 to 60.
        double dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0, ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0;
        cvt_header_coord_to_cell(h, &data_tl, &dx0, &dy0);
        cvt_header_coord_to_cell(h, &data_br, &dx1, &dy1);
        cvt_header_coord_to_cell(h, &a->TopLeftCorner, &ax0, &ay0);
        cvt_header_coord_to_cell(h, &a->BottomRightCorner, &ax1, &ay1);
        Dscoord tl{}, br{};
        cvt_cell_to_coord(h, std::max(dx0, ax0), std::max(dy0, ay0), &tl);
        cvt_cell_to_coord(h, std::min(dx1, ax1), std::min(dy1, ay1), &br);
        a->TopLeftCorner = tl;
        a->BottomRightCorner = br;
        // The adjusted corner has to follow, or it would still describe the area before clipping.
        cp_dscoord(&a->AdjustedBottomRight, &a->BottomRightCorner);
    }
    ef_dshdr(h);
}

// SAVE of an algorithm to a file: the live algorithm takes the file's name and the time; a copy,
// its corners clipped to the data unless a constrained page is laid out, is written.
void save_algorithm(BeValue *object, BeValue *file) {
    auto *a = static_cast<Algorithm *>(object->v.object);
    if (a)
        load_sources(a);
    if (!file || file->kind != BE_STRING || !file->v.text) {
        free_all(object, file, nullptr);
        be_yyerror("Algorithm file name must be a string");
    }
    const std::string name = file->v.text;
    free_all(object, file, nullptr);
    if (!a)
        return;
    char *spec = nullptr;
    int existed = 0;
    if (const int rc = KSM_build_new_abs_fspec(&spec, nullptr, name.c_str(), &existed);
        rc != 0 || !spec) {
        free(spec);
        // The fallback code covers a call that reports success but gives no path; with 0 the
        // script would take the save for done.
        be_set_error(rc ? rc : 12, "%s", KSS_error_text());
        return;
    }
    const std::string path = spec;
    free(spec);
    // Done before the copy is made, so that the written file carries the new name and time as
    // well.
    a->LastUpdated = static_cast<int64_t>(time(nullptr));
    free(a->Name);
    a->Name = KSM_get_filename(path.c_str());
    Algorithm *copy = nullptr;
    if (cp_algorithm(&copy, a) != 0 || !copy) {
        if (copy)
            ef_algorithm(copy);
        be_yyerror(KSS_error_text());
    }
    // The corners are left alone only when both hold: the page has a constraint and the view is
    // not the normal one. Clipping works on the copy, so the live algorithm keeps its extents.
    if (!(copy->pagesize.PageConstraint != PageConstraint_None &&
          copy->PageViewMode != PageView_Normal))
        clip_corners_to_data(copy);
    const int rc = ep_algorithm(copy, path.c_str());
    ef_algorithm(copy);
    if (rc != 0)
        be_yyerror(KSS_error_text());
    be_set_error(0, nullptr);
}

} // namespace

// A null object or one of another kind is dropped without an error. Filters and formulas are
// written as they are, while algorithms take the longer route above.
void be_save_object(BeValue *object, BeValue *file) {
    const int kind = object ? object->kind : 0;
    if (kind == BE_ALGORITHM) {
        save_algorithm(object, file);
        return;
    }
    if (kind != BE_FILTER && kind != BE_FORMULA) {
        free_all(object, file, nullptr);
        return;
    }
    if (!file || file->kind != BE_STRING || !file->v.text) {
        free_all(object, file, nullptr);
        be_yyerror(kind == BE_FILTER ? "Filter file name must be a string"
                                     : "Formula file name must be a string");
    }
    const std::string path = file->v.text;
    // Taken before the operands are freed; the object itself outlives the value that pointed to
    // it.
    void *o = object->v.object;
    free_all(object, file, nullptr);
    const int rc = kind == BE_FILTER ? ep_kernel(static_cast<Kernel *>(o), path.c_str())
                                     : ep_formula(static_cast<Formula *>(o), path.c_str());
    if (rc != 0)
        be_set_error(rc, "%s", KSS_error_text());
    else
        be_set_error(0, nullptr);
}

void be_save_layer_formula(BeValue *layer, BeValue *file) {
    if (!layer || layer->kind != BE_LAYER || !layer->v.object) {
        free_all(layer, file, nullptr);
        be_yyerror("Cannot Save a Formula from a non-Layer object");
    }
    if (!file || file->kind != BE_STRING || !file->v.text) {
        free_all(layer, file, nullptr);
        be_yyerror("Formula file name must be a string");
    }
    auto *l = static_cast<Stream *>(layer->v.object);
    const std::string path = file->v.text;
    free_all(layer, file, nullptr);
    // The formula is part of the layer's own struct, so its address is passed and nothing is freed
    // afterwards.
    const int rc = ep_formula(&l->formula, path.c_str());
    if (rc != 0)
        be_set_error(rc, "%s", KSS_error_text());
    else
        be_set_error(0, nullptr);
}

namespace {

// The file specification under an installation directory (a relative name is taken from it).
std::string spec_under(int (*dir)(char *), const char *name) {
    char directory[PATH_MAX] = "";
    char *path = nullptr;
    if (dir(directory) != 0 ||
        KSM_build_abs_fspec(&path, directory[0] ? directory : nullptr, name) != 0 || !path)
        be_yyerror("Could not create filespec");
    std::string out = path;
    free(path);
    return out;
}

// The caller owns the result. When the file cannot be read this is a default formula, with the
// error recorded.
Formula *read_formula(const char *name) {
    const std::string path = spec_under(&KSM_get_formula_dir, name);
    Formula *f = nullptr;
    if (const int rc = eg_formula(&f, path.c_str()); rc != 0) {
        be_set_error(rc, "%s", KSS_error_text());
        if (f)
            ef_formula(f);
        f = nullptr;
        df_formula(&f);
    }
    if (!f)
        be_yyerror("Malloc failed for formula");
    return f;
}

} // namespace

BeValue *be_load_formula(BeValue *layer, BeValue *file) {
    // A null layer means that none was named and is accepted; a layer value without an object is
    // an error.
    if (layer && (layer->kind != BE_LAYER || !layer->v.object)) {
        free_all(layer, file, nullptr);
        be_yyerror("Cannot load a Formula into a non-Layer object");
    }
    if (!file || file->kind != BE_STRING || !file->v.text) {
        free_all(layer, file, nullptr);
        be_yyerror("Formula file name must be a string");
    }
    Stream *l = layer ? static_cast<Stream *>(layer->v.object) : nullptr;
    const std::string name = file->v.text;
    free_all(layer, file, nullptr);
    Formula *f = read_formula(name.c_str());
    if (l) {
        // The formula read has three possible homes. With a layer it only supplies the contents
        // for the layer's own formula and is then freed, and the current formula becomes a pointer
        // into that layer.
        new_formula(l, f, 0);
        ef_formula(f);
        be_current.formula = &l->formula;
    } else if (be_current.formula) {
        // The current formula is overwritten in place, so pointers to it that are held elsewhere
        // stay valid.
        cp_formula_noalloc(be_current.formula, f);
        ef_formula(f);
    } else {
        // Here the formula read becomes the current one itself, so it is registered and not freed.
        be_current.formula = f;
        be_obj_register(BE_REG_FORMULA, f);
    }
    be_current_follow();
    return object_value(BE_FORMULA, be_current.formula);
}

BeValue *be_load_filter(BeValue *file) {
    if (!file || file->kind != BE_STRING || !file->v.text) {
        be_value_free(file);
        be_yyerror("Filter file name must be a string");
    }
    const std::string name = file->v.text;
    be_value_free(file);
    const std::string path = spec_under(&KSM_get_kernel_dir, name.c_str());
    Kernel *k = nullptr;
    if (const int rc = eg_kernel(&k, path.c_str()); rc != 0) {
        be_set_error(rc, "%s", KSS_error_text());
        if (k)
            ef_kernel(k);
        k = nullptr;
        df_kernel(&k, 2);
    }
    if (!k)
        be_yyerror("Malloc failed for filter");
    if (be_current.filter) {
        // The struct stays at its address and is refilled. Its old contents are released first, as
        // the copy would otherwise drop the last pointers to them.
        ef_kernel_contents(be_current.filter);
        cp_kernel_noalloc(be_current.filter, k);
        ef_kernel(k);
    } else {
        // With no current filter the one read is kept, so it is registered instead of freed.
        be_current.filter = k;
        be_obj_register(BE_REG_FILTER, k);
    }
    be_current_follow();
    return object_value(BE_FILTER, be_current.filter);
}
