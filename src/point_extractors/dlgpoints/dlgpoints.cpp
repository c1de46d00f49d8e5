// The point extractor of USGS DLG-3 files: nodes and line vertices at the elevation their
// attribute codes give.

#include "dlg_heights.h"

#include "kestrum/geo/geodetic_lookups.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/dlg.h"
#include "point_extractors/extractor_common.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

using namespace point_extractors;

namespace {

// Resets the record reader on the descriptor and reads the header into the state (made with
// init_dlg); false when the file is no DLG-3 file.
bool read_header(int fd, DlgInfo &s) {
    char record[145];
    // The rewind lets ReadDataSource run again on the same open descriptor. haveSTD is consulted
    // only after this first record has been fetched.
    if (lseek(fd, 0, SEEK_SET) != 0 || dlg_gets(record, 0, fd) == nullptr)
        return false;
    if (haveSTD == 1)
        return read_std_dlg_head(fd, &s) == 0;
    if (read_dlg_head(fd, &s) != 0)
        return false;
    // For the other layout a header that reads without error is not enough: the banner must also
    // contain "DLG DATA", in upper or lower case.
    std::string banner = s.banner;
    std::transform(banner.begin(), banner.end(), banner.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return banner.find("DLG DATA") != std::string::npos;
}

// This extractor's own record behind private_state. It is not a SourceState, so state_of,
// free_state and the shared entry-point macros must not be used on these sources.
struct State {
    int fd = -1;
};

// The DLG reader keeps one file's state for the process.
ksm_mutex g_dlg_lock;

// The caller holds g_dlg_lock, has run init_dlg on s and frees s whatever the result. The
// descriptor is closed again here, so only the path and the header outlive the call.
int format_test(const KSMProjectgridlayerinputinfo *source, std::string &path, DlgInfo &s) {
    if (int rc = source_file(source, path))
        return rc;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kss_error::cannot_open_file(path.c_str());
    const bool ok = read_header(fd, s);
    close(fd);
    return ok ? 0 : not_in_format(path, ".dlg");
}

// A source's DLG header read (format_test) under the reader's lock, which it holds until it goes;
// the header is freed then.
struct HeaderScan {
    explicit HeaderScan(const KSMProjectgridlayerinputinfo *source) {
        init_dlg(&s);
        rc = format_test(source, path, s);
    }
    ~HeaderScan() { free_dlg(&s); }
    HeaderScan(const HeaderScan &) = delete;
    HeaderScan &operator=(const HeaderScan &) = delete;

    // Declared first, so the lock is taken before the constructor body reads anything and is
    // released only after the destructor body has freed the header.
    kestrum::MutexGuard lock{g_dlg_lock};
    std::string path;
    DlgInfo s;
    int rc = 0;
};

} // namespace

extern "C" {

int GetExtractorInfo(point_extractor *e) {
    return describe_extractor(e, "DLG-3", ".dlg");
}

int CheckIsValidDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    // The temporary lives until the end of this statement, so rc is copied out before the header
    // is freed and the lock released.
    return HeaderScan(source).rc;
}

int InitDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    // Nothing in the source is changed until the header has been accepted. The scan stays alive to
    // the end of the function because s and path refer into it.
    HeaderScan scan(source);
    if (scan.rc)
        return scan.rc;
    const DlgInfo &s = scan.s;
    const std::string &path = scan.path;
    // A source that already has a coordinate space keeps the same record; the fields set below get
    // fresh string copies.
    if (source->coordspace == nullptr)
        ea_coordspace(&source->coordspace);
    else
        ef_coordspace_contents(source->coordspace);
    CoordSpace *c = source->coordspace;
    std::string datum = "RAW", projection = "RAW";
    int32_t type = CoordSys_RAW;
    char utm[16] = "";
    // A zone that the lookup refuses leaves the RAW defaults in place, since the second branch
    // needs reference system 3.
    if (s.reference_system == 1 && ksm_utm_projection_name(utm, sizeof utm, s.zone, 0) == 0) {
        datum = "NAD27", projection = utm, type = CoordSys_EN;
    } else if (s.reference_system == 3) {
        const std::string name = s.name;
        datum = "NAD27", type = CoordSys_EN;
        projection = name.find("ALASKA") != std::string::npos   ? "ALDLGAL"
                     : name.find("HAWAII") != std::string::npos ? "ALDLGHAW"
                                                                : "ALDLGUSA";
    }
    c->datum = strsave(datum.c_str());
    c->projection = strsave(projection.c_str());
    c->coordinate_type = type;
    c->units = strsave("natural");
    c->rotation = 0;
    c->unit_factor = 1;
    // Starting from the first control point rather than from zero keeps the origin out of the
    // range. Corners spanning (500, 100) to (900, 400) give a top left of (500, 400) and a bottom
    // right of (900, 100). Here y falls in a RAW space too, unlike in store_extents.
    double min_x = s.control[0].x, max_x = min_x, min_y = s.control[0].y, max_y = min_y;
    for (const DlgControlPoint &p : s.control) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    if (source->extents == nullptr)
        ea_extents(&source->extents);
    source->extents->TopLeftCorner = Dscoord{min_x, max_y, 0};
    source->extents->BottomRightCorner = Dscoord{max_x, min_y, 0};
    set_description(source, file_name(path));
    return 0;
}

// Only opens the file; its format is not tested until ReadDataSource reads the header. On success
// the source owns the state, and CloseDataSource gives it back.
int OpenDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    std::string path;
    if (int rc = source_file(source, path))
        return rc;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kss_error::cannot_open_file(path.c_str());
    auto *state = new (std::nothrow) State;
    if (state == nullptr) {
        // No state owns the descriptor yet, so it has to be closed here.
        close(fd);
        return kss_error::cannot_allocate(static_cast<int>(sizeof(State)));
    }
    state->fd = fd;
    source->private_state = state;
    return 0;
}

int ReadDataSource(KSMProjectgridlayerinputinfo *source, Extents *window) {
    if (source == nullptr)
        return no_source();
    auto *state = static_cast<State *>(source->private_state);
    if (state == nullptr || state->fd <= 0)
        return kss_error::internal_error(kNotOpened);
    // Held for the whole read, because the header and the elements after it come through the same
    // shared reader.
    kestrum::MutexGuard lock(g_dlg_lock);
    DlgInfo s;
    init_dlg(&s);
    if (!read_header(state->fd, s)) {
        free_dlg(&s);
        return not_in_format(source->description ? source->description : "", ".dlg");
    }
    // Taken after read_header, so it describes this file; it selects the matching element reader
    // for the whole loop.
    const bool standard = haveSTD == 1;
    PointArray points(source);
    int rc = 0;
    // Kind 0 ends the loop, 1 is a node and 3 a line. Other kinds, and elements without an
    // elevation code, add no point.
    for (;;) {
        const int kind =
            standard ? read_std_ascii_dlg(state->fd, &s, 0) : read_ascii_dlg(state->fd, &s, 0);
        if (kind == 0)
            break;
        double z;
        if (kind == 1 && dlgpoints::elevation(s.node_attributes, s.n_node_attributes, z)) {
            rc = points.offer(window, s.node_x, s.node_y, z);
        } else if (kind == 3 && dlgpoints::elevation(s.line_attributes, s.n_line_attributes, z)) {
            int n = s.n_line_pairs;
            const double *c = s.coords;
            // With n = 5 and c[0], c[1] equal to c[8], c[9], four points are offered. The test n >
            // 1 keeps a line of one vertex from being compared with itself and losing its only
            // point.
            if (n > 1 && c[0] == c[2 * n - 2] && c[1] == c[2 * n - 1])
                --n; // a closed line's last vertex is its first
            for (int k = 0; rc == 0 && k < n; ++k)
                rc = points.offer(window, c[2 * k], c[2 * k + 1], z);
        }
        if (rc)
            break;
    }
    // Reached after a failed offer as well, so the source's count covers the points gathered
    // before the error.
    points.finish();
    free_dlg(&s);
    return rc;
}

// A second call does nothing, because the pointer is cleared here and deleting a null state is
// harmless.
int CloseDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return 0;
    auto *state = static_cast<State *>(source->private_state);
    if (state != nullptr && state->fd > 0)
        close(state->fd);
    delete state;
    source->private_state = nullptr;
    return 0;
}

} // extern "C"
