/*
 * Walks a DXF stream group by group through the reader's global variables and extracts points,
 * layer names or the answer whether a section exists. Each entry point first builds a Pass, which
 * holds the reader's lock and lends it the stream, and checks status() before fetching a group.
 * For points, read_points skips to ENTITIES and offers each later group to entity_points, which
 * has read_point collect the coordinates and passes them to the sink.
 */
#include "dxf_points.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/vector/dxf.h"
#include "kestrum/vector/vector_file.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace dxfpoints {

namespace {

// The reader's state for one pass: its lock, the stream and a line buffer of our own.
class Pass {
  public:
    // The lock comes before the first write to the reader's globals. The stream is neither rewound
    // nor closed, so a pass starts where the caller left it.
    explicit Pass(FILE *file) {
        dxf_lock();
        buffer_ = new (std::nothrow) char[DXF_LINE_SIZE];
        dxf_file = file;
        dxf_buffer = buffer_;
        stall_flag = 0;
    }
    ~Pass() {
        // The globals are cleared while the lock is still held, so the next pass cannot find this
        // one's buffer.
        dxf_file = nullptr;
        dxf_buffer = nullptr;
        stall_flag = 0;
        delete[] buffer_;
        dxf_unlock();
    }
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;
    // 0, or 11 when the buffer could not be had.
    int status() const { return buffer_ ? 0 : kss_error::cannot_allocate(DXF_LINE_SIZE); }

  private:
    char *buffer_;
};

// A prefix test: longer values that begin with the name match too.
bool starts(const char *value, const char *name) {
    return std::strncmp(value, name, std::strlen(name)) == 0;
}

// One Entity serves both ends of a LINE, so an x or y missing from the second end keeps the first
// end's value.
struct Entity {
    const std::optional<std::string> &layer;
    double x = 0, y = 0;
};

// Takes groups until a z group completes a point; false when the entity ends without one.
bool read_point(Entity &e, bool vertex, double &z) {
    for (;;) {
        const int code = next_group();
        switch (code) {
        case -1:
            return false;
        case 0:
            // This group already names the next entity; the flag keeps it for the loop in
            // read_points.
            stall_flag = 1;
            return false;
        case 8:
            if (e.layer && strcasecmp(dxf_group.value, e.layer->c_str()) != 0)
                return false;
            break;
        case 10:
        case 11:
            e.x = ksm_strtod(dxf_group.value, nullptr);
            break;
        case 20:
        case 21:
            e.y = ksm_strtod(dxf_group.value, nullptr);
            break;
        case 30:
        case 31:
            z = ksm_strtod(dxf_group.value, nullptr);
            // The z closes the point, so x and y must have come before it, and an entity without a
            // z yields none.
            return true;
        case 70:
            if (vertex) {
                const long flags = std::strtol(dxf_group.value, nullptr, 10);
                // Of the flags met before the z, only 0 and 32 keep the vertex; 16, for example,
                // drops it.
                if (flags != 0 && flags != 32)
                    return false;
            }
            break;
        default:
            break;
        }
    }
}

// The points of the entity that the current group names.
int entity_points(const std::optional<std::string> &layer, const PointSink &sink) {
    const char *v = dxf_group.value;
    if (starts(v, "POLYLINE"))
        return 0;
    const bool vertex = starts(v, "VERTEX");
    const bool line = starts(v, "LINE");
    if (!vertex && !line && !starts(v, "POINT") && !starts(v, "INSERT"))
        return 0;
    Entity e{layer};
    double z;
    for (int k = 0; k < (line ? 2 : 1); ++k) {
        // If the second end of a LINE is incomplete, the first has already gone to the sink.
        if (!read_point(e, vertex, z))
            return 0;
        if (int rc = sink(e.x, e.y, z))
            return rc;
    }
    return 0;
}

} // namespace

int read_points(FILE *file, const std::optional<std::string> &layer, const PointSink &sink) {
    Pass pass(file);
    if (int rc = pass.status())
        return rc;
    int code;
    while ((code = next_group()) != -1)
        if (starts(dxf_group.value, "ENTITIES"))
            break;
    if (code == -1)
        return 0;
    while (next_group() != -1)
        if (int rc = entity_points(layer, sink))
            return rc;
    return 0;
}

int has_section(FILE *file, bool &found) {
    Pass pass(file);
    if (int rc = pass.status())
        return rc;
    // Written only once the pass has its buffer; on an error the caller's value stays as it was.
    found = find_SECTION(1000) == 0;
    return 0;
}

int layer_rows(FILE *file, std::vector<std::string> &rows) {
    Pass pass(file);
    if (int rc = pass.status())
        return rc;
    rows.clear();
    bool tables = false, layers = false;
    int code;
    while ((code = next_group()) != -1) {
        const char *v = dxf_group.value;
        if (!tables) {
            tables = (code == 0 || code == 2) && starts(v, "TABLES");
        } else if (code == 0 && starts(v, "ENDSEC")) {
            // Tested before the layer branch, so the section's end also closes a layer table still
            // open.
            tables = layers = false;
        } else if (layers) {
            // Rows count from 1 in file order: the names 0 and WALLS become "1:0" and "2:WALLS".
            if (code == 2)
                rows.push_back(std::to_string(rows.size() + 1) + ":" + v);
            else if (code == 0 && std::strcmp(v, "ENDTAB") == 0)
                layers = false;
        } else if (code != 0 && starts(v, "LAYER")) {
            // Raised only after the table's own name has been seen, so that name does not become a
            // row.
            layers = true;
        }
    }
    return 0;
}

} // namespace dxfpoints
