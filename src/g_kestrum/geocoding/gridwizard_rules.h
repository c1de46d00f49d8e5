#pragma once
// The gridding wizard's rules for editing a project, over the records alone (no window): the
// equality of data sources, keeping the bands in step with the wizard's list of data sources,
// the generated band layouts and the band toolbar's actions. The pages call them and redraw.
//
// Ownership: every data source a band holds is a copy of an entry of the wizard's list; no
// record is shared. The grid's band list and every band's data-source list stay on their first
// element after each rule.

struct KSMProjectgridinfo;
struct KSMProjectgridlayerinfo;
struct KSMProjectgridlayerinputinfo;
struct CoordSpace;

// Two specifications are equal when both are absent, or both hold the same number of strings
// and every string of the first occurs in the second, letter case ignored.
bool grid_specs_equal(char *const *a, char *const *b);
// Whether an element of the list (given by any element) has a specification equal to the
// source's.
bool grid_source_listed(KSMProjectgridlayerinputinfo *list, const KSMProjectgridlayerinputinfo *s);
// The source's extents and coordinate space exist and its second corner converts into the
// space.
bool grid_sources_compatible(const KSMProjectgridlayerinputinfo *source, const CoordSpace *space);

template <class T> T *grid_list_head(T *element) {
    while (element && element->prev)
        element = element->prev;
    return element;
}

// Removes from the bands the sources not in the list, then the bands left without sources;
// a grid left without bands loses its coordinate space. True when a band was removed or a
// source was (the project is then modified).
bool grid_rules_sync_bands(KSMProjectgridinfo *grid, KSMProjectgridlayerinputinfo *list);
// Adds to the list (after its current element) a copy of every band source it lacks, then
// moves the list handle to its head.
void grid_rules_merge_bands(KSMProjectgridinfo *grid, KSMProjectgridlayerinputinfo **list);

// Appends a copy of the source after the band's last source.
void grid_rules_append_source(KSMProjectgridlayerinfo *band, const KSMProjectgridlayerinputinfo *s);
// One band "Gridded Data: n" per entry of the list after `selected` (numbered from its position
// plus one; from 1 without a selection). The last new band, or null when the list is empty.
KSMProjectgridlayerinfo *grid_rules_thematic(KSMProjectgridinfo *grid,
                                             KSMProjectgridlayerinputinfo *list,
                                             KSMProjectgridlayerinfo *selected);
// Appends every entry of the list to `selected` (a new "Gridded Data:" band without one). The
// band, or null when the list is empty.
KSMProjectgridlayerinfo *grid_rules_mosaic(KSMProjectgridinfo *grid,
                                           KSMProjectgridlayerinputinfo *list,
                                           KSMProjectgridlayerinfo *selected);
// Deletes every band.
void grid_rules_clear(KSMProjectgridinfo *grid);

// The band toolbar. The selection names a band and one of its sources (either may be null);
// each action changes it to what is selected afterwards and returns whether it changed the
// project.
enum class GridToolbarAction {
    CutBand,
    AddBand,
    DuplicateBand,
    MoveBandUp,
    MoveBandDown,
    EditBandDescription,
    CutDatasource,
    AddDatasource,
    Thematic,
    Mosaic
};
struct GridBandSelection {
    KSMProjectgridlayerinfo *band = nullptr;
    KSMProjectgridlayerinputinfo *source = nullptr;
};
// EditBandDescription and AddDatasource open dialogs and change nothing here.
bool grid_rules_toolbar(GridToolbarAction action, KSMProjectgridinfo *grid,
                        KSMProjectgridlayerinputinfo *list, GridBandSelection &selection);
// Appends copies of the chosen entries to the band; the last copy added becomes the selected
// source. False when nothing was added.
bool grid_rules_add_chosen(KSMProjectgridlayerinfo *band,
                           KSMProjectgridlayerinputinfo *const *chosen, int count,
                           GridBandSelection &selection);
// Replaces the band's description when the text differs from it, letter case ignored.
bool grid_rules_set_description(KSMProjectgridlayerinfo *band, const char *text);

// The minimum-curvature parameters as the parameters dialog shows them: tensions and the
// convergence speed in percent, the convergence limit, the iteration limit and the aspect
// ratio.
struct GridMincShown {
    double interior = 0, boundary = 0, convergence = 0.1, speed = 40;
    int iterations = 255;
    double aspect = 1;
};
// The band's values (the defaults for null); a stored over-relaxation of exactly 1.4 shows 40.
GridMincShown grid_minc_from_band(const KSMProjectgridlayerinfo *band);
// Tensions and speed into 0..100, the limit into 0..100, iterations at least 1, an aspect
// ratio of 0 or less 1. True when a value changed.
bool grid_minc_clamp(GridMincShown &shown);
// Stores the shown values in the band; true when one of the six differed.
bool grid_minc_store(const GridMincShown &shown, KSMProjectgridlayerinfo *band);

// The output page's texts: the size in megabytes ("%lf " of bytes / 1048576, C locale) and the
// digits of the cell sizes (9 in a "GEODETIC" projection, else 3).
#include <string>
std::string grid_size_text(double bytes);
int grid_cellsize_digits_for(const char *projection);
