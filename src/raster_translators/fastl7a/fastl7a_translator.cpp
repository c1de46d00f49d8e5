// The Landsat 7 Fast-L7A translator (read only): a scene directory of up to three text headers
// (reflective, thermal and pan bands) and one raw 8-bit file a band, opened through any ".fst"
// file of the directory as one dataset on the grid of the finest band. Coarser bands are
// repeated by whole factors.

#include "fastl7a_scene.h"

#include "raster_translators/translator_base.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/geo/geodetic_lookups.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using raster_translators::set_text;

// Sole owner of a file descriptor, with -1 for none. Declaring the moves removes the copies, so no
// descriptor is closed twice.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd &&o) noexcept : fd(o.fd) { o.fd = -1; }
    // The swap hands the old descriptor to the right-hand object, which closes it when it is
    // destroyed.
    Fd &operator=(Fd &&o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

bool regular_file(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A header's text, at most kMaxHeaderBytes of it.
std::string read_text(const std::string &path) {
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    // A header that cannot be opened reads as empty text and so adds no bands.
    if (f.fd < 0)
        return text;
    char buffer[65536];
    // read may return less than asked, hence the loop. The last piece can carry the text past the
    // limit, which the resize below cuts back.
    while (text.size() < fastl7a::kMaxHeaderBytes) {
        const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    if (text.size() > fastl7a::kMaxHeaderBytes)
        text.resize(fastl7a::kMaxHeaderBytes);
    return text;
}

// files[k] belongs to slots[k], and headers is indexed by HeaderKind. cells and lines are the
// largest of any band and form the grid that callers see.
struct Scene {
    std::string dir;        // with its trailing "/"
    std::string headers[3]; // reflective, thermal, pan (empty when absent)
    std::vector<fastl7a::Slot> slots;
    std::vector<Fd> files; // a slot's open band file, or -1
    int cells = 0, lines = 0;
    // Holds one stored row of a band during a read. All reads through a handle share it, so they
    // must not run at the same time.
    std::vector<unsigned char> scratch;
};

// The headers of the named file's directory: the fixed names, else those found among the files.
void find_headers(const char *named, Scene *s) {
    const char *slash = std::strrchr(named, '/');
    s->dir = slash ? std::string(named, static_cast<size_t>(slash - named + 1)) : "./";
    // In the order of HeaderKind, as k is also the index into headers.
    static const char *const kFixed[3] = {"header.hrf", "header.htm", "header.hpn"};
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        const std::string path = s->dir + kFixed[k];
        if (regular_file(path) && ::access(path.c_str(), R_OK) == 0) {
            s->headers[k] = path;
            any = true;
        }
    }
    // One fixed name is enough to skip the directory search, so names of the other form are then
    // not looked at.
    if (any)
        return;
    std::vector<std::string> names;
    if (DIR *d = ::opendir(s->dir.c_str())) {
        while (const dirent *e = ::readdir(d))
            names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir gives no fixed order. Sorting makes the choice repeatable: of several headers of one
    // kind the last in byte order stays.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const fastl7a::HeaderKind kind = fastl7a::kind_of_name(name);
        // The kind is tested first because kNoHeader is -1 and must not reach the index.
        if (kind != fastl7a::kNoHeader && regular_file(s->dir + name))
            s->headers[kind] = s->dir + name;
    }
}

// Finds the scene of a named file: its headers, slots and open band files. False when no band
// is found.
bool find_scene(const char *named, Scene *s) {
    if (!named)
        return false;
    // Only the directory of the named file matters; the name itself need not be a header or a
    // band.
    find_headers(named, s);
    // The array order of reflective, thermal, pan is what gives the bands their slots: with six,
    // two and one bands, the thermal ones take 6 and 7 and pan takes 8.
    for (const std::string &header : s->headers)
        if (!header.empty())
            fastl7a::add_header_bands(read_text(header), &s->slots);
    if (s->slots.empty())
        return false;
    // Must wait until all headers are added, since the finest band may come from the last one.
    fastl7a::set_factors(&s->slots);
    for (const fastl7a::Slot &slot : s->slots) {
        s->cells = std::max(s->cells, slot.cells);
        s->lines = std::max(s->lines, slot.lines);
        Fd file;
        for (const std::string &name : slot.files) {
            file = Fd(::open((s->dir + name).c_str(), O_RDONLY | O_CLOEXEC));
            if (file.fd >= 0)
                break;
        }
        // Stored even when no name could be opened, so that files stays in step with slots; such a
        // band later reads as 0.
        s->files.push_back(std::move(file));
    }
    return true;
}

// Fills the dataset header from the scene's text headers. The band files that find_scene opens are
// closed again when s goes out of scope.
int build_header(DatasetHeader *h, const char *file) {
    Scene s;
    if (!find_scene(file, &s))
        return kss_error::raster_filetype_unknown();
    raster_translators::start_translated_header(h, file);
    set_text(&h->Version, "1.0");
    CoordSpace &cs = h->coordspace;
    // Defaults for a scene without a thermal header, which is the only source of projection, datum
    // and angle here.
    raster_translators::set_space(&cs, "WGS84", "local", "NATURAL", CoordSys_EN);
    RasterInfo &r = h->rasterinfo;
    r.cellinfo.Xdimension = r.cellinfo.Ydimension = 1.0;
    if (!s.headers[fastl7a::kPan].empty()) {
        // Both dimensions take the one pan value; without a pan header they stay 1.
        const double size = fastl7a::read_cell_size(read_text(s.headers[fastl7a::kPan]));
        r.cellinfo.Xdimension = r.cellinfo.Ydimension = size;
    }
    if (!s.headers[fastl7a::kThermal].empty()) {
        const fastl7a::Georef g = fastl7a::read_georef(read_text(s.headers[fastl7a::kThermal]));
        // The upper left coordinate belongs to a point half a cell in from the origin, both across
        // and down.
        r.RegistrationCellX = r.RegistrationCellY = 0.5;
        std::string projection = g.projection;
        char utm[16];
        // "UTM" alone lacks the zone and hemisphere, so it is replaced by the full projection
        // name. If the look-up reports failure, the text stays as read.
        if (strcasecmp(projection.c_str(), "UTM") == 0 &&
            ksm_utm_projection_name(utm, sizeof utm, g.zone, g.south ? 1 : 0) == 0)
            projection = utm;
        set_text(&cs.projection, projection.c_str());
        set_text(&cs.datum, g.datum.c_str());
        r.RegistrationCoord = Dscoord{g.easting, g.northing, 0};
        // The header gives the angle in degrees.
        cs.rotation = g.angle * M_PI / 180.0;
        cs.coordinate_type = CoordSys_EN;
        set_text(&cs.units, "natural");
        // Comes after the datum and projection are set, because the factor is looked up from them.
        cs.unit_factor = get_meter_factor_from_datum_proj(cs.datum, cs.projection, "natural");
    }
    const size_t bands = s.slots.size();
    ea_rasterinfo_bandids(&r, static_cast<int32_t>(bands));
    // s ends with this function, so the header gets the result of strsave and not a pointer into
    // the slot.
    for (size_t b = 0; b < bands; ++b)
        r.bandids[b].Value = strsave(s.slots[b].name.c_str());
    r.null_value_set = 1;
    // The same value that read_band_line writes where a band has no data, so those cells count as
    // null.
    r.NullCellValue = 0;
    r.NrOfCellsPerLine = s.cells;
    r.NrOfLines = s.lines;
    r.CellType = CellType_Unsigned8BitInteger;
    r.CellSize = 1;
    h->ByteOrder = byteorder();
    return 0;
}

// Finds the scene again from the file name, preferring the DataFile of the dataset header. The
// handle takes ownership only after everything has succeeded.
int open_read(RasterHandle *h, DatasetHeader *header) {
    auto s = std::make_unique<Scene>();
    const char *file = header && header->DataFile ? header->DataFile : h->file_name;
    if (!find_scene(file, s.get()))
        return kss_error::raster_filetype_unknown();
    if (header)
        header->rasterinfo.NrOfBands = static_cast<int32_t>(s->slots.size());
    // As long as a line of the grid, which is at least as long as a stored row of any band.
    s->scratch.assign(static_cast<size_t>(s->cells), 0);
    h->translator_data = s.release();
    return 0;
}

// One line of a band on the scene's grid: cell k is the band's cell (first + k) / factor of its
// row line / factor; cells beyond the band, and a band without a file, are 0.
int read_band_line(Scene *s, size_t slot, int32_t line, int32_t first, int32_t cells,
                   unsigned char *out) {
    const fastl7a::Slot &b = s->slots[slot];
    const int f = b.factor;
    // Cleared first, so each early return below leaves a valid line of zeros.
    std::memset(out, 0, static_cast<size_t>(cells));
    const int32_t row = line / f;
    const int fd = s->files[slot].fd;
    if (fd < 0 || row >= b.lines || cells < 1)
        return 0;
    // With factor 2, first 5 and 4 cells, the grid cells 5 to 8 need band cells 2 to 4, so 3 bytes
    // are read and spread as 2, 3, 3, 4.
    const int32_t from = first / f;
    const int32_t to = std::min((first + cells - 1) / f, b.cells - 1);
    // Happens when the window starts to the right of the band's last cell, or when the band has no
    // cells.
    if (from > to)
        return 0;
    const size_t bytes = static_cast<size_t>(to - from + 1);
    // The file is raw, one byte a cell with no header. The cast makes the product off_t, so it
    // cannot overflow int.
    const off_t offset = static_cast<off_t>(row) * b.cells + from;
    // A short read is an error too, so a band file that ends before the size its header gives is
    // reported and not filled with zeros.
    if (::pread(fd, s->scratch.data(), bytes, offset) != static_cast<ssize_t>(bytes))
        return kss_error::cannot_read_file((s->dir + b.files[0]).c_str());
    for (int32_t k = 0; k < cells; ++k) {
        const int32_t source = (first + k) / f;
        // source never decreases, so all the remaining cells lie beyond the band and keep their 0.
        if (source > to)
            break;
        out[k] = s->scratch[static_cast<size_t>(source - from)];
    }
    return 0;
}

int read_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    auto *s = static_cast<Scene *>(h->translator_data);
    if (!s)
        return kss_error::raster_error("No translator data. Could not read lines.");
    // The sum is made in 64 bits so that it cannot wrap. read_band_line relies on this check for
    // its own int arithmetic and for the size of scratch.
    if (h->first_cell_nr < 0 || h->nr_cells < 0 ||
        int64_t{h->first_cell_nr} + h->nr_cells > s->cells)
        return kss_error::cells_outside_dataset();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t line = first_line + i;
        // Tested line by line, so on an error the lines before it are already in the buffers.
        if (line < 0 || line >= s->lines)
            return kss_error::lines_outside_dataset();
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const int band = raster_translators::selected_band(h, k);
            if (band < 0 || static_cast<size_t>(band) >= s->slots.size())
                return kss_error::invalid_band_number();
            // Each selected band has its own buffer, with its lines packed nr_cells bytes apart.
            auto *out = static_cast<unsigned char *>(buffers[k]) + int64_t{i} * h->nr_cells;
            if (const int rc = read_band_line(s, static_cast<size_t>(band), line, h->first_cell_nr,
                                              h->nr_cells, out);
                rc != 0)
                return rc;
        }
    }
    return 0;
}

// The translator's entry points; it refuses points and writing.
struct FastL7aTranslator : raster_translators::Translator<FastL7aTranslator> {
    using State = Scene;
    static constexpr const char *kNotSupported = "This function not supported by translator";
    static int get_info(RasterTranslator *t) {
        set_text(&t->dll, "ksm_raster_fastl7a.so");
        raster_translators::describe(t, "Landsat 7 FastL7A", ".fst", "1.0", TRANSLATOR_READ);
        return 0;
    }
    static constexpr auto get_dataset_header = build_header;
    static constexpr auto open_dataset_read = open_read;
    static constexpr auto read_lines = ::read_lines;
};

} // namespace

KESTRUM_RASTER_TRANSLATOR(FastL7aTranslator, GetInfo, FreeInfo, GetFileAttrs, GetDatasetHeader,
                          OpenDatasetRead, ReadLines, ReadPoint, CloseDataset, OpenDatasetWrite,
                          WriteLines)
