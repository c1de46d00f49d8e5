#pragma once
// Helpers of the rectification tests: running the program's words in this process, and small
// native datasets written through the library.

#include "warp_run.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace warp_test {

// argv of the words, program name first.
class Words {
  public:
    explicit Words(std::vector<std::string> words) : words_(std::move(words)) {
        words_.insert(words_.begin(), "ksswarp");
        for (std::string &w : words_)
            argv_.push_back(w.data());
        argv_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words_.size()); }
    char **argv() { return argv_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char *> argv_;
};

inline int parse(ksswarp::WarpRun &run, std::vector<std::string> words) {
    Words w(std::move(words));
    return ksswarp::parse_options(run, w.argc(), w.argv());
}

inline ksswarp::WarpOutcome run_words(ksswarp::WarpRun &run, std::vector<std::string> words) {
    Words w(std::move(words));
    return ksswarp::run_ksswarp(run, w.argc(), w.argv());
}

// A raster header of the given size and type over a data file; the caller frees it.
inline DatasetHeader *raster_header(const std::string &path, int cells, int lines, int bands,
                                    int cell_type) {
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, path.c_str(), cells, lines, bands, cell_type);
    h->ByteOrder = ByteOrder_LSBFirst;
    h->rasterinfo.cellinfo.Xdimension = 1.0;
    h->rasterinfo.cellinfo.Ydimension = 1.0;
    return h;
}

// Gives the header a warp control of the type in the WGS84 / NUTM55 space of eastings and
// northings, with control points (cell x, cell y, easting, northing) that are on.
inline WarpControl *utm_warp_control(DatasetHeader *h, int warp_type,
                                     const std::vector<std::array<double, 4>> &points) {
    ea_warp_control(&h->rasterinfo.warp_control);
    WarpControl *w = h->rasterinfo.warp_control;
    w->WarpType = warp_type;
    w->WarpOrder = 1;
    ef_coordspace_contents(&w->CoordinateSpace);
    w->CoordinateSpace.datum = strsave("WGS84");
    w->CoordinateSpace.projection = strsave("NUTM55");
    w->CoordinateSpace.units = strsave("METERS");
    w->CoordinateSpace.coordinate_type = CoordSys_EN;
    w->NrControlPoints = static_cast<int32_t>(points.size());
    w->ControlPoints =
        static_cast<ControlPoint *>(malloc_or_die(sizeof(ControlPoint) * points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        const auto &p = points[i];
        w->ControlPoints[i] = ControlPoint{p[0], p[1], p[2], p[3], 0, strsave("p"), 1, 0};
    }
    return w;
}

// Writes a native dataset (header and band-interleaved data) whose cell (x, y) of band b holds
// value(x, y, b) in the header's cell type (bytes given by `put`).
template <class Value>
void write_dataset(DatasetHeader *h, const std::string &header_path, Value value) {
    ep_dshdr(h, header_path.c_str());
    const RasterInfo &r = h->rasterinfo;
    const int size = celltypesize(r.CellType);
    std::vector<unsigned char> line(static_cast<size_t>(r.NrOfCellsPerLine * size));
    FILE *f = std::fopen(h->DataFile, "wb");
    for (int y = 0; y < r.NrOfLines; ++y)
        for (int b = 0; b < r.NrOfBands; ++b) {
            for (int x = 0; x < r.NrOfCellsPerLine; ++x) {
                const double v = value(x, y, b);
                switch (r.CellType) {
                case CellType_Unsigned8BitInteger:
                    line[static_cast<size_t>(x)] = static_cast<unsigned char>(v);
                    break;
                case CellType_IEEE4ByteReal: {
                    const float fv = static_cast<float>(v);
                    std::memcpy(&line[static_cast<size_t>(x) * 4], &fv, 4);
                    break;
                }
                case CellType_IEEE8ByteReal:
                    std::memcpy(&line[static_cast<size_t>(x) * 8], &v, 8);
                    break;
                default: {
                    const int32_t iv = static_cast<int32_t>(v);
                    std::memcpy(&line[static_cast<size_t>(x) * size], &iv,
                                static_cast<size_t>(size));
                    break;
                }
                }
            }
            std::fwrite(line.data(), 1, line.size(), f);
        }
    std::fclose(f);
}

} // namespace warp_test
