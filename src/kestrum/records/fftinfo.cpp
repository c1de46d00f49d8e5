// Description of a dataset that holds a Fourier transform (block FFTInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/header_records.h"

using namespace kestrum::records;

namespace {

// Codes link the three parts of this record: the table pairs a code with its keyword and value
// type, read_fftinfo_member picks the field to fill by it, and write_fftinfo_members passes it to
// ep_line together with the table. A changed or added code has to agree in all three places.
enum {
    FFTINFO_LEVEL = 1,
    FFTINFO_FORWARD = 2,
    FFTINFO_SPECTRUM = 3,
    FFTINFO_SPATIAL = 4,
    FFTINFO_PADX = 5,
    FFTINFO_PADY = 6,
    FFTINFO_COORDSPACE = 7,
    FFTINFO_RASTERINFO = 8,
};

const KssEnum forward_transforms[] = {{0, "Unknown"}, {1, "FFT"}, {0, nullptr}};
const KssEnum spectrum_amounts[] = {{0, "Full"}, {1, "Half"}, {0, nullptr}};

const KssMember fftinfo_table[] = {
    {FFTINFO_LEVEL, "FrequencyLevel", VTYPE_INT, nullptr},
    {FFTINFO_FORWARD, "ForwardTransform", VTYPE_ENUM, forward_transforms},
    {FFTINFO_SPECTRUM, "SpectrumAmount", VTYPE_ENUM, spectrum_amounts},
    {FFTINFO_SPATIAL, "SpatialDataset", VTYPE_FILENAME, nullptr},
    {FFTINFO_PADX, "PadCellX", VTYPE_INT, nullptr},
    {FFTINFO_PADY, "PadCellY", VTYPE_INT, nullptr},
    {FFTINFO_COORDSPACE, "CoordinateSpace", VTYPE_BLOCK, nullptr},
    {FFTINFO_RASTERINFO, "RasterInfo", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Bundles what the member callback needs, as eg_general passes it a single record pointer.
// handed_cellinfo turns true once this read has filled the caller's cell info, so a value the
// caller had there beforehand is not freed by mistake.
struct FftRead {
    FFTInfo *fft;
    CellInfo **cellinfo;
    bool handed_cellinfo;
};

void read_fftinfo_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<FftRead *>(record);
    FFTInfo *f = r->fft;
    switch (v->code) {
    case FFTINFO_LEVEL:
        f->FrequencyLevel = v->v.i;
        break;
    case FFTINFO_FORWARD:
        f->ForwardTransform = v->v.i;
        break;
    case FFTINFO_SPECTRUM:
        f->SpectrumAmount = v->v.i;
        break;
    case FFTINFO_SPATIAL:
        // The parsed string itself goes to the record, without a copy, and is freed later by
        // ef_fftinfo_contents.
        take_string(&f->SpatialDataset, v->v.s);
        break;
    case FFTINFO_PADX:
        f->PadCellX = v->v.i;
        break;
    case FFTINFO_PADY:
        f->PadCellY = v->v.i;
        break;
    case FFTINFO_COORDSPACE:
        // A second CoordinateSpace block replaces what this read handed out for the first.
        if (r->handed_cellinfo && r->cellinfo != nullptr) {
            ef_cellinfo(*r->cellinfo);
            *r->cellinfo = nullptr;
        }
        eg_coordspace_noalloc_special(&f->coordspace, nullptr, r->cellinfo);
        r->handed_cellinfo = true;
        break;
    case FFTINFO_RASTERINFO:
        // The raster info is read against the coordinate space as filled so far, which is why the
        // writer puts the CoordinateSpace block first.
        eg_rasterinfo_spec_noalloc(&f->rasterinfo, nullptr, &f->coordspace);
        break;
    default:
        break;
    }
}

void write_fftinfo_members(const void *record) {
    auto *f = static_cast<FFTInfo *>(const_cast<void *>(record));
    // Level 1 is what the reader presets, so it need not be written: level 3 gives a line, level 1
    // gives none and still comes back as 1.
    if (f->FrequencyLevel > 1)
        ep_line(&f->FrequencyLevel, FFTINFO_LEVEL, fftinfo_table);
    ep_line(&f->ForwardTransform, FFTINFO_FORWARD, fftinfo_table);
    ep_line(&f->SpectrumAmount, FFTINFO_SPECTRUM, fftinfo_table);
    ep_line(&f->SpatialDataset, FFTINFO_SPATIAL, fftinfo_table);
    ep_line(&f->PadCellX, FFTINFO_PADX, fftinfo_table);
    ep_line(&f->PadCellY, FFTINFO_PADY, fftinfo_table);
    ep_coordspace(&f->coordspace, nullptr);
    ep_rasterinfo_spec(&f->rasterinfo, nullptr, &f->coordspace);
}

// Serves ep_fftinfo_vds as a member writer that adds no members, so the FFTInfo block stays empty.
void write_nothing(const void *) {}

} // namespace

extern "C" {

int ea_fftinfo(FFTInfo **fft) {
    *fft = alloc_record<FFTInfo>();
    return 0;
}

int ee_fftinfo(KssMember **table) {
    return copy_member_table(table, fftinfo_table);
}

// Frees what the record owns but not the record itself, so it also suits records embedded in
// others. Null is accepted.
int ef_fftinfo_contents(FFTInfo *fft) {
    if (fft != nullptr) {
        clear_string(&fft->SpatialDataset);
        ef_coordspace_contents(&fft->coordspace);
        ef_rasterinfo_contents(&fft->rasterinfo);
    }
    return 0;
}

int ef_fftinfo(FFTInfo *fft) {
    ef_fftinfo_contents(fft);
    safe_free(fft);
    return 0;
}

// Level 1 is set before the parse, so a block without FrequencyLevel keeps it and one with the
// member overrides it. The cell info and region defaults come after the parse, whatever its
// result, and the parse result is what the caller gets.
int eg_fftinfo_spec_noalloc(FFTInfo *fft, const char *path, CellInfo **cellinfo) {
    HeaderLock lock;
    fft->FrequencyLevel = 1;
    FftRead r{fft, cellinfo, false};
    int result = eg_general(&r, path, "FFTInfo", fftinfo_table, read_fftinfo_member);
    setup_cellinfo_defaults(&fft->rasterinfo.cellinfo);
    setup_all_region(&fft->rasterinfo);
    return result;
}

// The record is allocated before reading, so after a failed read the caller still holds one to
// release with ef_fftinfo.
int eg_fftinfo_spec(FFTInfo **fft, const char *path, CellInfo **cellinfo) {
    ea_fftinfo(fft);
    return eg_fftinfo_spec_noalloc(*fft, path, cellinfo);
}

int ep_fftinfo_spec(FFTInfo *fft, const char *path) {
    return ep_general(fft, path, "FFTInfo", write_fftinfo_members);
}

int ep_fftinfo_vds(FFTInfo *fft, const char *path) {
    // Stands in for a null record so that ep_general gets a valid pointer; write_nothing never
    // looks at it.
    static const FFTInfo empty{};
    return ep_general(fft ? fft : &empty, path, "FFTInfo", write_nothing);
}

// Duplicates the dataset name so that both records can be freed independently. The destination
// must already be initialised, because its old string pointer is handed to take_string.
int cp_fftinfo_noalloc(FFTInfo *destination, const FFTInfo *source) {
    destination->FrequencyLevel = source->FrequencyLevel;
    destination->ForwardTransform = source->ForwardTransform;
    destination->SpectrumAmount = source->SpectrumAmount;
    take_string(&destination->SpatialDataset,
                source->SpatialDataset ? strsave(source->SpatialDataset) : nullptr);
    destination->PadCellX = source->PadCellX;
    destination->PadCellY = source->PadCellY;
    cp_coordspace_noalloc(&destination->coordspace, &source->coordspace);
    cp_rasterinfo_noalloc(&destination->rasterinfo, &source->rasterinfo);
    return 0;
}

} // extern "C"
