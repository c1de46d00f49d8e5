// Binding of the header editor's pages to the header being edited, and the page dialogs'
// commands: OK commits a page's part of the edit copy into the committed copy, Cancel brings it
// back from there, and the page buttons open the sub-pages.
#include "dshdr_edit_internal.h"
#include "ksmguig/classedit.h"
#include "ksmguig/dshdr_edit.h"
#include "ksmguig/resources.h"

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace dse {
namespace {

using Fields = std::map<std::string, Binding>;

// The bindings hold addresses inside the space and not copies of its values, so an edit made
// through them lands in the header at once. For strings the address is that of the pointer, which
// lets a row free the old text and put a new one in its place.
void space_fields(Fields &f, CoordSpace *s) {
    f["Datum"] = {Field::String, &s->datum};
    f["Projection"] = {Field::String, &s->projection};
    f["CoordinateType"] = {Field::Enum, &s->coordinate_type};
    f["Units"] = {Field::String, &s->units};
    f["Rotation"] = {Field::Angle, &s->rotation};
}

// The fields of the header that a page binds, by the keyword that first names them.
Fields page_fields(Page page, DatasetHeader *h) {
    Fields f;
    RasterInfo &ri = h->rasterinfo;
    switch (page) {
    case Header:
        f["Version"] = {Field::String, &h->Version};
        f["Name"] = {Field::String, &h->Name};
        f["Description"] = {Field::String, &h->Description};
        f["SourceDataset"] = {Field::String, &h->SourceDataset};
        f["LastUpdated"] = {Field::Date, &h->LastUpdated};
        f["DataFile"] = {Field::String, &h->DataFile};
        f["SensorName"] = {Field::String, &h->SensorName};
        f["SenseDate"] = {Field::Date, &h->SenseDate};
        f["HeaderOffset"] = {Field::Int64, &h->HeaderOffset};
        f["DataSetType"] = {Field::Enum, &h->DataSetType};
        f["DataType"] = {Field::Enum, &h->DataType};
        f["ByteOrder"] = {Field::Enum, &h->ByteOrder};
        f["Comments"] = {Field::String, &h->Comments};
        break;
    case Raster:
        f["CellType"] = {Field::Enum, &ri.CellType};
        // Bound to the raster information as a whole, because this one row covers both the null
        // value and its flag.
        f["NullCellValue"] = {Field::NullCell, &ri};
        f["NrOfLines"] = {Field::Int32, &ri.NrOfLines};
        f["NrOfCellsPerLine"] = {Field::Int32, &ri.NrOfCellsPerLine};
        f["RegistrationCellX"] = {Field::Double, &ri.RegistrationCellX};
        f["RegistrationCellY"] = {Field::Double, &ri.RegistrationCellY};
        f["NrOfBands"] = {Field::Int32, &ri.NrOfBands};
        break;
    case Vector:
        f["Type"] = {Field::Enum, &h->vectorinfo.Type};
        f["FileFormat"] = {Field::Enum, &h->vectorinfo.FileFormat};
        break;
    case CellSize: {
        CellInfo &c = ri.cellinfo;
        f["Xdimension"] = {Field::Double, &c.Xdimension};
        f["Ydimension"] = {Field::Double, &c.Ydimension};
        f["Zdimension"] = {Field::Double, &c.Zdimension};
        f["Xoverlap"] = {Field::Double, &c.Xoverlap};
        f["Yoverlap"] = {Field::Double, &c.Yoverlap};
        f["Zoverlap"] = {Field::Double, &c.Zoverlap};
        break;
    }
    case Coord:
        space_fields(f, &h->coordspace);
        break;
    case FFT: {
        FFTInfo &x = h->fftinfo;
        f["FrequencyLevel"] = {Field::Int32, &x.FrequencyLevel};
        f["ForwardTransform"] = {Field::Enum, &x.ForwardTransform};
        f["SpectrumAmount"] = {Field::Enum, &x.SpectrumAmount};
        f["SpatialDataset"] = {Field::String, &x.SpatialDataset};
        f["PadCellX"] = {Field::Int32, &x.PadCellX};
        f["PadCellY"] = {Field::Int32, &x.PadCellY};
        break;
    }
    case FFTCspace:
        space_fields(f, &h->fftinfo.coordspace);
        break;
    case Radar: {
        RadarInfo &r = h->radarinfo;
        f["ImageType"] = {Field::Enum, &r.ImageType};
        f["SensorPlatformType"] = {Field::Enum, &r.SensorPlatformType};
        f["RangeDirection"] = {Field::Angle, &r.RangeDirection};
        f["RangeCellSize"] = {Field::Double, &r.RangeCellSize};
        f["AzimuthCellSize"] = {Field::Double, &r.AzimuthCellSize};
        f["NumberOfLooks"] = {Field::Int32, &r.NumberOfLooks};
        f["LookAngle"] = {Field::Angle, &r.LookAngle};
        f["AltitudeAboveTerrain"] = {Field::Double, &r.AltitudeAboveTerrain};
        f["NearRangeDistance"] = {Field::Double, &r.NearRangeDistance};
        f["FarRangeDistance"] = {Field::Double, &r.FarRangeDistance};
        break;
    }
    case WarpCspace:
        // Without a warp control there is no space to point into, so the page's members stay
        // unbound.
        if (ri.warp_control)
            space_fields(f, &ri.warp_control->CoordinateSpace);
        break;
    default:
        break;
    }
    return f;
}

// Does nothing when the dialog is null or the button is not found, so setup_offsets can call it
// without testing either.
void set_enabled(vdialog *d, g_resource_name_index name, bool on) {
    if (vdialogItem *b =
            d ? g_item_recurse_plus(d, g_resource_names[name], __FILE__, __LINE__) : nullptr) {
        if (on)
            vdialogItemEnable(b);
        else
            vdialogItemDisable(b);
    }
}

// Copies a page's part of the header from one copy into the other.
void copy_part(Page page, DatasetHeader *to, const DatasetHeader *from) {
    switch (page) {
    case Raster:
        // The copy functions fill a destination as if it were empty: free what it holds first.
        ef_rasterinfo_contents(&to->rasterinfo);
        cp_rasterinfo_noalloc(&to->rasterinfo, &from->rasterinfo);
        break;
    case Vector:
        cp_vectorinfo_noalloc(&to->vectorinfo, &from->vectorinfo);
        break;
    case FFT:
        ef_rasterinfo_contents(&to->fftinfo.rasterinfo);
        cp_fftinfo_noalloc(&to->fftinfo, &from->fftinfo);
        break;
    case Radar:
        cp_radarinfo_noalloc(&to->radarinfo, &from->radarinfo);
        break;
    case Comment:
        safe_free(to->Comments);
        // A null comment stays null in the target and does not turn into an empty string.
        to->Comments = from->Comments ? strsave(from->Comments) : nullptr;
        break;
    case Coord:
        cp_coordspace_noalloc(&to->coordspace, &from->coordspace);
        break;
    case FFTCspace:
        cp_coordspace_noalloc(&to->fftinfo.coordspace, &from->fftinfo.coordspace);
        break;
    case WarpCspace:
        // Only the space inside the warp control is copied, so both headers must have one; adding
        // or dropping the whole control is left to the Warp page.
        if (to->rasterinfo.warp_control && from->rasterinfo.warp_control)
            cp_coordspace_noalloc(&to->rasterinfo.warp_control->CoordinateSpace,
                                  &from->rasterinfo.warp_control->CoordinateSpace);
        break;
    case CellSize:
        cp_cellinfo_noalloc(&to->rasterinfo.cellinfo, &from->rasterinfo.cellinfo);
        break;
    case Extents:
        cp_extents_noalloc(&to->vectorinfo.extents, &from->vectorinfo.extents);
        break;
    case Reg:
        // These are plain values that own no memory, so assignment is enough and nothing has to be
        // freed first.
        to->rasterinfo.RegistrationCoord = from->rasterinfo.RegistrationCoord;
        to->rasterinfo.RegistrationCellX = from->rasterinfo.RegistrationCellX;
        to->rasterinfo.RegistrationCellY = from->rasterinfo.RegistrationCellY;
        break;
    case Band: {
        RasterInfo &t = to->rasterinfo;
        const RasterInfo &f = from->rasterinfo;
        // The old band entries are released using the target's own count, so this has to come
        // before NrOfBands is overwritten. Going from 3 bands to 5 frees three entries and then
        // allocates and copies five.
        if (t.bandids)
            for (int k = 0; k < t.NrOfBands; ++k)
                ef_bandid_contents(&t.bandids[k]);
        safe_free(t.bandids);
        t.bandids = nullptr;
        // The count is copied even when the source has no band table; the target then holds that
        // count with a null table, just like the source.
        t.NrOfBands = f.NrOfBands;
        if (f.bandids && f.NrOfBands > 0) {
            t.bandids = static_cast<BandId *>(
                malloc_array_or_die(static_cast<size_t>(f.NrOfBands), sizeof(BandId)));
            // The new array is zeroed so that cp_bandid_noalloc fills blank entries and not
            // leftover memory.
            std::memset(static_cast<void *>(t.bandids), 0, sizeof(BandId) * size_t(f.NrOfBands));
            for (int k = 0; k < f.NrOfBands; ++k)
                cp_bandid_noalloc(&t.bandids[k], &f.bandids[k]);
        }
        break;
    }
    case Warp: {
        WarpControl *copy = nullptr;
        // The copy is complete before the target's control is released, and a source without one
        // leaves `copy` null, which removes the control from the target.
        if (from->rasterinfo.warp_control)
            cp_warp_control(&copy, from->rasterinfo.warp_control);
        ef_warp_control(to->rasterinfo.warp_control);
        to->rasterinfo.warp_control = copy;
        break;
    }
    default:
        break;
    }
}

// The class editor's hand-back: the names and colours edited go into the edit copy, when it is
// still the header the class editor was opened for.
void classes_edited(void *data, const DatasetHeader *, const DatasetHeader *edited) {
    // The generation number stands in for the header itself. If the class editor was opened at
    // generation 4 and another header has been taken up since, the editor is at 5 and the late
    // result is dropped.
    if (!editing() || reinterpret_cast<uintptr_t>(data) != editor().generation)
        return;
    if (g_classedit_apply(editor().edit, edited) > 0)
        mark_changed();
}

// Builds a page's rows again from the restored values.
void rebuild(Page page) {
    switch (page) {
    case Comment:
        if (auto *t = dynamic_cast<vtextitem *>(
                g_item_recurse_plus(editor().pages[Comment].dialog,
                                    g_resource_names[KN_comment_text], __FILE__, __LINE__))) {
            // On Cancel, copy_part has already brought this text back into the edit copy, so
            // reading the committed one shows the same value.
            const char *c = editor().committed->Comments;
            vtextitemSetText(t, c ? c : "");
        }
        break;
    case Extents:
        build_extents();
        break;
    case Reg:
        build_reg();
        break;
    case Band:
        fit_band_menu(editor().edit->rasterinfo.NrOfBands);
        build_band_rows();
        break;
    case Warp:
        build_warp();
        break;
    default:
        build_rows(editor().pages[page]);
        break;
    }
}

} // namespace

// Serves all page dialogs: the page is found from the sender, which may be a button or the dialog
// itself, and the selector is then read together with the page's kind. It returns 1 for a command
// it takes and 0 for a sender that is no page or a selector the page does not have.
int page_command(vcommand *command, vobject *sender) {
    auto *item = dynamic_cast<vdialogItem *>(sender);
    vdialog *d = item ? vdialogItemGetDialog(item) : dynamic_cast<vdialog *>(sender);
    PageRecord *page = page_of(d);
    if (!page)
        return 0;
    const int selector = vcommandGetSelector(command);
    // A page acts only while a header is being edited.
    auto act = [&](auto &&fn) {
        // The result is 1 even when no header is being edited: the command counts as handled and
        // simply has no effect.
        if (editing())
            fn();
        return 1;
    };
    switch (selector) {
    case 0:
        // The rows need no rebuilding on OK, since they write into the edit copy as they are
        // changed and so already show what is committed here.
        return act([&] {
            copy_part(page->kind, editor().committed, editor().edit);
            close_page(page->kind);
        });
    case 2:
        return act([&] {
            // The order matters: rebuild reads the restored values, so the edit copy must be
            // brought back before it runs.
            copy_part(page->kind, editor().edit, editor().committed);
            close_page(page->kind);
            rebuild(page->kind);
        });
    case 6:
        return page->kind == FFT ? act([] { open_page(FFTCspace); }) : 0;
    case 9: // the raster page's classes; the FFT page's button does nothing
        if (page->kind == Raster)
            return act([] {
                // The class editor is given the committed copy, while classes_edited puts its
                // result into the edit copy. The generation passed along is the one that callback
                // compares.
                g_ksm_classedit_cont(editor().committed, &classes_edited,
                                     reinterpret_cast<void *>(uintptr_t(editor().generation)));
            });
        return page->kind == FFT ? 1 : 0;
    case 10:
        return page->kind == Raster ? act([] { open_page(Band); }) : 0;
    case 11:
        return page->kind == Raster ? act([] { open_page(CellSize); }) : 0;
    case 12:
        return page->kind == Raster ? act([] { open_page(Warp); }) : 0;
    case 13:
        return page->kind == Vector ? act([] { open_page(Extents); }) : 0;
    case 16:
        return page->kind == Raster ? act([] { open_page(Reg); }) : 0;
    case 17:
        return page->kind == Warp ? act([] { open_page(WarpCspace); }) : 0;
    default:
        return 0;
    }
}

// Gives each page its buttons' selectors. The numbers must agree with the switch in page_command:
// on the raster page the warp button sends 12, which opens Warp, and the button there sends 17,
// which opens WarpCspace. A null name ends each table.
void command_spaces() {
    auto n = [](g_resource_name_index k) { return &g_resource_kit_names[k]; };
    static const g_command_entry raster[] = {{n(KN_ok), 0, 0},          {n(KN_cancel), 2, 0},
                                             {n(KN_region_info), 9, 0}, {n(KN_band_id), 10, 0},
                                             {n(KN_cell_size), 11, 0},  {n(KN_warp_control), 12, 0},
                                             {n(KN_reg_point), 16, 0},  {nullptr, 0, 0}};
    static const g_command_entry vector[] = {
        {n(KN_ok), 0, 0}, {n(KN_cancel), 2, 0}, {n(KN_extents), 13, 0}, {nullptr, 0, 0}};
    static const g_command_entry fft[] = {{n(KN_ok), 0, 0},
                                          {n(KN_cancel), 2, 0},
                                          {n(KN_coord_space), 6, 0},
                                          {n(KN_region_info), 9, 0},
                                          {nullptr, 0, 0}};
    static const g_command_entry warp[] = {
        {n(KN_ok), 0, 0}, {n(KN_cancel), 2, 0}, {n(KN_warp_cspace_info), 17, 0}, {nullptr, 0, 0}};
    static const g_command_entry plain[] = {
        {n(KN_ok), 0, 0}, {n(KN_cancel), 2, 0}, {nullptr, 0, 0}};
    // The loop starts at Raster, so the Header page gets no command table here; pages without a
    // table of their own share the one with just OK and Cancel.
    for (int k = Raster; k < PageCount; ++k) {
        const g_command_entry *table = k == Raster   ? raster
                                       : k == Vector ? vector
                                       : k == FFT    ? fft
                                       : k == Warp   ? warp
                                                     : plain;
        g_create_dialog_command_space(editor().pages[k].dialog, table, &page_command);
    }
}

} // namespace dse

// Binds every page to `header` and then brings buttons and open pages into line with what it
// contains. The bindings are addresses inside that header, so this has to run again whenever
// another header is to be edited, and before rows are built from the map. A null header changes
// nothing.
void setup_offsets(DatasetHeader *header) {
    if (!header)
        return;
    for (dse::PageRecord &page : dse::editor().pages) {
        page.bound = header;
        // Resizing through assign also wipes the addresses that pointed into the header bound
        // before; a member that finds no field below keeps an empty binding.
        page.map.assign(static_cast<size_t>(page.member_count), dse::Binding{});
        const auto fields = dse::page_fields(page.kind, header);
        // Members that share a code with the keyword that names a field share its field.
        std::map<int, dse::Binding> by_code;
        // Two passes are needed because a synonym may stand in the table before the keyword that
        // names the field. If an alias and "Datum" both have code 7, the first pass stores the
        // datum field under 7 when it reaches "Datum", and the second gives it to both members.
        // When two keywords with one code name fields, the first in the table wins.
        for (int k = 0; k < page.member_count; ++k) {
            auto it = fields.find(page.members[k].keyword);
            if (it != fields.end() && !by_code.count(page.members[k].code))
                by_code[page.members[k].code] = it->second;
        }
        for (int k = 0; k < page.member_count; ++k) {
            auto it = by_code.find(page.members[k].code);
            if (it != by_code.end())
                page.map[static_cast<size_t>(k)] = it->second;
        }
    }
    auto &pages = dse::editor().pages;
    vdialog *h = pages[dse::Header].dialog;
    // Any data type other than vector is treated as raster. The button for the other kind is
    // disabled and its page closed, and the warp button is enabled only when the header has a warp
    // control.
    if (header->DataType == DataType_Vector) {
        dse::close_page(dse::Raster);
        dse::set_enabled(h, KN_raster_info, false);
        dse::set_enabled(h, KN_vector_info, true);
    } else {
        dse::set_enabled(h, KN_vector_info, false);
        dse::close_page(dse::Vector);
        dse::set_enabled(h, KN_raster_info, true);
        dse::set_enabled(pages[dse::Raster].dialog, KN_warp_control,
                         header->rasterinfo.warp_control != nullptr);
    }
    // A frequency level of 0 means that the header has no FFT part; the radar part has a flag of
    // its own for this.
    dse::set_enabled(h, KN_fft_info, header->fftinfo.FrequencyLevel != 0);
    dse::set_enabled(h, KN_radar_info, header->radarinfo.present != 0);
    // A page whose button is disabled is closed as well, so that no page still shows the rows
    // of a header edited before.
    if (header->fftinfo.FrequencyLevel == 0) {
        dse::close_page(dse::FFT);
        dse::close_page(dse::FFTCspace);
    }
    if (header->radarinfo.present == 0)
        dse::close_page(dse::Radar);
    // The warp pages need a raster with a warp control, so they close for a vector header even if
    // its raster part still holds one.
    if (header->DataType == DataType_Vector || !header->rasterinfo.warp_control) {
        dse::close_page(dse::Warp);
        dse::close_page(dse::WarpCspace);
    }
}
