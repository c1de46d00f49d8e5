// Feeds arbitrary output of the dynamic-link manager to the engine: an algorithm of a 6 x 4
// dataset and one link layer is read line by line while a stand-in manager answers with the
// input's bytes as its mask and colour stream. Every read either gives its line or ends with an
// error; nothing is read past the stream, and the manager is reaped at the close.
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

void write(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The scratch installation: the dataset, the algorithm and KSMBIN with the stand-in manager.
const std::string &prepare() {
    static const std::string dir = [] {
        const std::string d = fuzz_files::scratch_directory("linkmgr_fuzz_");
        mkdir((d + "/private").c_str(), 0755);
        const std::string manager = d + "/private/ksm_linkmgr";
        write(manager, "#!/bin/sh\ncat >/dev/null\nexec cat \"$KSM_FUZZ_LINKMGR_STREAM\"\n");
        chmod(manager.c_str(), 0755);
        std::string data;
        for (int i = 0; i < 24; ++i)
            data += static_cast<char>(i % 4 == 0 ? 0 : i);
        write(d + "/bytes", data);
        write(d + "/bytes.kss",
              "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
              "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
              "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
              "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
              "\t\tNullCellValue\t= 0\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 1\n"
              "\t\t\tYdimension\t= 1\n\t\tCellInfo End\n\t\tNrOfLines\t= 4\n"
              "\t\tNrOfCellsPerLine\t= 6\n\t\tNrOfBands\t= 1\n\tRasterInfo End\n"
              "DatasetHeader End\n");
        write(d + "/links.alg",
              "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"links\"\n"
              "\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
              "\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n"
              "\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n"
              "\tBottomRightCorner Begin\n\t\tMetersX\t= 6\n\t\tMetersY\t= 4\n"
              "\tBottomRightCorner End\n\tSurface Begin\n\t\tName\t= \"colours\"\n"
              "\t\tColorMode\t= RGB\n\t\tStream Begin\n\t\t\tType\t= Red\n"
              "\t\t\tDataset\t= \"" +
                  d +
                  "/bytes.kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
                  "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
                  "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
                  "\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n"
                  "\t\tStream End\n\tSurface End\nAlgorithm End\n");
        setenv("KSMBIN", d.c_str(), 1);
        setenv("KSM_FUZZ_LINKMGR_STREAM", (d + "/stream").c_str(), 1);
        setenv("KSM_MACHINE_TYPE", "linux", 1);
        if (PE_initialise("link_manager_stream_fuzz") != 0)
            abort();
        return d;
    }();
    return dir;
}

Stream *link_layer() {
    auto *link = static_cast<Stream *>(malloc_or_die(sizeof(Stream)));
    link->Type = Stream_DynamicLink;
    link->Description = strsave("grid");
    link->FilterProgramName = strsave("ksmps_grid");
    link->Dataset = strsave("grid 5");
    link->LinkType = LinkType_TrueColour;
    link->colour_count = 1;
    link->colours = static_cast<uint16_t *>(malloc_or_die(3 * sizeof(uint16_t)));
    link->colours[0] = 0xaa00;
    link->colours[1] = 0xbb00;
    link->colours[2] = 0xcc00;
    return link;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const std::string &dir = prepare();
    // The first byte chooses how the link layer is merged; the rest is the stream.
    const int mode = data[0] & 1 ? ProcessVectors_MergeWithRaster : ProcessVectors_AfterRasterOkay;
    write(dir + "/stream", std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    Algorithm *a = nullptr;
    if (eg_algorithm_with_transients(&a, (dir + "/links.alg").c_str()) != 0 || a == nullptr)
        abort();
    a->OutputWidth = a->CanvasWidth = 6;
    a->OutputHeight = a->CanvasHeight = 4;
    a->DotsPerInchAcross = a->DotsPerInchDown = 72;
    a->CanvasTopLeft = a->TopLeftCorner;
    a->CanvasBottomRight = a->BottomRightCorner;
    a->Colour24Flag = 1;
    a->ProcessVectors = mode;
    Stream *link = link_layer();
    Stream *last = a->surfaces->streams;
    last->next = link;
    link->previous = last;
    char *error = nullptr;
    VDataset *vds = vds_open_alg_towin(a, &error, 16, 8, 0, nullptr, nullptr);
    safe_free(error);
    if (vds != nullptr) {
        uint32_t line[6];
        void *buffers[] = {line};
        int lines = 0, rc = 0;
        while ((rc = vds_read(vds, buffers, nullptr, 0)) == 0)
            if (++lines > 4)
                __builtin_trap();
        vds_close(&vds);
    }
    ef_algorithm(a);
    return 0;
}
