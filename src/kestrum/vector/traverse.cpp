// Traverses: samples of one band of a raw dataset along a line, at equal steps of the line's
// length in the cell grid scaled by the cell sizes, read from the mapped data file.

#include "kestrum/vector/traverse.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/convtype.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One band of a raw band-interleaved-by-line data file, mapped whole and read as reals.
class MappedBand {
  public:
    ~MappedBand() {
        if (view_ != MAP_FAILED && view_)
            munmap(view_, length_);
    }
    // An empty text, or why the band cannot be read.
    std::string open(const DatasetHeader *h, int band) {
        const RasterInfo &ri = h->rasterinfo;
        cells_ = ri.NrOfCellsPerLine;
        lines_ = ri.NrOfLines;
        type_ = ri.CellType;
        size_ = celltypesize(type_);
        band_ = band - 1;
        bands_ = ri.NrOfBands;
        swap_ = h->ByteOrder != 0 && h->ByteOrder != byteorder();
        if (cells_ <= 0 || lines_ <= 0 || size_ <= 0 || band_ < 0 || band_ >= bands_)
            return "Traverse: the dataset has no such band";
        offset_ = static_cast<uint64_t>(h->HeaderOffset);
        uint64_t need = offset_ + static_cast<uint64_t>(lines_) * bands_ * cells_ * size_;
        const char *path = h->DataFile ? h->DataFile : "";
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::string("Cannot open file \"") + path + "\": " + strerror(errno);
        struct stat st {};
        if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < need) {
            close(fd);
            return std::string("Traverse: the data file \"") + path + "\" is too short";
        }
        length_ = static_cast<size_t>(need);
        view_ = mmap(nullptr, length_, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (view_ == MAP_FAILED)
            return std::string("Cannot map file \"") + path + "\": " + strerror(errno);
        return {};
    }
    int cells() const { return cells_; }
    int lines() const { return lines_; }
    double at(int cell, int line) const {
        uint64_t index = (static_cast<uint64_t>(line) * bands_ + band_) * cells_ + cell;
        unsigned char bytes[8];
        memcpy(bytes, static_cast<const unsigned char *>(view_) + offset_ + index * size_,
               static_cast<size_t>(size_));
        if (swap_)
            std::reverse(bytes, bytes + size_);
        double v = 0;
        convtype1(bytes, type_, &v, CellType_IEEE8ByteReal);
        return v;
    }

  private:
    void *view_ = nullptr;
    size_t length_ = 0;
    uint64_t offset_ = 0;
    int cells_ = 0, lines_ = 0, type_ = 0, size_ = 0, band_ = 0, bands_ = 0;
    bool swap_ = false;
};

// The value at a fractional cell position: bilinear between the four nearest cell centres, the
// position's own cell where one of them is null, the null value outside the raster.
double sample(const MappedBand &b, double x, double y, double null) {
    if (!(x >= 0 && x <= b.cells() && y >= 0 && y <= b.lines()))
        return null;
    double fx0 = std::floor(x - 0.5), fy0 = std::floor(y - 0.5);
    int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    int x1 = std::min(x0 + 1, b.cells() - 1), y1 = std::min(y0 + 1, b.lines() - 1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    double fx = (x - 0.5) - x0, fy = (y - 0.5) - y0;
    double p = b.at(x0, y0), q = b.at(x1, y0), r = b.at(x0, y1), s = b.at(x1, y1);
    if (p != null && q != null && r != null && s != null)
        return p + (q - p) * fx + (r - p) * fy + (s - r - q + p) * fx * fy;
    int cx = std::min(static_cast<int>(std::floor(x)), b.cells() - 1);
    int cy = std::min(static_cast<int>(std::floor(y)), b.lines() - 1);
    return b.at(cx, cy);
}

int fail(char **message, const std::string &text) {
    if (message)
        *message = strsave(text.c_str());
    return 0;
}

struct GridPoint {
    double u, v; // cell position times the cell size
};

} // namespace

extern "C" {

int KSVDPoint_to_cell(const DatasetHeader *header, const KSVDPoint *point, double *cell_x,
                      double *cell_y) {
    // An object holds latitude and longitude in radians.
    Dscoord c{point->x, point->y, 0};
    return cvt_header_coord_to_cell(header, &c, cell_x, cell_y);
}

int extract_traverse(const DatasetHeader *header, int band, const VectorObject *object, int n,
                     double *x, double *y, double *distance, double *value, char **message) {
    if (message)
        *message = nullptr;
    if (!header)
        return fail(message, "Please choose raster dataset first");
    if (header->DataSetType != DataSetType_KSStorage)
        return fail(message, "Traverse not supported on translated datasets.");
    if (!object || object->page_flag ||
        (object->type != VOBJ_POLY && object->type != VOBJ_POLYGON &&
         object->type != VOBJ_MAP_POLYGON))
        return 1;
    if (n < 2)
        return fail(message, "A traverse needs at least two samples");
    const RasterInfo &ri = header->rasterinfo;
    double w = ri.cellinfo.Xdimension != 0 ? ri.cellinfo.Xdimension : 1;
    double h = ri.cellinfo.Ydimension != 0 ? ri.cellinfo.Ydimension : 1;
    int m = object->poly.npts;
    std::vector<GridPoint> points;
    for (int i = 0; i < m; ++i) {
        double cx, cy;
        if (KSVDPoint_to_cell(header, &object->poly.pts[i], &cx, &cy) != 0)
            return fail(message, KSS_error_text());
        points.push_back({cx * w, cy * h});
    }
    // A line of a single point is sampled n times at that point, at distance 0.
    const bool single = m == 1;
    if (object->type != VOBJ_POLY && m > 0 && !single)
        points.push_back(points.front()); // the closing segment
    std::vector<double> lengths;
    double total = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        lengths.push_back(std::hypot(points[i].u - points[i - 1].u, points[i].v - points[i - 1].v));
        total += lengths.back();
    }
    if (!single && (!(total > 0) || !std::isfinite(total)))
        return fail(message, "A traverse needs a line of some length");
    MappedBand mapped;
    std::string problem = mapped.open(header, band);
    if (!problem.empty())
        return fail(message, problem);
    double null = ri.null_value_set ? ri.NullCellValue : std::numeric_limits<double>::quiet_NaN();
    double step = single ? 0 : total / (n - 1);
    size_t segment = 0;
    double start = 0; // distance of the current segment's start along the line
    for (int k = 0; k < n; ++k) {
        // The last sample lies at the end of the line, whatever the rounding of the steps.
        double d = k == n - 1 ? total : k * step;
        while (segment + 1 < lengths.size() && d > start + lengths[segment]) {
            start += lengths[segment];
            ++segment;
        }
        const GridPoint &a = points[segment], &b = points[single ? segment : segment + 1];
        double along = !single && lengths[segment] > 0 ? (d - start) / lengths[segment] : 0;
        along = std::clamp(along, 0.0, 1.0);
        double cx = (a.u + (b.u - a.u) * along) / w, cy = (a.v + (b.v - a.v) * along) / h;
        value[k] = sample(mapped, cx, cy, null);
        Dscoord c{};
        if (cvt_cell_to_nonLL_coord(header, cx, cy, &c) != 0)
            return fail(message, KSS_error_text());
        x[k] = c.x;
        y[k] = c.y;
        distance[k] = k * step;
    }
    return 1;
}

} // extern "C"
