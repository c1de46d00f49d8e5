// Loading annotation files: which loader a name or the edited layer asks for, the Load chooser
// of the palette, and the default dataset header for region input and output.
#include "annot_load.h"

#include "annot_palette.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/arc_chsr.h"
#include "ksmguig/chsr.h"
#include "ksmguig/notices.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Sorts a load request by kind and passes it to the matching loader, or opens the chooser that
// fits the edited layer. A chooser's callback goes back to the edit-points tool and calls
// annot_load_file, which asks annot_load_kind_of about the name and, when that is empty, about the
// layer. The three choosers live in these globals, are built anew at each opening and freed at the
// next. Header names found by the helpers are heap strings that the caller frees.
g_chsr_info *vector_chooser = nullptr;
g_chsr_info *header_chooser = nullptr;
g_arc_chsr_info *coverage_chooser = nullptr;
int shown_chooser = -1;

// A null on either side never matches, not even another null, so unset names can be passed without
// a check.
bool same_text(const char *a, const char *b) {
    return a && b && KSS_strcasecmp(a, b) == 0;
}

bool file_exists(const char *path) {
    struct stat st {};
    return path && stat(path, &st) == 0;
}

// The extension of a stored name, read with '\' taken as '/'.
char *extension_of(const char *name) {
    // Works on a copy, so the stored name keeps its backslashes; the caller frees the result.
    if (!name)
        return nullptr;
    std::string s(name);
    for (char &c : s)
        if (c == '\\')
            c = '/';
    return KSM_get_ext(s.c_str());
}

// The header of the layer's dataset written beside it as ".kss" when the dataset is translated
// and has none; the name, or null when that write failed.
char *translated_header(const Stream *l) {
    char *h = KSM_replace_ext(l->Dataset, ".kss");
    if (!h)
        return nullptr;
    // Writes only where nothing of that name exists, so a header already on disk is left as it is.
    // For other dataset types the name comes back without a look at the disk.
    if (l->dshdr->DataSetType == DataSetType_Translated && !file_exists(h) &&
        ep_dshdr(l->dshdr, h) != 0) {
        free(h);
        return nullptr;
    }
    return h;
}

// The header of the surface's last raster layer with a native or translated dataset; *decided
// tells whether such a layer was found (its header is null when it could not be written).
char *raster_header_of_surface(const Surface *surface, bool *decided) {
    const Stream *l = surface ? surface->streams : nullptr;
    while (l && l->next)
        l = l->next;
    // Goes backwards from the last layer. The first hit ends the search even when its header could
    // not be written; *decided lets the caller tell that null from finding nothing.
    for (; l; l = l->previous) {
        if (l->Type < 0 || l->Type > 9 || !l->dshdr || !l->Dataset)
            continue;
        if (l->dshdr->DataSetType != 2 && l->dshdr->DataSetType != DataSetType_Translated)
            continue;
        *decided = true;
        return l->dshdr->DataSetType == 2 ? strdup(l->Dataset) : translated_header(l);
    }
    return nullptr;
}

const Surface *last_surface(const Algorithm *a) {
    const Surface *s = a ? a->surfaces : nullptr;
    while (s && s->next)
        s = s->next;
    return s;
}

void back_to_select_tool(AnnotDataStruct *s) {
    if (!s)
        return;
    // The edit-points tool: its mode palette entry, no object tool, the marquee.
    annot_palette_select_edit_points(s);
    if (s->object_palette)
        vpaletteSetChosen(s->object_palette, -1);
}

} // namespace

int annot_ends_with(const char *text, const char *suffix) {
    if (!text || !suffix)
        return 0;
    const size_t n = strlen(text), m = strlen(suffix);
    // The length test comes first so that text + n - m cannot point before the text: "map.KSV" (7)
    // and ".ksv" (4) compare from offset 3 and match, while "sv" is turned down.
    return n >= m && KSS_strcasecmp(text + n - m, suffix) == 0;
}

int annot_is_coverage_spec(const char *name) {
    if (!name || !*name)
        return 0;
    // Needs exactly two bars and a lower-case "point" anywhere: "ws|cov|point" passes, "ws|cov"
    // and "ws|cov|line" do not.
    int bars = 0;
    for (const char *p = name; *p; p++)
        bars += *p == '|';
    return bars == 2 && strstr(name, "point") ? 1 : 0;
}

int annot_is_coverage_extent(const char *file_extent) {
    return same_text(file_extent, ANNOT_ARC_INFO_CHOOSER) ||
                   same_text(file_extent, ANNOT_ARC_PLOT_CHOOSER)
               ? 1
               : 0;
}

char *annot_default_region_header(Algorithm *a) {
    if (!a)
        return nullptr;
    const Stream *c = a->current_layer;
    // The current layer has first say. If its header cannot be written, the search goes on below
    // instead of giving up.
    if (c && c->Type != Stream_DynamicLink && c->Dataset && c->dshdr &&
        c->dshdr->DataType == DataType_Raster) {
        if (char *h = translated_header(c))
            return h;
    }
    // Next choice: a classification layer whose dataset is already a .kss file, looked for from
    // the last surface and its last layer backwards.
    for (const Surface *s = last_surface(a); s; s = s->previous) {
        const Stream *l = s->streams;
        while (l && l->next)
            l = l->next;
        for (; l; l = l->previous) {
            if (l->Type != Stream_ClassificationDisplay && l->Type != Stream_Classification)
                continue;
            char *e = extension_of(l->Dataset);
            const bool kss = same_text(e, ".kss");
            free(e);
            if (kss)
                return strdup(l->Dataset);
        }
    }
    // Last choice, with the current surface tried first. The loop ends on decided, not on h: a
    // raster layer whose header failed to write gives null rather than the header of another
    // surface.
    bool decided = false;
    char *h = raster_header_of_surface(a->current_surface, &decided);
    for (const Surface *s = last_surface(a); s && !decided; s = s->previous)
        h = raster_header_of_surface(s, &decided);
    return h;
}

// Gives 0 for vector, 1 for a named dataset header, 2 for a coverage and 3 for a .kss header known
// only from the layer. A given name outranks the layer, whose Dataset in turn outranks its
// FileExtent.
int annot_load_kind_of(const char *name, const Stream *l) {
    const bool named = name && *name;
    char *e = nullptr;
    if (named) {
        e = extension_of(name);
    } else if (!l) {
        return 0;
    } else if (l->Dataset && *l->Dataset) {
        e = extension_of(l->Dataset);
    } else if (l->FileExtent) {
        e = strdup(l->FileExtent);
        // Keeps the first of several extensions: ".ksv .kss" becomes ".ksv".
        if (char *blank = strchr(e, ' '))
            *blank = '\0';
    }
    const char *fe = l ? l->FileExtent : nullptr;
    int kind = 2;
    // Tested before any header is opened, so a .ksv name counts as vector without touching the
    // disk.
    if (same_text(e, ".ksv") || annot_ends_with(e, ".ksv") || annot_ends_with(e, ".ksv $$ALG")) {
        kind = 0;
    } else if (DatasetHeader *h = nullptr; named && eg_dshdr(&h, name) == 0 && h) {
        // The header was opened just to see whether it can be read; the region loader opens its
        // own.
        ef_dshdr(h);
        kind = 1;
    } else if (!named && (same_text(e, ".kss") || annot_ends_with(e, ".kss"))) {
        kind = 3;
    } else if (!named && !e) {
        kind = 2;
    } else if (e && *e && !annot_is_coverage_extent(fe)) {
        kind = 0;
    }
    free(e);
    return kind;
}

// Returns 1 once a loader has been called, whatever that loader reports; 0 means there is no
// current annotation.
int annot_load_file(const char *name, int keep) {
    AnnotDataStruct *s = annot_current();
    if (!s)
        return 0;
    switch (annot_load_kind_of(name, s->layer)) {
    case 0:
        s->kind = 0;
        annot_load_vector_file(name ? name : "", keep);
        break;
    case 1:
        s->kind = 1;
        annot_load_regions(name);
        break;
    case 3:
        s->kind = 1;
        annot_load_regions("");
        break;
    default:
        s->kind = 2;
        annot_post_coverage_load(name, keep);
    }
    return 1;
}

void annot_load_chooser(AnnotDataStruct *s) {
    if (!s)
        return;
    // Has to come before the pointers are overwritten, or the choosers of the last opening would
    // leak.
    g_chsr_free_info(vector_chooser);
    g_chsr_free_info(header_chooser);
    g_arc_chsr_free_info(coverage_chooser);
    vector_chooser =
        g_chsr_create_info(14, "Load Map Composition File", nullptr, &annot_load_chosen, s);
    header_chooser =
        g_chsr_create_info(12, "Load Map Composition File", nullptr, &annot_load_chosen, s);
    const Stream *l = s->layer;
    const int arc_type = l && same_text(l->FileExtent, ANNOT_ARC_PLOT_CHOOSER) ? 2 : 0;
    coverage_chooser = g_arc_chsr_create_info(arc_type, nullptr, &annot_load_coverage_chosen, s);
    if (!vector_chooser || !header_chooser || !coverage_chooser) {
        g_pop_warning(nullptr, "Unable to open file chooser");
        return;
    }
    int which = 0;
    if (l) {
        char *e = extension_of(l->FileExtent);
        if (same_text(e, ".ksv") || annot_ends_with(l->Dataset, ".ksv") ||
            annot_ends_with(l->Dataset, ".ksv $$ALG"))
            which = 0;
        else if (same_text(e, ".kss"))
            which = 1;
        else if (e && *e && !annot_is_coverage_extent(l->FileExtent))
            which = 0;
        else
            which = 2;
        free(e);
    } else {
        // Without a layer the kind of the last load decides; a kind other than 1 or 2 gives the
        // vector chooser.
        which = s->kind == 1 ? 1 : s->kind == 2 ? 2 : 0;
    }
    shown_chooser = which;
    if (which == 2) {
        g_arc_chsr_set_fn(coverage_chooser, s->file_name && *s->file_name ? s->file_name : nullptr);
        g_arc_chsr_open(coverage_chooser);
        return;
    }
    g_chsr_info *chooser = which == 1 ? header_chooser : vector_chooser;
    // With no file loaded yet, the header chooser starts at a header found through the algorithm's
    // layers.
    if (which == 1 && !s->file_name) {
        char *h = annot_default_region_header(s->algorithm);
        g_chsr_set_fn(chooser, h);
        free(h);
    } else {
        g_chsr_set_fn(chooser, s->file_name);
    }
    g_chsr_open(chooser);
}

// 0 vector, 1 header, 2 coverage, or -1 before the first opening; closing a chooser does not reset
// it.
int annot_load_chooser_shown() {
    return shown_chooser;
}

int annot_load_chosen(g_chsr_info *, const char *name, void *state, int) {
    back_to_select_tool(static_cast<AnnotDataStruct *>(state));
    // The 0 for keep makes a vector or coverage load replace the present objects; regions take no
    // such flag and are added to them.
    annot_load_file(name, 0);
    return 1;
}

void annot_load_coverage_chosen(g_arc_chsr_info *, char *name, void *state) {
    back_to_select_tool(static_cast<AnnotDataStruct *>(state));
    annot_load_file(name, 0);
}
