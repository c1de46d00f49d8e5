// The dataset header of a classification output: one band of classes over the ground of its
// input, at the output's size.

#include "kestrum/engine/samples_and_bands.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <string>

extern "C" int setup_classification_output_dsh(DatasetHeader **header, const DatasetHeader *input,
                                               const char *output_name, const char *kind,
                                               int32_t lines, int32_t cells_per_line) {
    ea_dshdr(header);
    DatasetHeader *h = *header;
    const char *name = output_name ? output_name : "";
    h->Name = strsave(name);
    h->DataFile = KSM_strip_ext(name);
    char *absolute = nullptr;
    const char *in_name = input && input->Name ? input->Name : "";
    h->SourceDataset = KSM_build_abs_fspec(&absolute, nullptr, in_name) == 0 && absolute
                           ? absolute
                           : strsave(in_name);
    if (h->SourceDataset != absolute)
        safe_free(absolute);
    h->Description =
        strsave((std::string(kind ? kind : "") + " Classification of " + h->SourceDataset).c_str());
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_KSStorage;
    h->ByteOrder = byteorder();
    RasterInfo &r = h->rasterinfo;
    r.CellType = CellType_Unsigned8BitInteger;
    r.CellSize = 1;
    r.NrOfLines = lines;
    r.NrOfCellsPerLine = cells_per_line;
    r.NrOfBands = 1;
    r.bandids = static_cast<BandId *>(malloc_or_die(sizeof(BandId)));
    r.bandids[0].Value = strsave("Classified");
    if (input != nullptr) {
        h->SensorName = input->SensorName ? strsave(input->SensorName) : nullptr;
        h->SenseDate = input->SenseDate;
        cp_coordspace_noalloc(&h->coordspace, &input->coordspace);
        const RasterInfo &in = input->rasterinfo;
        r.cellinfo = in.cellinfo;
        if (cells_per_line > 0)
            r.cellinfo.Xdimension = in.cellinfo.Xdimension * in.NrOfCellsPerLine / cells_per_line;
        if (lines > 0)
            r.cellinfo.Ydimension = in.cellinfo.Ydimension * in.NrOfLines / lines;
        r.RegistrationCoord = in.RegistrationCoord;
        r.RegistrationCellX =
            r.cellinfo.Xdimension != 0
                ? in.RegistrationCellX * in.cellinfo.Xdimension / r.cellinfo.Xdimension
                : in.RegistrationCellX;
        r.RegistrationCellY =
            r.cellinfo.Ydimension != 0
                ? in.RegistrationCellY * in.cellinfo.Ydimension / r.cellinfo.Ydimension
                : in.RegistrationCellY;
    }
    return setup_all_region(&r);
}
