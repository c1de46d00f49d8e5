// Gridding project files (".kgp"): the ProjectInfo block with its GridInfo, LayerInfo and
// MinCurveParams blocks, read and written through one member table.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/rectify/gridproject.h"

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

// Reads and writes gridding projects as nested text blocks. Each public reader allocates its
// record and hands it to eg_general with a callback that stores members by code. For a grid or
// layer block the callback calls the next reader with a null path, which continues in the same
// file, then links the new record into its parent. The writers descend the same way through
// ep_general. Their member order matters, because the reader interprets some members by others it
// has already stored. Data-source file names are made absolute on reading and relative on writing
// where that can be done.
enum {
    M_VERSION = 1,
    M_DESCRIPTION,
    M_AUTHOR,
    M_COMMENTS,
    M_GRIDINFO,
    M_OUTPUT,
    M_NAME,
    M_CELLINFO,
    M_NULLCELLVALUE,
    M_CELLTYPE,
    M_COORDSPACE,
    M_OUTPUTEXTENTS,
    M_INPUTEXTENTS,
    M_LAYERINFO,
    M_BAND,
    M_INTERPOLATION,
    M_MINCURVE,
    M_DATASOURCE,
    M_INTERIORTENSION,
    M_BOUNDTENSION,
    M_CONVERGENCE,
    M_OVERRELAXATION,
    M_NRITERATIONS,
    M_ASPECTRATIO,
};

// Interpolation_Unknown shares the value 0 with the closing entry, so only the null name marks the
// end of the table.
const KssEnum interpolations[] = {
    {Interpolation_Unknown, "Unknown"},
    {Interpolation_Triangle, "Triangle"},
    {Interpolation_Akima, "Akima"},
    {Interpolation_Mincurve, "Mincurve"},
    {0, nullptr},
};

// The table serves every block, so a member name gets its code wherever it stands. Whether it
// belongs there is decided by the callback's switch, whose default branch drops it. A new member
// needs a code above, a row here and a case in its block's callback.
const KssMember project_table[] = {
    {M_VERSION, "Version", VTYPE_STRING, nullptr},
    {M_DESCRIPTION, "Description", VTYPE_STRING, nullptr},
    {M_AUTHOR, "Author", VTYPE_STRING, nullptr},
    {M_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {M_GRIDINFO, "GridInfo", VTYPE_BLOCK, nullptr},
    {M_OUTPUT, "Output", VTYPE_FILENAME, nullptr},
    {M_NAME, "Name", VTYPE_STRING, nullptr},
    {M_CELLINFO, "CellInfo", VTYPE_BLOCK, nullptr},
    {M_NULLCELLVALUE, "NullCellValue", VTYPE_FLOAT, nullptr},
    {M_CELLTYPE, "CellType", VTYPE_ENUM, cell_type_names},
    {M_COORDSPACE, "CoordinateSpace", VTYPE_BLOCK, nullptr},
    {M_OUTPUTEXTENTS, "OutputExtents", VTYPE_BLOCK, nullptr},
    {M_INPUTEXTENTS, "InputExtents", VTYPE_BLOCK, nullptr},
    {M_LAYERINFO, "LayerInfo", VTYPE_BLOCK, nullptr},
    {M_BAND, "Band", VTYPE_STRING, nullptr},
    {M_INTERPOLATION, "Interpolation", VTYPE_ENUM, interpolations},
    {M_MINCURVE, "MinCurveParams", VTYPE_BLOCK, nullptr},
    {M_DATASOURCE, "DataSourceSpecification", VTYPE_LIST, nullptr},
    {M_INTERIORTENSION, "InteriorTension", VTYPE_FLOAT, nullptr},
    {M_BOUNDTENSION, "BoundTension", VTYPE_FLOAT, nullptr},
    {M_CONVERGENCE, "Convergence", VTYPE_FLOAT, nullptr},
    {M_OVERRELAXATION, "OverRelaxation", VTYPE_FLOAT, nullptr},
    {M_NRITERATIONS, "NrIterations", VTYPE_INT, nullptr},
    {M_ASPECTRATIO, "AspectRatio", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// sizeof counts the terminating null, hence the minus one: 6 - 1 = 5 characters to compare and
// skip.
constexpr char kFileLabel[] = "file=";
constexpr size_t kFileLabelLength = sizeof kFileLabel - 1;

// Smallest value of a cell type: the null cell value a CellType sets.
double smallest_value(int32_t cell_type) {
    // The real types use the negated maximum, since FLT_MIN and DBL_MIN are the smallest positive
    // normal values, not the lowest. Types not listed give 0.
    switch (cell_type) {
    case CellType_Signed8BitInteger:
        return -128.0;
    case CellType_Signed16BitInteger:
        return -32768.0;
    case CellType_Signed32BitInteger:
        return -2147483648.0;
    case CellType_IEEE4ByteReal:
        return -static_cast<double>(FLT_MAX);
    case CellType_IEEE8ByteReal:
        return -DBL_MAX;
    default:
        return 0.0;
    }
}

// A member this block does not hold: a nested block is read and dropped, so that its members
// are not taken for this block's.
void ignore_member(KssMemberValue *v) {
    // A block carries no value to free; its members are still ahead in the input and must be
    // consumed. Other values belong to the callback, which frees them here because no record takes
    // them.
    if (v->type == VTYPE_BLOCK)
        eg_general(nullptr, nullptr, "", project_table, nullptr);
    else
        free_member_value(v);
}

// Links one new element at the end and leaves *list where it was, so the list pointer stays on the
// first element and file order is kept.
template <class T> void append(T *element, T **list) {
    if (*list == nullptr) {
        *list = element;
        return;
    }
    // Only next pointers are followed, so any element of the list will do as a start.
    T *last = *list;
    while (last->next)
        last = last->next;
    last->next = element;
    element->prev = last;
}

// A data-source element as stored: a relative "file=" name is made absolute against the
// project file's directory when it can be.
char *read_specification_entry(const char *text) {
    // Entries with another label, and a bare "file=" without a value, are copied unchanged.
    if (std::strncmp(text, kFileLabel, kFileLabelLength) != 0 || text[kFileLabelLength] == '\0')
        return strsave(text);
    std::string name = text + kFileLabelLength;
    // Separators are unified before the path tests and the join. With the project in /data/proj,
    // "file=points\a.txt" becomes "points/a.txt" and ends as "file=/data/proj/points/a.txt".
    for (char &c : name)
        if (c == '\\')
            c = '/';
    const char *parent = KSS_get_parent_path();
    if (parent != nullptr && !KSM_path_is_abs(name.c_str()) && !KSM_path_is_url(name.c_str())) {
        char *absolute = nullptr;
        // If the absolute name cannot be built, the relative one is kept; the entry is not lost.
        if (KSM_build_abs_fspec(&absolute, parent, name.c_str()) == 0 && absolute)
            name = absolute;
        safe_free(absolute);
    }
    return strsave((kFileLabel + name).c_str());
}

// Turns one text list into one new data source at the end of the layer's inputs, and frees the
// list in every case. An empty list adds no data source.
void add_data_source(KSMProjectgridlayerinfo *layer, KssTextNode *list) {
    std::vector<const char *> items;
    for (KssTextNode *n = list; n; n = n->next)
        items.push_back(n->text ? n->text : "");
    if (!items.empty()) {
        // The array comes from malloc because its later owners may grow it with realloc or free
        // it. One extra slot holds the closing null: 3 entries take 4 pointers.
        auto **spec = static_cast<char **>(std::malloc((items.size() + 1) * sizeof(char *)));
        if (spec == nullptr)
            Fatal("Out of memory reading a data source specification");
        for (size_t i = 0; i < items.size(); ++i)
            spec[i] = read_specification_entry(items[i]);
        spec[items.size()] = nullptr;
        KSMProjectgridlayerinputinfo *input = nullptr;
        ea_KSMProjectgridlayerinputinfo(&input);
        input->DataSourceSpecification = spec;
        append(input, &layer->inputs);
    }
    KSS_free_textnodes(list);
}

// The minimum curvature parameters have no record of their own: the record passed in is the layer
// itself, and the values land in its fields.
void read_mincurve(void *record, KssMemberValue *v) {
    auto *l = static_cast<KSMProjectgridlayerinfo *>(record);
    switch (v->code) {
    case M_INTERIORTENSION:
        l->interior_tension = v->v.d;
        break;
    case M_BOUNDTENSION:
        l->boundary_tension = v->v.d;
        break;
    case M_CONVERGENCE:
        l->convergence = v->v.d;
        break;
    case M_OVERRELAXATION:
        l->over_relaxation = v->v.d;
        break;
    case M_NRITERATIONS:
        l->iterations = v->v.i;
        break;
    case M_ASPECTRATIO:
        l->aspect_ratio = v->v.d;
        break;
    default:
        ignore_member(v);
    }
}

void read_layer(void *record, KssMemberValue *v) {
    auto *l = static_cast<KSMProjectgridlayerinfo *>(record);
    switch (v->code) {
    case M_BAND:
        take_string(&l->band, v->v.s);
        break;
    case M_INTERPOLATION:
        l->interpolation = v->v.i;
        break;
    case M_MINCURVE:
        eg_general(l, nullptr, "MinCurveParams", project_table, read_mincurve);
        break;
    case M_DATASOURCE:
        // Each DataSourceSpecification member makes a data source of its own, so a layer that
        // repeats the member gets several inputs.
        add_data_source(l, v->v.list);
        break;
    default:
        ignore_member(v);
    }
}

void read_extents(Extents **extents, const CoordSpace *space) {
    // A repeated extents block refills the existing record, so the first one is not leaked.
    if (*extents == nullptr)
        ea_extents(extents);
    // The extents are read against the space known at this moment, which is null until a
    // CoordinateSpace member has been met.
    eg_extents_spec_noalloc_internal(*extents, nullptr, space, "");
}

void read_grid(void *record, KssMemberValue *v) {
    auto *g = static_cast<KSMProjectgridinfo *>(record);
    switch (v->code) {
    case M_OUTPUT: {
        // An output need not exist yet: a name still relative is made absolute for a new file.
        char *name = v->v.s;
        const char *parent = KSS_get_parent_path();
        if (name && *name && parent && !KSM_path_is_abs(name) && !KSM_path_is_url(name)) {
            char *absolute = nullptr;
            if (KSM_build_new_abs_fspec(&absolute, parent, name, nullptr) == 0 && absolute) {
                // The string read is released only once its replacement exists; otherwise the
                // relative name goes into the record as it was.
                safe_free(name);
                name = absolute;
            } else {
                safe_free(absolute);
            }
        }
        take_string(&g->output, name);
        break;
    }
    case M_NAME:
        take_string(&g->name, v->v.s);
        break;
    case M_CELLINFO:
        eg_cellinfo_noalloc(&g->cellinfo, nullptr);
        break;
    case M_CELLTYPE:
        g->cell_type = v->v.i;
        // Setting the type also resets the null value, so the later member wins. A signed 16-bit
        // type followed by NullCellValue -99 gives -99; in the reverse order the result is -32768.
        g->null_cell_value = smallest_value(v->v.i);
        break;
    case M_NULLCELLVALUE:
        g->null_cell_value = v->v.d;
        break;
    case M_COORDSPACE:
        if (g->coordspace == nullptr)
            ea_coordspace(&g->coordspace);
        else
            ef_coordspace_contents(g->coordspace);
        read_nested_coordspace(g->coordspace);
        break;
    case M_OUTPUTEXTENTS:
        read_extents(&g->output_extents, g->coordspace);
        break;
    case M_INPUTEXTENTS:
        read_extents(&g->input_extents, g->coordspace);
        break;
    case M_LAYERINFO: {
        // The pointer starts null so that the nested reader fills in a fresh layer, which then
        // joins the grid's list.
        KSMProjectgridlayerinfo *layer = nullptr;
        eg_KSMProjectgridlayerinfo(&layer, nullptr);
        append(layer, &g->layers);
        break;
    }
    default:
        ignore_member(v);
    }
}

void read_project(void *record, KssMemberValue *v) {
    auto *p = static_cast<KSMProjectinfo *>(record);
    switch (v->code) {
    case M_VERSION:
        take_string(&p->version, v->v.s);
        break;
    case M_DESCRIPTION:
        take_string(&p->description, v->v.s);
        break;
    case M_AUTHOR:
        take_string(&p->author, v->v.s);
        break;
    case M_COMMENTS:
        take_string(&p->comments, v->v.s);
        break;
    case M_GRIDINFO: {
        KSMProjectgridinfo *grid = nullptr;
        eg_KSMProjectgridinfo(&grid, nullptr);
        append(grid, &p->grids);
        break;
    }
    default:
        ignore_member(v);
    }
}

// An empty string writes no line, so the member is simply absent when the file is read back.
void write_string(char *const *field, int32_t code) {
    if (!is_empty(*field))
        ep_line(field, code, project_table);
}

// A data source as written: a "file=" entry with a value becomes relative to the project
// file's directory unless absolute names are forced. The record itself is left as it is, so
// that a write that fails half-way changes nothing.
std::vector<std::string> stored_specification(char *const *spec) {
    std::vector<std::string> out;
    const char *parent = KSS_get_parent_path();
    // A null array gives an empty result, and the walk ends at the closing null pointer.
    for (char *const *p = spec; p && *p; ++p) {
        std::string entry = *p;
        if (parent && !KSM_get_fspecs_abs() &&
            std::strncmp(*p, kFileLabel, kFileLabelLength) == 0 && (*p)[kFileLabelLength]) {
            char *relative = nullptr;
            // The reverse of the step on reading: "file=/data/proj/points/a.txt" becomes
            // "file=points/a.txt" for a project in /data/proj. When no relative name can be built,
            // the entry is written as stored.
            if (KSM_build_rel_fspec(&relative, parent, *p + kFileLabelLength) == 0 && relative) {
                KSM_convert_to_english_sep(relative);
                entry = std::string(kFileLabel) + relative;
            }
            safe_free(relative);
        }
        out.push_back(entry);
    }
    return out;
}

void write_mincurve(const void *record) {
    const auto *l = static_cast<const KSMProjectgridlayerinfo *>(record);
    ep_line(&l->interior_tension, M_INTERIORTENSION, project_table);
    ep_line(&l->boundary_tension, M_BOUNDTENSION, project_table);
    ep_line(&l->convergence, M_CONVERGENCE, project_table);
    ep_line(&l->over_relaxation, M_OVERRELAXATION, project_table);
    ep_line(&l->iterations, M_NRITERATIONS, project_table);
    ep_line(&l->aspect_ratio, M_ASPECTRATIO, project_table);
}

void write_layer(const void *record) {
    const auto *l = static_cast<const KSMProjectgridlayerinfo *>(record);
    write_string(&l->band, M_BAND);
    ep_line(&l->interpolation, M_INTERPOLATION, project_table);
    // The parameters of a layer with another interpolation are not saved; reading such a layer
    // back gives it the reader's defaults.
    if (l->interpolation == Interpolation_Mincurve)
        ep_general(l, nullptr, "MinCurveParams", write_mincurve);
    for (const KSMProjectgridlayerinputinfo *in = l->inputs; in; in = in->next) {
        // A data source without entries has nothing to write and will not be in the list after a
        // reload.
        if (in->DataSourceSpecification == nullptr || in->DataSourceSpecification[0] == nullptr)
            continue;
        const std::vector<std::string> entries = stored_specification(in->DataSourceSpecification);
        // These pointers refer to the strings inside entries, which must therefore stay alive and
        // unchanged until ep_text_array has returned.
        std::vector<char *> texts;
        for (const std::string &e : entries)
            texts.push_back(const_cast<char *>(e.c_str()));
        texts.push_back(nullptr);
        // The marker is only a dummy value for the member line; the elements themselves come from
        // ep_text_array, which has to follow directly.
        int marker = 0;
        ep_line(&marker, M_DATASOURCE, project_table);
        ep_text_array(texts.data());
    }
}

void write_grid(const void *record) {
    auto *g = static_cast<KSMProjectgridinfo *>(const_cast<void *>(record));
    if (!is_empty(g->output))
        ep_line(&g->output, M_OUTPUT, project_table);
    write_string(&g->name, M_NAME);
    ep_cellinfo(&g->cellinfo, nullptr);
    // The type goes before the null value, because reading a type overwrites the null value.
    ep_line(&g->cell_type, M_CELLTYPE, project_table);
    ep_line(&g->null_cell_value, M_NULLCELLVALUE, project_table);
    // The space goes before both extents, which are read in terms of it.
    if (g->coordspace)
        ep_coordspace(g->coordspace, nullptr);
    if (g->output_extents)
        ep_extents_spec_internal(g->output_extents, nullptr, g->coordspace, "OutputExtents");
    if (g->input_extents)
        ep_extents_spec_internal(g->input_extents, nullptr, g->coordspace, "InputExtents");
    for (KSMProjectgridlayerinfo *l = g->layers; l; l = l->next)
        ep_KSMProjectgridlayerinfo(l, nullptr);
}

void write_project(const void *record) {
    const auto *p = static_cast<const KSMProjectinfo *>(record);
    // The version written is fixed, whatever version the record was read with. The array is not
    // const because the line writer is given the address of a char pointer.
    static char version[] = "7.1";
    char *v = version;
    ep_line(&v, M_VERSION, project_table);
    write_string(&p->description, M_DESCRIPTION);
    write_string(&p->author, M_AUTHOR);
    write_string(&p->comments, M_COMMENTS);
    // Writing starts at the element the list pointer designates; grids linked before it would be
    // left out.
    for (KSMProjectgridinfo *g = p->grids; g; g = g->next)
        ep_KSMProjectgridinfo(g, nullptr);
}

} // namespace

extern "C" {

int eg_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo **layer, const char *path) {
    // The nested readers take this lock again while the project reader holds it, so it has to be
    // re-entrant within a thread.
    HeaderLock lock;
    ea_KSMProjectgridlayerinfo(layer);
    KSMProjectgridlayerinfo *l = *layer;
    const int rc = eg_general(l, path, "LayerInfo", project_table, read_layer);
    // Zero stands for "not given", so an explicit 0 in the file is replaced as well. The two
    // tensions get no default here, since 0 is left as it is for them.
    if (l->convergence == 0.0)
        l->convergence = 0.1;
    if (l->over_relaxation == 0.0)
        l->over_relaxation = 1.4;
    if (l->aspect_ratio == 0.0)
        l->aspect_ratio = 1.0;
    if (l->iterations == 0)
        l->iterations = 255;
    // Walks follow next pointers only, so the list pointer has to end on the first input.
    while (l->inputs && l->inputs->prev)
        l->inputs = l->inputs->prev;
    return rc;
}

int eg_KSMProjectgridinfo(KSMProjectgridinfo **grid, const char *path) {
    HeaderLock lock;
    ea_KSMProjectgridinfo(grid);
    KSMProjectgridinfo *g = *grid;
    const int rc = eg_general(g, path, "GridInfo", project_table, read_grid);
    setup_cellinfo_defaults(&g->cellinfo);
    // A grid whose type is still unset after reading is gridded as 8-byte reals.
    if (g->cell_type == CellType_None)
        g->cell_type = CellType_IEEE8ByteReal;
    return rc;
}

int eg_KSMProjectinfo(KSMProjectinfo **project, const char *path) {
    HeaderLock lock;
    ea_KSMProjectinfo(project);
    // The record is allocated before the file is read, so the caller has one to free even when an
    // error code comes back.
    return eg_general(*project, path, "ProjectInfo", project_table, read_project);
}

int ep_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo *layer, const char *path) {
    return ep_general(layer, path, "LayerInfo", write_layer);
}

int ep_KSMProjectgridinfo(KSMProjectgridinfo *grid, const char *path) {
    return ep_general(grid, path, "GridInfo", write_grid);
}

int ep_KSMProjectinfo(KSMProjectinfo *project, const char *path) {
    // The test comes before the lock, and a null project counts as success.
    if (project == nullptr)
        return 0;
    HeaderLock lock;
    return ep_general(project, path, "ProjectInfo", write_project);
}

} // extern "C"
