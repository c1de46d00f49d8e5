#pragma once
// An algorithm of a 6 x 4 dataset of bytes and one dynamic-link layer, for the link manager's
// tests and fuzz target (header-only: the fuzz target has no test framework).

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"

#include <fstream>
#include <string>

namespace kestrum_test {

// The dataset "bytes" in `dir`: 0 is its null value (cells where line + cell is a multiple of 4),
// else 10 x line + cell. Its header's path.
inline std::string write_link_dataset(const std::string &dir) {
    std::string data;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            data += static_cast<char>((x + y) % 4 == 0 ? 0 : 10 * y + x);
    const std::string path = dir + "/bytes";
    std::ofstream(path, std::ios::binary) << data;
    std::ofstream(path + ".kss", std::ios::binary)
        << "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
           "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
           "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
           "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
           "\t\tNullCellValue\t= 0\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 1\n"
           "\t\t\tYdimension\t= 1\n\t\tCellInfo End\n\t\tNrOfLines\t= 4\n"
           "\t\tNrOfCellsPerLine\t= 6\n\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n";
    return path + ".kss";
}

// An RGB surface of a red layer over the dataset and a true-colour link layer "ksmps_grid"
// (colour 0xaa, 0xbb, 0xcc), its output the dataset's size, written to `dir`/links.alg and read
// back; null when it cannot be read.
inline Algorithm *link_algorithm(const std::string &dir, int process_vectors) {
    const std::string dataset = write_link_dataset(dir);
    const std::string path = dir + "/links.alg";
    std::ofstream(path, std::ios::binary)
        << "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"links\"\n"
           "\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
           "\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n"
           "\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n"
           "\tBottomRightCorner Begin\n\t\tMetersX\t= 6\n\t\tMetersY\t= 4\n"
           "\tBottomRightCorner End\n\tSurface Begin\n\t\tName\t= \"colours\"\n"
           "\t\tColorMode\t= RGB\n\t\tStream Begin\n\t\t\tType\t= Red\n"
           "\t\t\tDescription\t= \"red\"\n\t\t\tDataset\t= \""
        << dataset
        << "\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
           "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
           "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
           "\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n"
           "\t\tStream End\n\tSurface End\nAlgorithm End\n";
    Algorithm *a = nullptr;
    if (eg_algorithm_with_transients(&a, path.c_str()) != 0 || a == nullptr)
        return nullptr;
    a->OutputWidth = a->CanvasWidth = 6;
    a->OutputHeight = a->CanvasHeight = 4;
    a->DotsPerInchAcross = a->DotsPerInchDown = 72;
    a->CanvasTopLeft = a->TopLeftCorner;
    a->CanvasBottomRight = a->BottomRightCorner;
    a->Colour24Flag = 1;
    a->ProcessVectors = process_vectors;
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
    Stream *last = a->surfaces->streams;
    while (last->next != nullptr)
        last = last->next;
    last->next = link;
    link->previous = last;
    return a;
}

} // namespace kestrum_test
