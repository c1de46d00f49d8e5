/*
 * Edits the doubly linked list of output bands in a grid, and the list of sources inside each
 * band, without touching any window. Sources are copied into a band, so the wizard's source list
 * and the bands hold separate records that are matched by their specification rather than by
 * address. Functions that edit the bands leave grid->layers on the first band, since callers walk
 * from it by next alone. The editing calls report a change through their result, either a flag or
 * the band to select. The remaining functions convert band settings to and from the percentages
 * shown, and format sizes and digits.
 */
#include "gridwizard_rules.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/rectify/gridproject.h"

#include <cstdio>

namespace {

// Counts up to the closing null entry; a null array counts as empty.
int count_strings(char *const *a) {
    int n = 0;
    while (a && a[n])
        ++n;
    return n;
}

// An insert or move can put a band in front of the one grid->layers points at. Without this step
// such a band would be missed by code that starts there.
void to_head(KSMProjectgridinfo *grid) {
    grid->layers = grid_list_head(grid->layers);
}

// The old name is freed before the new one is copied, so text must not point into band->band.
void set_description(KSMProjectgridlayerinfo *band, const char *text) {
    safe_free(band->band);
    band->band = strsave(text);
}

// Links `band` (unlinked) right after `after`.
void link_after(KSMProjectgridlayerinfo *band, KSMProjectgridlayerinfo *after) {
    KSMProjectgridlayerinfo *cursor = after;
    insert_KSMProjectgridlayerinfo(band, &cursor);
}

// Takes the band out without freeing it. grid->layers is not adjusted, so a caller moving the
// first band has to see to that itself.
void unlink(KSMProjectgridlayerinfo *band) {
    if (band->prev)
        band->prev->next = band->next;
    if (band->next)
        band->next->prev = band->prev;
    band->prev = band->next = nullptr;
}

} // namespace

// Compares two null-terminated lists regardless of order and case: {"a", "B"} equals {"b", "A"}.
// Two null lists are equal, but a null list and an empty one are not.
bool grid_specs_equal(char *const *a, char *const *b) {
    if (!a && !b)
        return true;
    if (!a || !b)
        return false;
    const int n = count_strings(a);
    if (n != count_strings(b))
        return false;
    for (int i = 0; i < n; ++i) {
        bool found = false;
        for (int j = 0; j < n && !found; ++j)
            found = KSS_strcasecmp(a[i], b[j]) == 0;
        if (!found)
            return false;
    }
    return true;
}

// Matches by specification because the records inside bands are copies and never share an address
// with the list's entries.
bool grid_source_listed(KSMProjectgridlayerinputinfo *list, const KSMProjectgridlayerinputinfo *s) {
    for (KSMProjectgridlayerinputinfo *e = grid_list_head(list); e; e = e->next)
        if (grid_specs_equal(e->DataSourceSpecification, s->DataSourceSpecification))
            return true;
    return false;
}

// A source fits the coordinate space if its bottom-right corner can be converted into it, which a
// result of 0 means. The converted point is not used, and missing extents or spaces count as not
// fitting.
bool grid_sources_compatible(const KSMProjectgridlayerinputinfo *source, const CoordSpace *space) {
    if (!source || !space || !source->extents || !source->coordspace)
        return false;
    Dscoord out{};
    return cvt_any_coord_to_coord(source->coordspace, &source->extents->BottomRightCorner, space,
                                  &out) == 0;
}

// Drops the sources that are no longer in the list, then the bands left without sources. Bands
// that were empty beforehand go too. Returns whether anything was removed.
bool grid_rules_sync_bands(KSMProjectgridinfo *grid, KSMProjectgridlayerinputinfo *list) {
    if (!grid)
        return false;
    bool modified = false;
    for (KSMProjectgridlayerinfo *band = grid_list_head(grid->layers); band; band = band->next) {
        KSMProjectgridlayerinputinfo *s = grid_list_head(band->inputs);
        while (s) {
            // Read before the delete, which frees s along with its link.
            KSMProjectgridlayerinputinfo *next = s->next;
            if (!grid_source_listed(list, s)) {
                delete_KSMProjectgridlayerinputinfo(s, &band->inputs);
                modified = true;
            }
            s = next;
        }
        band->inputs = grid_list_head(band->inputs);
    }
    KSMProjectgridlayerinfo *band = grid_list_head(grid->layers);
    while (band) {
        KSMProjectgridlayerinfo *next = band->next;
        if (!band->inputs) {
            delete_KSMProjectgridlayerinfo(band, &grid->layers);
            modified = true;
        }
        band = next;
    }
    to_head(grid);
    // With no band left, the grid gives up its coordinate space as well; the pointer is cleared so
    // that the freed record is not used again.
    if (!grid->layers) {
        ef_coordspace(grid->coordspace);
        grid->coordspace = nullptr;
    }
    return modified;
}

// The counterpart of grid_rules_sync_bands: copies into the list the sources that bands use but
// the list lacks. Each test sees the copies made so far, so a source used by two bands is added
// once.
void grid_rules_merge_bands(KSMProjectgridinfo *grid, KSMProjectgridlayerinputinfo **list) {
    if (!grid)
        return;
    for (KSMProjectgridlayerinfo *band = grid_list_head(grid->layers); band; band = band->next)
        for (KSMProjectgridlayerinputinfo *s = grid_list_head(band->inputs); s; s = s->next)
            if (!grid_source_listed(*list, s)) {
                KSMProjectgridlayerinputinfo *copy = nullptr;
                cp_KSMprojectgridlayerinputinfo(&copy, s);
                insert_KSMProjectgridlayerinputinfo(copy, list);
            }
    *list = grid_list_head(*list);
}

// Adds a copy at the end, so the caller keeps its own record. The insert works on a local pointer,
// which leaves band->inputs on the first source.
void grid_rules_append_source(KSMProjectgridlayerinfo *band,
                              const KSMProjectgridlayerinputinfo *s) {
    if (!band || !s)
        return;
    KSMProjectgridlayerinputinfo *copy = nullptr;
    cp_KSMprojectgridlayerinputinfo(&copy, s);
    if (band->inputs) {
        KSMProjectgridlayerinputinfo *last = band->inputs;
        while (last->next)
            last = last->next;
        insert_KSMProjectgridlayerinputinfo(copy, &last);
    } else {
        band->inputs = copy;
    }
}

// Makes one band per source, in list order, after the selected band or at the end. Returns the
// last band made, or null when there is no grid or no source.
KSMProjectgridlayerinfo *grid_rules_thematic(KSMProjectgridinfo *grid,
                                             KSMProjectgridlayerinputinfo *list,
                                             KSMProjectgridlayerinfo *selected) {
    if (!grid || !list)
        return nullptr;
    // Numbering continues from the selected band's position: with the second band selected the
    // loop leaves n at 2 and the step below makes it 3, so the first new name is "Gridded Data:
    // 3". Without a selection it starts at 1.
    int n = 1;
    if (selected)
        for (KSMProjectgridlayerinfo *b = grid_list_head(grid->layers); b && b != selected;
             b = b->next)
            ++n;
    if (selected)
        ++n;
    KSMProjectgridlayerinfo *cursor = selected;
    // Without a selection the bands follow those the grid has.
    if (!cursor && grid->layers)
        for (cursor = grid->layers; cursor->next;)
            cursor = cursor->next;
    for (KSMProjectgridlayerinputinfo *e = grid_list_head(list); e; e = e->next, ++n) {
        KSMProjectgridlayerinfo *band = nullptr;
        df_KSMProjectgridlayerinfo(&band);
        char text[64];
        snprintf(text, sizeof text, "Gridded Data: %d", n);
        set_description(band, text);
        grid_rules_append_source(band, e);
        insert_KSMProjectgridlayerinfo(band, &cursor);
        // In an empty grid the first band made becomes the list.
        if (!grid->layers)
            grid->layers = band;
    }
    to_head(grid);
    return cursor;
}

// Appends the sources to the selected band, after those it already holds, or to a new band at the
// end if none is selected. Returns the band that received them.
KSMProjectgridlayerinfo *grid_rules_mosaic(KSMProjectgridinfo *grid,
                                           KSMProjectgridlayerinputinfo *list,
                                           KSMProjectgridlayerinfo *selected) {
    if (!grid || !list)
        return nullptr;
    KSMProjectgridlayerinfo *band = selected;
    if (!band) {
        df_KSMProjectgridlayerinfo(&band);
        if (KSMProjectgridlayerinfo *last = grid->layers) {
            while (last->next)
                last = last->next;
            link_after(band, last);
        }
    }
    for (KSMProjectgridlayerinputinfo *e = grid_list_head(list); e; e = e->next)
        grid_rules_append_source(band, e);
    // True here just for a grid that was empty, where the new band had nothing to be linked after.
    if (!grid->layers)
        grid->layers = band;
    to_head(grid);
    return band;
}

void grid_rules_clear(KSMProjectgridinfo *grid) {
    if (!grid)
        return;
    KSMProjectgridlayerinfo *band = grid_list_head(grid->layers);
    while (band) {
        KSMProjectgridlayerinfo *next = band->next;
        delete_KSMProjectgridlayerinfo(band, &grid->layers);
        band = next;
    }
    grid->layers = nullptr;
}

// Carries out one tool. sel comes in as the current selection and, on true, leaves as the one to
// show next; on false neither the grid nor sel has changed.
bool grid_rules_toolbar(GridToolbarAction action, KSMProjectgridinfo *grid,
                        KSMProjectgridlayerinputinfo *list, GridBandSelection &sel) {
    if (!grid)
        return false;
    KSMProjectgridlayerinfo *band = sel.band;
    switch (action) {
    case GridToolbarAction::CutBand: {
        // A band with no neighbour is the last one, and the grid keeps at least one.
        if (!band || (!band->prev && !band->next))
            return false;
        // Chosen before the delete, while the links can still be read: the following band, or the
        // previous one at the end of the list.
        KSMProjectgridlayerinfo *next = band->next ? band->next : band->prev;
        delete_KSMProjectgridlayerinfo(band, &grid->layers);
        to_head(grid);
        sel = {next, nullptr};
        return true;
    }
    case GridToolbarAction::AddBand: {
        if (!list || !band)
            return false;
        KSMProjectgridlayerinfo *added = nullptr;
        df_KSMProjectgridlayerinfo(&added);
        // The new band starts with the first source of the list, so it is not empty.
        grid_rules_append_source(added, grid_list_head(list));
        link_after(added, band);
        to_head(grid);
        sel = {added, nullptr};
        return true;
    }
    case GridToolbarAction::DuplicateBand: {
        if (!band)
            return false;
        KSMProjectgridlayerinfo *copy = nullptr;
        cp_KSMprojectgridlayerinfo(&copy, band);
        link_after(copy, band);
        to_head(grid);
        sel = {copy, nullptr};
        return true;
    }
    case GridToolbarAction::MoveBandUp: {
        if (!band || !band->prev)
            return false;
        // With A, B, C and C moving up, before is B: unlinking leaves A, B, and the links set
        // below give A, C, B.
        KSMProjectgridlayerinfo *before = band->prev;
        unlink(band);
        band->prev = before->prev;
        band->next = before;
        if (before->prev)
            before->prev->next = band;
        before->prev = band;
        if (grid->layers == before)
            grid->layers = band;
        to_head(grid);
        sel = {band, nullptr};
        return true;
    }
    case GridToolbarAction::MoveBandDown: {
        if (!band || !band->next)
            return false;
        KSMProjectgridlayerinfo *after = band->next;
        // Moved on first because unlink clears the band's links and leaves grid->layers alone.
        if (grid->layers == band)
            grid->layers = after;
        unlink(band);
        link_after(band, after);
        to_head(grid);
        sel = {band, nullptr};
        return true;
    }
    case GridToolbarAction::EditBandDescription:
    // These two need a dialog, which the wizard page opens itself.
    case GridToolbarAction::AddDatasource:
        return false;
    case GridToolbarAction::CutDatasource: {
        KSMProjectgridlayerinputinfo *s = sel.source;
        // The band's last source cannot be cut, so a band does not become empty this way.
        if (!s || !band || (!s->prev && !s->next))
            return false;
        KSMProjectgridlayerinputinfo *next = s->next ? s->next : s->prev;
        delete_KSMProjectgridlayerinputinfo(s, &band->inputs);
        band->inputs = grid_list_head(band->inputs);
        sel = {band, next};
        return true;
    }
    case GridToolbarAction::Thematic: {
        KSMProjectgridlayerinfo *last = grid_rules_thematic(grid, list, band);
        if (!last)
            return false;
        sel = {last, nullptr};
        return true;
    }
    case GridToolbarAction::Mosaic: {
        KSMProjectgridlayerinfo *b = grid_rules_mosaic(grid, list, band);
        if (!b)
            return false;
        sel = {b, nullptr};
        return true;
    }
    }
    return false;
}

// Appends copies of the chosen sources, skipping null entries such as those clear_bands leaves in
// the chooser. selection ends on the last one added and is untouched if none was.
bool grid_rules_add_chosen(KSMProjectgridlayerinfo *band,
                           KSMProjectgridlayerinputinfo *const *chosen, int count,
                           GridBandSelection &selection) {
    if (!band)
        return false;
    bool added = false;
    for (int i = 0; i < count; ++i)
        if (chosen[i]) {
            grid_rules_append_source(band, chosen[i]);
            // Appending returns nothing, so the new copy is found at the tail; the view's rows
            // hold that copy and not chosen[i].
            KSMProjectgridlayerinputinfo *last = band->inputs;
            while (last->next)
                last = last->next;
            selection = {band, last};
            added = true;
        }
    return added;
}

bool grid_rules_set_description(KSMProjectgridlayerinfo *band, const char *text) {
    if (!band || !text)
        return false;
    // The comparison ignores case, and a band without a name counts as having an empty one, so an
    // empty text on it is no change.
    if (KSS_strcasecmp(text, band->band ? band->band : "") == 0)
        return false;
    set_description(band, text);
    return true;
}

// Turns the stored fractions into percentages, so a tension of 0.25 shows as 25. Without a band
// the defaults of GridMincShown are returned.
GridMincShown grid_minc_from_band(const KSMProjectgridlayerinfo *band) {
    GridMincShown s;
    if (!band)
        return s;
    s.interior = band->interior_tension * 100;
    s.boundary = band->boundary_tension * 100;
    s.convergence = band->convergence;
    // An over-relaxation of 1 to 2 shows as 0 to 100. 1.4 is handled apart because (1.4 - 1) * 100
    // comes out slightly below 40 in floating point.
    s.speed = band->over_relaxation == 1.4 ? 40 : (band->over_relaxation - 1) * 100;
    s.iterations = band->iterations;
    s.aspect = band->aspect_ratio;
    return s;
}

// Brings values into range in place and returns whether any had to change, so the caller can show
// the corrected ones. A speed of 140 becomes 100, 0 iterations become 1, and an aspect of 0 or
// less becomes 1.
bool grid_minc_clamp(GridMincShown &s) {
    const GridMincShown before = s;
    auto clamp100 = [](double &v) { v = v < 0 ? 0 : v > 100 ? 100 : v; };
    clamp100(s.interior);
    clamp100(s.boundary);
    clamp100(s.speed);
    clamp100(s.convergence);
    if (s.iterations < 1)
        s.iterations = 1;
    if (s.aspect <= 0)
        s.aspect = 1;
    return s.interior != before.interior || s.boundary != before.boundary ||
           s.speed != before.speed || s.convergence != before.convergence ||
           s.iterations != before.iterations || s.aspect != before.aspect;
}

// The reverse of grid_minc_from_band: a speed of 40 is stored as 1.4. It does not check ranges, so
// grid_minc_clamp belongs before it.
bool grid_minc_store(const GridMincShown &s, KSMProjectgridlayerinfo *band) {
    if (!band)
        return false;
    const double interior = s.interior / 100, boundary = s.boundary / 100;
    const double relax = s.speed / 100 + 1;
    // Worked out before the assignments below, which would otherwise make every comparison equal.
    const bool changed = band->interior_tension != interior || band->boundary_tension != boundary ||
                         band->convergence != s.convergence || band->over_relaxation != relax ||
                         band->iterations != s.iterations || band->aspect_ratio != s.aspect;
    band->interior_tension = interior;
    band->boundary_tension = boundary;
    band->convergence = s.convergence;
    band->over_relaxation = relax;
    band->iterations = s.iterations;
    band->aspect_ratio = s.aspect;
    return changed;
}

// Gives the size in units of 1048576 bytes with six decimals and a trailing space: 1572864 bytes
// become "1.500000 ".
std::string grid_size_text(double bytes) {
    char text[64];
    snprintf(text, sizeof text, "%lf ", bytes / 1048576.0);
    // The C locale's point, whatever the process's numeric locale.
    for (char *p = text; *p; ++p)
        if (*p == ',')
            *p = '.';
    return text;
}

// Geodetic cell sizes are in degrees, where small fractions matter, so they get 9 digits; other
// projections, and a null name, get 3.
int grid_cellsize_digits_for(const char *projection) {
    return projection && KSS_strcasecmp(projection, "GEODETIC") == 0 ? 9 : 3;
}
