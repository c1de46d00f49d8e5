// Gridding project records: allocation, defaults, freeing, copying, and inserting into and
// deleting from their doubly linked lists.

#include "kestrum/rectify/gridproject.h"

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include <cstdlib>

using namespace kestrum::records;

namespace {

// Manages the records of a gridding project, a tree of project, grids, layers and inputs in which
// each level below the project is a doubly linked list. The ea_ functions allocate, df_ fill in
// defaults where there are any, ef_ free a record with what it owns, and cp_ copy settings.
// Inserting leaves a list pointer on the last element added, so freeing and copying first go back
// to the start. The ef_ functions do not unlink an element; the delete_ functions do both.
void free_specification(char **spec) {
    for (char **p = spec; p && *p; ++p)
        safe_free(*p);
    std::free(spec);
}

// Copies the strings as well as the array, so that each specification can be freed on its own.
// Null stays null, while an empty list stays an empty list.
char **copy_specification(char *const *spec) {
    if (spec == nullptr)
        return nullptr;
    size_t n = 0;
    while (spec[n])
        ++n;
    auto **copy = static_cast<char **>(std::malloc((n + 1) * sizeof(char *)));
    if (copy == nullptr)
        Fatal("Out of memory copying a data source specification");
    for (size_t i = 0; i < n; ++i)
        copy[i] = strsave(spec[i]);
    copy[n] = nullptr;
    return copy;
}

Extents *copy_extents(const Extents *source) {
    if (source == nullptr)
        return nullptr;
    Extents *e = nullptr;
    ea_extents(&e);
    cp_extents_noalloc(e, source);
    return e;
}

template <class T> T *first_of(T *element) {
    while (element && element->prev)
        element = element->prev;
    return element;
}

template <class T> T *last_of(T *element) {
    while (element && element->next)
        element = element->next;
    return element;
}

// Inserts the whole chain that element belongs to after the element list stands on, then moves
// list to the end of the chain. With A, B and list on A, inserting X, Y gives A, X, Y, B with list
// on Y.
template <class T> void insert_chain(T *element, T **list) {
    if (element == nullptr || list == nullptr)
        return;
    T *first = first_of(element), *last = last_of(element);
    if (*list == nullptr) {
        *list = last;
        return;
    }
    T *after = *list;
    // The old successor must be taken over before after->next is overwritten.
    last->next = after->next;
    if (after->next)
        after->next->prev = last;
    after->next = first;
    first->prev = after;
    *list = last;
}

// Takes an element out without freeing it. If list stood on it, list moves to the previous element
// or else to the next: in A, B, C it goes from B to A, but from A to B. Removing the sole element
// makes it null.
template <class T> void unlink(T *element, T **list) {
    if (element->prev)
        element->prev->next = element->next;
    if (element->next)
        element->next->prev = element->prev;
    if (list && *list == element)
        *list = element->prev ? element->prev : element->next;
    element->next = element->prev = nullptr;
}

// Frees a whole list from its first element: a list pointer left on a later element (after an
// insert) must not leak the elements before it.
template <class T, int (*Free)(T *)> void free_list(T *list) {
    while (list) {
        // Read before Free releases the element that holds it.
        T *next = list->next;
        Free(list);
        list = next;
    }
}

} // namespace

extern "C" {

int ea_KSMProjectinfo(KSMProjectinfo **project) {
    *project = alloc_record<KSMProjectinfo>();
    return 0;
}

int ea_KSMProjectgridinfo(KSMProjectgridinfo **grid) {
    *grid = alloc_record<KSMProjectgridinfo>();
    return 0;
}

int ea_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo **layer) {
    *layer = alloc_record<KSMProjectgridlayerinfo>();
    return 0;
}

int ea_KSMProjectgridlayerinputinfo(KSMProjectgridlayerinputinfo **input) {
    *input = alloc_record<KSMProjectgridlayerinputinfo>();
    return 0;
}

// The texts are allocated copies because ef_KSMProjectinfo frees them.
int df_KSMProjectinfo(KSMProjectinfo **project) {
    ea_KSMProjectinfo(project);
    (*project)->version = strsave("7.1");
    (*project)->description = strsave("No Description");
    (*project)->author = strsave("Kestrum");
    return 0;
}

// The 50 by 50 cells pass the size check in KSMgrid_setup_output. Space and output extents are not
// set here; that function can derive them from the inputs.
int df_KSMProjectgridinfo(KSMProjectgridinfo **grid) {
    ea_KSMProjectgridinfo(grid);
    KSMProjectgridinfo *g = *grid;
    g->cellinfo.Xdimension = 50.0;
    g->cellinfo.Ydimension = 50.0;
    g->cell_type = CellType_IEEE4ByteReal;
    g->null_cell_value = -50000.0;
    return 0;
}

int df_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo **layer) {
    ea_KSMProjectgridlayerinfo(layer);
    KSMProjectgridlayerinfo *l = *layer;
    l->band = strsave("Gridded Data:");
    l->interpolation = Interpolation_Triangle;
    l->convergence = 0.1;
    l->over_relaxation = 1.4;
    l->iterations = 255;
    l->aspect_ratio = 1.0;
    return 0;
}

int df_KSMProjectgridlayerinputinfo(KSMProjectgridlayerinputinfo **input) {
    return ea_KSMProjectgridlayerinputinfo(input);
}

// The extractor is not freed, because copies made by cp_KSMprojectgridlayerinputinfo share the
// pointer.
int ef_KSMProjectgridlayerinputinfo(KSMProjectgridlayerinputinfo *input) {
    if (input == nullptr)
        return 0;
    free_specification(input->DataSourceSpecification);
    safe_free(input->description);
    if (input->coordspace) {
        // The contents go first, while the structure that leads to them still exists.
        ef_coordspace_contents(input->coordspace);
        safe_free(input->coordspace);
    }
    ef_extents(input->extents);
    std::free(input->points);
    safe_free(input->first_skipped_line);
    safe_free(input);
    return 0;
}

int ef_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo *layer) {
    if (layer == nullptr)
        return 0;
    safe_free(layer->band);
    free_list<KSMProjectgridlayerinputinfo, ef_KSMProjectgridlayerinputinfo>(
        first_of(layer->inputs));
    std::free(layer->points);
    safe_free(layer);
    return 0;
}

int ef_KSMProjectgridinfo(KSMProjectgridinfo *grid) {
    if (grid == nullptr)
        return 0;
    safe_free(grid->output);
    safe_free(grid->name);
    if (grid->coordspace) {
        ef_coordspace_contents(grid->coordspace);
        safe_free(grid->coordspace);
    }
    ef_extents(grid->output_extents);
    ef_extents(grid->input_extents);
    free_list<KSMProjectgridlayerinfo, ef_KSMProjectgridlayerinfo>(first_of(grid->layers));
    safe_free(grid->work_text);
    ef_dshdr(grid->dshdr);
    if (grid->layer_buffers) {
        // number_of_layers is the only record of how many buffers there are, so it must not change
        // while layer_buffers is in use.
        for (int32_t i = 0; i < grid->number_of_layers; ++i)
            std::free(grid->layer_buffers[i]);
        std::free(grid->layer_buffers);
    }
    safe_free(grid);
    return 0;
}

int ef_KSMProjectinfo(KSMProjectinfo *project) {
    if (project == nullptr)
        return 0;
    safe_free(project->version);
    safe_free(project->description);
    safe_free(project->author);
    safe_free(project->comments);
    free_list<KSMProjectgridinfo, ef_KSMProjectgridinfo>(first_of(project->grids));
    safe_free(project);
    return 0;
}

// Copies what describes the source, not what was read from it: points, point_count and
// first_skipped_line are left out, so the copy has to be read again. The list links are left out
// too, and the copy stands alone.
int cp_KSMprojectgridlayerinputinfo(KSMProjectgridlayerinputinfo **out,
                                    const KSMProjectgridlayerinputinfo *source) {
    if (out == nullptr)
        return 0;
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    KSMProjectgridlayerinputinfo *c = nullptr;
    ea_KSMProjectgridlayerinputinfo(&c);
    c->DataSourceSpecification = copy_specification(source->DataSourceSpecification);
    c->description = dup_or_empty(source->description);
    if (source->coordspace)
        cp_coordspace(&c->coordspace, source->coordspace);
    c->extents = copy_extents(source->extents);
    c->extractor = source->extractor;
    *out = c;
    return 0;
}

// Copies the settings and inputs but not the gathered points. A null source sets out to null.
int cp_KSMprojectgridlayerinfo(KSMProjectgridlayerinfo **out,
                               const KSMProjectgridlayerinfo *source) {
    if (out == nullptr)
        return 0;
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    KSMProjectgridlayerinfo *c = nullptr;
    ea_KSMProjectgridlayerinfo(&c);
    c->band = is_empty(source->band) ? nullptr : strsave(source->band);
    c->interpolation = source->interpolation;
    c->interior_tension = source->interior_tension;
    c->boundary_tension = source->boundary_tension;
    c->convergence = source->convergence;
    c->over_relaxation = source->over_relaxation;
    c->iterations = source->iterations;
    c->aspect_ratio = source->aspect_ratio;
    for (const KSMProjectgridlayerinputinfo *s = first_of(source->inputs); s; s = s->next) {
        KSMProjectgridlayerinputinfo *copy = nullptr;
        cp_KSMprojectgridlayerinputinfo(&copy, s);
        // Each insert moves c->inputs to the new copy, so the next one lands after it and the
        // order is kept. The pointer is taken back to the first element afterwards.
        insert_chain(copy, &c->inputs);
    }
    c->inputs = first_of(c->inputs);
    *out = c;
    return 0;
}

// Leaves list on the last element inserted. It must go back to the first before code that walks by
// next, such as KSMgrid_setup_inputs, uses it.
int insert_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo *element,
                                   KSMProjectgridlayerinfo **list) {
    insert_chain(element, list);
    return 0;
}

// A null element or list changes nothing and still returns 0.
int insert_KSMProjectgridlayerinputinfo(KSMProjectgridlayerinputinfo *element,
                                        KSMProjectgridlayerinputinfo **list) {
    insert_chain(element, list);
    return 0;
}

// Unlinks first, so that neighbours and list no longer point to the memory freed next. A null list
// is accepted when no list pointer needs updating.
int delete_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo *element,
                                   KSMProjectgridlayerinfo **list) {
    if (element == nullptr)
        return 0;
    unlink(element, list);
    return ef_KSMProjectgridlayerinfo(element);
}

// Releases the input's specification and points with it, so element must not be used afterwards.
int delete_KSMProjectgridlayerinputinfo(KSMProjectgridlayerinputinfo *element,
                                        KSMProjectgridlayerinputinfo **list) {
    if (element == nullptr)
        return 0;
    unlink(element, list);
    return ef_KSMProjectgridlayerinputinfo(element);
}

} // extern "C"
