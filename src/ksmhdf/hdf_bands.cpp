// Band lists of HDF products: which data sets (or raster image) give which bands, by product
// code; the extents of the bands and their common cell type.

#include "hdf_internal.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace ksmhdf {

namespace {

// Builds the band list of an HDF file: the product code picks one routine, which looks up data
// sets by index, name or Vgroup membership, or takes the first raster image, and hands what it
// finds to a BandList. BandList turns a data set into one bandinfo or several and keeps them in
// order of discovery. Its finish() moves the list into the hdfinfo and works out the extents and
// common cell type. A data set that gave bands stays open, its id shared by those bands; one that
// gave none is closed. The build runs under hdf_lock.
struct AsterRow {
    // The first three are look-up keys: a Vgroup name for level 1A files, then the data set names
    // used by aster_table_bands. The last two carry their own leading space because they are
    // appended directly to the group name.
    const char *group, *level1b, *higher, *wavelength, *resolution;
};
// The row index doubles as the band number, so the order of the rows must stay: Band3N is 2,
// Band3B is 3, and from Band4 on the index equals the number in the name.
const AsterRow kAster[18] = {
    {"VNIR_Band1", "ImageData1", "Band1", " 0.52 - 0.60", " (15m)"},
    {"VNIR_Band2", "ImageData2", "Band2", " 0.63 - 0.69", " (15m)"},
    {"VNIR_Band3N", "ImageData3N", "Band3N", " 0.76 - 0.86", " (15m)"},
    {"VNIR_Band3B", "ImageData3B", "Band3B", " 0.76 - 0.86", " (15m)"},
    {"SWIR_Band4", "ImageData4", "Band4", " 1.60 - 1.70", " (30m)"},
    {"SWIR_Band5", "ImageData5", "Band5", " 2.145 - 2.185", " (30m)"},
    {"SWIR_Band6", "ImageData6", "Band6", " 2.185 - 2.225", " (30m)"},
    {"SWIR_Band7", "ImageData7", "Band7", " 2.235 - 2.285", " (30m)"},
    {"SWIR_Band8", "ImageData8", "Band8", " 2.295 - 2.365", " (30m)"},
    {"SWIR_Band9", "ImageData9", "Band9", " 2.36 - 2.43", " (30m)"},
    {"TIR_Band10", "ImageData10", "Band10", " 8.125 - 8.475", " (90m)"},
    {"TIR_Band11", "ImageData11", "Band11", " 8.475 - 8.825", " (90m)"},
    {"TIR_Band12", "ImageData12", "Band12", " 8.925 - 9.275", " (90m)"},
    {"TIR_Band13", "ImageData13", "Band13", " 10.25 - 10.95", " (90m)"},
    {"TIR_Band14", "ImageData14", "Band14", " 10.95 - 11.65", " (90m)"},
    {"VNIR_DEM", "DEMZVData", "Undefined", "", " (15m)"},
    {"SWIR_DEM", "DEMZSData", "Undefined", "", " (30m)"},
    {"TIR_DEM", "DEMZTData", "Undefined", "", " (90m)"},
};

// Indexed by the running position of a data set over the three Landsat groups, less one, not by a
// band name.
const char *const kLandsatLabels[9][2] = {
    {" 0.45 - 0.515", " (30m)"}, {" 0.525 - 0.605", " (30m)"}, {" 0.63 - 0.69", " (30m)"},
    {" 0.775 - 0.90", " (30m)"}, {" 1.55 - 1.75", " (30m)"},   {" 2.09 - 2.35", " (30m)"},
    {" 10.4 - 12.5", " (60m)"},  {" 10.4 - 12.5", " (60m)"},   {" 0.52 - 0.9", " (15m)"}};

// Row 0 gives "VNIR_Band1 0.52 - 0.60 (15m)"; row 15, with no wavelength, gives "VNIR_DEM (15m)".
// The row must be within 0 to 17, as it is not checked.
std::string aster_display_name(int row) {
    return std::string(kAster[row].group) + kAster[row].wavelength + kAster[row].resolution;
}

// The data set of a reference, selected for reading; FAIL when there is none.
int32 select_reference(int32 sd_id, int32 ref) {
    // Vgroups store reference numbers while SDselect takes an index, hence the translation. The
    // caller must end access to the id it gets or leave it to a band.
    const int32 index = SDreftoindex(sd_id, ref);
    return index == FAIL ? FAIL : SDselect(sd_id, index);
}

// The name of a selected data set into `name` (H4_MAX_NC_NAME + 1 bytes); false when the data set
// cannot be described.
bool data_set_name(int32 sds, char *name) {
    // SDgetinfo fills in all of these, so they need room even though the name alone is wanted;
    // dims must hold the largest rank HDF allows.
    int32 rank = 0, dims[H4_MAX_VAR_DIMS] = {}, nt = 0, attrs = 0;
    return SDgetinfo(sds, name, &rank, dims, &nt, &attrs) != FAIL;
}

// Gathers bands for one hdfinfo. Call finish() once, after the last add: until then the hdfinfo
// knows nothing of the bands, and afterwards it holds the pointers, so the class has no clean-up
// of its own.
class BandList {
  public:
    explicit BandList(hdfinfo *info) : info_(info) {}

    // A negative number is replaced by the position in the list: with three bands present, -1
    // becomes 3. A number given by the caller is kept, so band_number can differ from the index in
    // info->bands, as when an ASTER file holds nothing but Band4 (number 4, index 0).
    void add(bandinfo *b) {
        b->band_number = b->band_number < 0 ? static_cast<int32_t>(bands_.size()) : b->band_number;
        bands_.push_back(b);
    }

    // A new band describing a selected data set (its dimensions and cell type); null when the
    // data set cannot be described, is of rank below 2 or above 8, or its type is unknown (the
    // data set is then closed).
    bandinfo *describe(int32 sds, char *name, int32 *rank, int32 *dims, int32 *number_type) {
        int32 attrs = 0;
        // The rank limits matter further down: a band needs two dimensions for width and height,
        // and the upper limit bounds the copy into dim_sizes, whose indexes are masked with 7
        // elsewhere.
        if (SDgetinfo(sds, name, rank, dims, number_type, &attrs) == FAIL || *rank < 2 ||
            *rank > 8) {
            SDendaccess(sds);
            return nullptr;
        }
        bandinfo *b = nullptr;
        ea_bandinfo(&b);
        // Asks add() to number the band by its position unless the caller sets a number first.
        b->band_number = -1;
        b->rank = *rank;
        for (int d = 0; d < *rank; ++d)
            b->dim_sizes[d] = dims[d];
        b->cell_type = cell_type_of_number_type(*number_type, &b->cell_size);
        if (b->cell_size == 0) {
            // Cells of no size could be neither read nor converted.
            ef_bandinfo(b);
            SDendaccess(sds);
            return nullptr;
        }
        // From here on the band refers to the open data set, so on success the caller must not end
        // access to it while the band is in use.
        b->sds_id = sds;
        std::snprintf(b->source_name, sizeof b->source_name, "%s", name);
        return b;
    }

    // One named band of a data set read whole (ASTER, vegetation, Landsat 7).
    void add_named(int32 sds, int32_t number, const std::string &display) {
        char name[H4_MAX_NC_NAME + 1] = "";
        int32 rank = 0, dims[H4_MAX_VAR_DIMS] = {}, nt = 0;
        bandinfo *b = describe(sds, name, &rank, dims, &nt);
        if (!b)
            return;
        // No dimension names and product code 0 are passed, since the split serves just to learn
        // which dimensions are width and height. Further planes it may report are ignored: the
        // data set stays one band.
        std::vector<std::string> names;
        const std::vector<BandSplit> split = split_data_set(name, rank, dims, names, 0);
        if (!split.empty()) {
            b->x_dim = split[0].x_dim;
            b->y_dim = split[0].y_dim;
        }
        // Replaces the -1 set by describe(), so that add() keeps the caller's number.
        b->band_number = number;
        b->display_name = strsave(display.c_str());
        add(b);
    }

    // A data set split by the general rules; scale, offset and quality fields for MODIS codes.
    void add_split(int32 sds, bool modis) {
        char name[H4_MAX_NC_NAME + 1] = "";
        int32 rank = 0, dims[H4_MAX_VAR_DIMS] = {}, nt = 0;
        // A template for the bands below, never added to the list itself; it is freed once the
        // copies are made.
        bandinfo *proto = describe(sds, name, &rank, dims, &nt);
        if (!proto)
            return;
        std::vector<std::string> dim_names;
        for (int32 d = 0; d < rank; ++d) {
            char dn[H4_MAX_NC_NAME + 1] = "";
            int32 size = 0, dnt = 0, dattrs = 0;
            const int32 dim = SDgetdimid(sds, d);
            // A dimension that cannot be described still gets an entry, so that dim_names[d] goes
            // on matching dims[d].
            if (dim == FAIL || SDdiminfo(dim, dn, &size, &dnt, &dattrs) == FAIL)
                std::strcpy(dn, "fakeDim");
            dim_names.emplace_back(dn);
        }
        // Neutral values, kept when the attributes are missing or not read. They also matter to
        // common_cell_type, which turns to 8-byte reals as soon as a band has another scale or
        // offset.
        double scale = 1.0, offset = 0.0;
        if (modis) {
            read_double_attribute(sds, "scale_factor", &scale);
            read_double_attribute(sds, "add_offset", &offset);
        }
        const std::vector<BandSplit> split =
            split_data_set(name, rank, dims, dim_names, modis ? info_->product_code : 0);
        for (const BandSplit &s : split) {
            bandinfo *b = nullptr;
            ea_bandinfo(&b);
            // The copy must come first, since it overwrites the whole record; the fields that
            // differ per band are set after it. The copied sds_id makes all bands of this split
            // share one open data set.
            std::memcpy(b, proto, sizeof *b); // proto owns no display name
            b->display_name = strsave(s.display_name.c_str());
            b->x_dim = s.x_dim;
            b->y_dim = s.y_dim;
            std::memcpy(b->plane_index, s.plane_index, sizeof b->plane_index);
            b->bit_field = s.bit_field;
            b->bit_mask = s.bit_mask;
            b->bit_shift = s.bit_shift;
            b->scale = scale;
            b->offset = offset;
            b->band_number = -1;
            add(b);
        }
        // Freed after the loop because each copy is made from it. With an empty split no band
        // holds the data set id, so it is closed here.
        ef_bandinfo(proto);
        if (split.empty())
            SDendaccess(sds);
    }

    // A reference that leads to no data set is skipped without notice, and the remaining ones are
    // still added.
    void add_reference(int32 ref, bool modis) {
        const int32 sds = select_reference(info_->sd_id, ref);
        if (sds != FAIL)
            add_split(sds, modis);
    }

    // The data set references among a Vgroup's members, in a list sized from the Vgroup.
    static std::vector<int32> data_set_refs(int32 vgroup) {
        std::vector<int32> refs;
        const int32 n = Vntagrefs(vgroup);
        if (n <= 0)
            return refs;
        // Two parallel lists: tags[k] tells the kind of member k and all[k] its reference number.
        std::vector<int32> tags(static_cast<size_t>(n)), all(static_cast<size_t>(n));
        const int32 got = Vgettagrefs(vgroup, tags.data(), all.data(), n);
        // Members of other kinds, such as nested Vgroups, are dropped. When Vgettagrefs fails, got
        // is negative, the loop does not run and the list comes back empty.
        for (int32 k = 0; k < got && k < n; ++k)
            if (tags[static_cast<size_t>(k)] == DFTAG_NDG ||
                tags[static_cast<size_t>(k)] == DFTAG_SD)
                refs.push_back(all[static_cast<size_t>(k)]);
        return refs;
    }

    // The count and the array must be stored before the two calculations, because both read the
    // bands through info_.
    void finish() {
        info_->band_count = static_cast<int32_t>(bands_.size());
        // Room for at least one pointer is requested, so an empty list does not ask for zero
        // bytes.
        info_->bands = static_cast<bandinfo **>(
            malloc_or_die(sizeof(bandinfo *) * (bands_.empty() ? 1 : bands_.size())));
        for (size_t k = 0; k < bands_.size(); ++k)
            info_->bands[k] = bands_[k];
        ksm_hdf_set_minmax_extents(info_);
        info_->common_cell_type = common_cell_type(info_, nullptr, info_->band_count);
        info_->common_cell_size = celltypesize(info_->common_cell_type);
        // With no bands there is no common type, and the size is set to 0 whatever celltypesize
        // gave for it.
        if (info_->common_cell_type == CellType_None)
            info_->common_cell_size = 0;
    }

  private:
    // Leaves *value alone unless a 64-bit float attribute was read, so the caller's default stands
    // in the other cases.
    static void read_double_attribute(int32 sds, const char *attribute, double *value) {
        const int32 index = SDfindattr(sds, attribute);
        if (index == FAIL)
            return;
        char name[H4_MAX_NC_NAME + 1] = "";
        int32 type = 0, count = 0;
        if (SDattrinfo(sds, index, name, &type, &count) == FAIL || type != DFNT_FLOAT64 ||
            count < 1)
            return;
        std::vector<double> values(static_cast<size_t>(count));
        // SDreadattr delivers the whole attribute, hence the buffer for all its values although
        // the first alone is used. An attribute of more than 1024 values is ignored.
        if (count <= 1024 && SDreadattr(sds, index, values.data()) != FAIL)
            *value = values[0];
    }

    // Borrowed from the caller; finish() writes the results into it.
    hdfinfo *info_;
    std::vector<bandinfo *> bands_;
};

// Goes through the data sets in file order. Those unfit for a band, such as one-dimensional ones,
// are closed by add_split and take no band number.
void generic_bands(hdfinfo *info, BandList &list) {
    int32 count = 0, attrs = 0;
    if (SDfileinfo(info->sd_id, &count, &attrs) == FAIL)
        return;
    for (int32 k = 0; k < count; ++k) {
        const int32 sds = SDselect(info->sd_id, k);
        if (sds != FAIL)
            list.add_split(sds, false);
    }
}

// The "Data Fields" member of a Vgroup (any case); -1 when there is none. The caller detaches.
int32 data_fields_of(int32 file, int32 vgroup) {
    for (int32 ref = Vgetnext(vgroup, -1); ref != FAIL && ref > 0; ref = Vgetnext(vgroup, ref)) {
        // A Vgroup can also hold data sets and other objects, whose references Vattach could not
        // open as a group.
        if (!Visvg(vgroup, ref))
            continue;
        const int32 member = Vattach(file, ref, "r");
        if (member == FAIL)
            continue;
        char name[VGNAMELENMAX + 1] = "";
        // The match is returned still attached, since the caller has to read its members; the
        // others are detached before the search moves on.
        if (Vgetname(member, name) != FAIL && strcasecmp(name, "Data Fields") == 0)
            return member;
        Vdetach(member);
    }
    return -1;
}

void modis_bands(hdfinfo *info, BandList &list) {
    // Passing -1 asks for the first Vgroup in the file; no other top-level group is searched.
    const int32 first = Vgetid(info->file_id, -1);
    int32 fields = -1;
    if (first != FAIL && first > 0) {
        const int32 grid = Vattach(info->file_id, first, "r");
        if (grid != FAIL) {
            fields = data_fields_of(info->file_id, grid);
            Vdetach(grid);
        }
    }
    // Without the expected group the data sets are taken by the general rules, which means no
    // scale, offset or product-specific splitting.
    if (fields == -1) {
        generic_bands(info, list);
        return;
    }
    for (int32 ref : BandList::data_set_refs(fields))
        list.add_reference(ref, true);
    Vdetach(fields);
}

// Looks for one Vgroup per table row, then for the "ImageData" data set in its "Data Fields"
// member. The row gives number and name, because the data sets in the different groups share one
// name.
void aster_l1a_bands(hdfinfo *info, BandList &list) {
    for (int row = 0; row < 18; ++row) {
        const int32 ref = Vfind(info->file_id, kAster[row].group);
        if (ref <= 0)
            continue;
        const int32 group = Vattach(info->file_id, ref, "r");
        if (group == FAIL)
            continue;
        const int32 fields = data_fields_of(info->file_id, group);
        // The outer group has served its purpose once its member is attached, so it is released
        // before the checks that may skip the row.
        Vdetach(group);
        if (fields == -1)
            continue;
        for (int32 member : BandList::data_set_refs(fields)) {
            const int32 sds = select_reference(info->sd_id, member);
            if (sds == FAIL)
                continue;
            char name[H4_MAX_NC_NAME + 1] = "";
            if (data_set_name(sds, name) && strcasecmp(name, "ImageData") == 0)
                list.add_named(sds, row, aster_display_name(row));
            else
                SDendaccess(sds);
        }
        Vdetach(fields);
    }
}

// Rows whose data set is missing are passed over but still count, so band numbers can have gaps.
void aster_table_bands(hdfinfo *info, BandList &list, bool level1b) {
    for (int row = 0; row < 18; ++row) {
        const int32 index =
            SDnametoindex(info->sd_id, level1b ? kAster[row].level1b : kAster[row].higher);
        if (index == FAIL)
            continue;
        const int32 sds = SDselect(info->sd_id, index);
        if (sds != FAIL)
            list.add_named(sds, row, aster_display_name(row));
    }
}

void one_named_band(hdfinfo *info, BandList &list, const char *data_set, int32_t number,
                    const char *display) {
    const int32 index = SDnametoindex(info->sd_id, data_set);
    if (index == FAIL)
        return;
    const int32 sds = SDselect(info->sd_id, index);
    if (sds == FAIL)
        return;
    // Without a display name the band is shown under the name of its data set.
    list.add_named(sds, number, display ? display : data_set);
}

// The position runs on over the three groups. With six data sets in the first, two in the second
// and one in the third, the last has position 9: band number 8 and the label " 0.52 - 0.9 (15m)".
void landsat_bands(hdfinfo *info, BandList &list) {
    int position = 0;
    for (const char *group : {"Scene_Data_Ref", "Scene_Data_Thm", "Scene_Data_Pan"}) {
        const int32 ref = Vfind(info->file_id, group);
        if (ref <= 0)
            continue;
        const int32 vg = Vattach(info->file_id, ref, "r");
        if (vg == FAIL)
            continue;
        std::vector<int32> refs = BandList::data_set_refs(vg);
        // At most 15 references of a group are considered.
        if (refs.size() > 15)
            refs.resize(15);
        Vdetach(vg);
        for (int32 member : refs) {
            const int32 sds = select_reference(info->sd_id, member);
            if (sds == FAIL)
                continue;
            char name[H4_MAX_NC_NAME + 1] = "";
            if (!data_set_name(sds, name)) {
                SDendaccess(sds);
                continue;
            }
            // Counted before add_named, so a data set that is then refused, for instance for its
            // cell type, still uses up a number and a label, and those after it keep theirs.
            ++position;
            std::string display = name;
            // The table has nine labels; later data sets are shown by name alone.
            if (position <= 9)
                display +=
                    std::string(kLandsatLabels[position - 1][0]) + kLandsatLabels[position - 1][1];
            list.add_named(sds, position - 1, display);
        }
    }
}

void raster_bands(hdfinfo *info, BandList &list) {
    const int32 ri = GRselect(info->gr_id, 0);
    if (ri == FAIL)
        return;
    char name[H4_MAX_GR_NAME + 1] = "";
    int32 components = 0, nt = 0, interlace = 0, dims[2] = {}, attrs = 0;
    // An image of no lines or cells (sizes that only a damaged file gives) has no bands.
    if (GRgetiminfo(ri, name, &components, &nt, &interlace, dims, &attrs) == FAIL || dims[0] < 1 ||
        dims[1] < 1) {
        GRendaccess(ri);
        return;
    }
    info->image_number_type = nt;
    info->interlace_mode = interlace;
    // The image stays open under this id, and the bands carry no data set id of their own.
    info->raster_id = ri;
    auto band = [&](const char *display, int32_t number) {
        bandinfo *b = nullptr;
        ea_bandinfo(&b);
        b->band_number = number;
        b->display_name = strsave(display);
        std::snprintf(b->source_name, sizeof b->source_name, "%s", name);
        b->dim_sizes[0] = dims[0];
        b->dim_sizes[1] = dims[1];
        // A raster image gives its width first, so x is dimension 0 and y dimension 1.
        b->x_dim = 0;
        b->y_dim = 1;
        b->cell_type = cell_type_of_number_type(nt, &b->cell_size);
        list.add(b);
    };
    if (components == 1) {
        info->single_component = 1;
        info->has_palette = GRgetnluts(ri) > 0 ? 1 : 0;
        band("Raster data - with palette", 0);
    } else {
        // The three bands have the same size and cell type and differ only in number and display
        // name.
        band("Red", 0);
        band("Green", 1);
        band("Blue", 2);
    }
}

} // namespace

} // namespace ksmhdf

using namespace ksmhdf;

extern "C" {

// Returns 0 in all cases. A code that matches no branch, or a file without the expected data sets,
// ends with a band count of 0.
int ksm_hdf_read_band_info(hdfinfo *info, void *) {
    std::lock_guard lock(hdf_lock());
    BandList list(info);
    const int32_t code = info->product_code;
    if (code == HDF_PRODUCT_RASTER)
        raster_bands(info, list);
    else if (code == HDF_PRODUCT_GENERIC)
        generic_bands(info, list);
    else if (code >= 1020 && code <= 1169)
        modis_bands(info, list);
    else if (code == HDF_PRODUCT_ASTER_L1A)
        aster_l1a_bands(info, list);
    else if (code == 1502 || code == 1529 || code == 1530)
        aster_table_bands(info, list, true);
    else if ((code >= 1506 && code <= 1509) || (code >= 1513 && code <= 1528))
        aster_table_bands(info, list, false);
    else if (code == HDF_PRODUCT_ASTER_KINETIC)
        one_named_band(info, list, "KineticTemperature", 0, aster_display_name(0).c_str());
    else if (code == HDF_PRODUCT_ASTER_DEM)
        one_named_band(info, list, "Band1", 0, nullptr);
    else if (code == HDF_PRODUCT_VEGETATION) {
        // Two spellings of the data set name are tried, the one with a space first; if neither can
        // be opened, no band is added.
        int32 index = SDnametoindex(info->sd_id, "PIXEL DATA");
        int32 sds = index == FAIL ? FAIL : SDselect(info->sd_id, index);
        if (sds == FAIL) {
            index = SDnametoindex(info->sd_id, "PIXEL_DATA");
            sds = index == FAIL ? FAIL : SDselect(info->sd_id, index);
        }
        if (sds != FAIL)
            list.add_named(sds, 0, "Band 1");
    } else if (code == HDF_PRODUCT_L7_L1R || code == HDF_PRODUCT_L7_L1G)
        landsat_bands(info, list);
    // Runs for unmatched codes too, so that the counts, extents and common type are set in any
    // case.
    list.finish();
    return 0;
}

// The start values are the opposite ends of the range, so the first band replaces them; with no
// bands they remain. Widths of 4980 and 2490 give a largest of 4980 and a smallest of 2490. Width
// and height are tracked separately and may come from different bands.
hdfinfo *ksm_hdf_set_minmax_extents(hdfinfo *info) {
    info->largest_width = info->largest_height = INT32_MIN;
    info->smallest_width = info->smallest_height = INT32_MAX;
    for (int32_t k = 0; k < info->band_count; ++k) {
        const bandinfo *b = info->bands[k];
        // The mask keeps the dimension indexes within 0 to 7.
        const int32_t w = b->dim_sizes[b->x_dim & 7], h = b->dim_sizes[b->y_dim & 7];
        info->largest_width = std::max(info->largest_width, w);
        info->largest_height = std::max(info->largest_height, h);
        info->smallest_width = std::min(info->smallest_width, w);
        info->smallest_height = std::min(info->smallest_height, h);
    }
    return info;
}

} // extern "C"
