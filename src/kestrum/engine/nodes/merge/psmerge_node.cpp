// FN_PSMERGE: the dynamic-link layers of a surface, drawn by the link manager program
// "ksm_linkmgr". The node starts the manager once per open, hands it the geometry of the output
// strip and one line per link layer, and reads back for each output line a mask of the drawn
// cells and their colours, which it paints over the surface's raster line (or alone).
//
// The manager is found only in the installation's private program folder and started from an
// argument vector.
// Its output and error streams are read with poll, so a manager that writes much on its error
// stream never blocks either side; at close it is ended and reaped.

#include "init_alg.h"
#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/link_layers.h"
#include "kestrum/engine/rlseg.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/strings.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace kestrum::engine;

namespace {

constexpr const char *kUnit = "psmergenode";
constexpr int kErrorKept = 1023; // bytes of the manager's error stream kept for its report

int no_layer_setup(Algorithm *, Stream *) {
    return 0;
}
std::atomic<PeLinkLayerSetupFn> g_layer_setup{no_layer_setup};

struct PsMerge {
    funcnode *node;
    pe_context *context;
    int32_t cell_type;
    int32_t vector_mode;
    int32_t link_count;
    uint8_t to_buffers;
    RlsegLineFn mask_segments;
    unsigned char mask_null[8];
    const char *algorithm_file; // pool; null until a layer needs it
    uint8_t *mask;
    int32_t mask_length;
    uint8_t *colours;
    int32_t colour_length;
    int32_t shifts[3];
    const char *manager_input; // pool: the lines written to the manager
    uint8_t dataset_surface;
    ksm_pid manager; // -1 when none
    int in, out, err;
    uint8_t ended;
    int exit_code;
    char errors[kErrorKept + 1]; // the start of the manager's error stream
    int32_t error_length;
};

bool normal_exit(int code) {
    return code == 0 || code == 15 || code == KSM_STILL_ACTIVE;
}

void close_fd(int *fd) {
    if (*fd >= 0) {
        const int saved = errno;
        close(*fd);
        errno = saved;
        *fd = -1;
    }
}

bool ends_with_ci(const std::string &s, const char *tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && KSS_strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Reads what the manager's error stream holds now, keeping its start for the report.
void drain_errors(PsMerge *d) {
    if (d->err < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(d->err, buffer, sizeof buffer);
        if (n > 0) {
            const auto room = static_cast<size_t>(kErrorKept - d->error_length);
            const size_t keep = std::min(room, static_cast<size_t>(n));
            std::memcpy(d->errors + d->error_length, buffer, keep);
            d->error_length += static_cast<int32_t>(keep);
            d->errors[d->error_length] = '\0';
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            close_fd(&d->err); // the manager closed it: nothing more comes
        return;
    }
}

// The report of an abnormal end, with the manager's error output.
struct Report {
    const char *kept;
    std::string text;
};

int report_into(void *user, const char *format, ...) {
    auto *r = static_cast<Report *>(user);
    va_list args;
    va_start(args, format);
    const char *label = va_arg(args, const char *);
    const int number = va_arg(args, int);
    const char *rest = va_arg(args, const char *);
    va_end(args);
    const std::string output = std::string(r->kept) + (rest ? rest : "");
    char text[2048];
    std::snprintf(text, sizeof text, format, label, number, output.c_str());
    r->text = text;
    return 0;
}

std::string end_report(PsMerge *d) {
    drain_errors(d);
    Report r{d->errors, {}};
    PE_report_child_error2(&d->err, d->exit_code, "Link Manager", report_into, &r);
    return r.text;
}

// Checks the manager without waiting: "" while it runs or after a normal end, else the report of
// its end. A failed wait gives -1 in *failed.
std::string check_manager(PsMerge *d, int seconds, bool *failed) {
    *failed = false;
    if (d->ended || d->manager <= 0)
        return d->ended && !normal_exit(d->exit_code) ? end_report(d) : std::string();
    int status = 0;
    const ksm_pid r = KSM_waitpid(d->manager, &status, seconds);
    if (r < 0) {
        *failed = true;
        return {};
    }
    if (r == 0)
        return {};
    d->ended = 1;
    d->exit_code = status;
    return normal_exit(status) ? std::string() : end_report(d);
}

// ---- Set-up ----

// Fails the set-up; false so that callers outside a guarded set-up can return.
bool setup_failed(pe_context *c, const char *text) {
    alg_error_fatal(c, text);
    return false;
}

const char *coordinate_type_text(pe_context *c, int32_t type) {
    if (type != CoordSys_RAW && type != CoordSys_EN && type != CoordSys_LL) {
        alg_internal_error(c, kUnit, 1039, "Unknown coordinate type");
        return nullptr;
    }
    return coordsystype_to_string(type);
}

bool skipped(const pe_context *c, const Stream *l) {
    return c->to_ms_rgbh && l->FilterProgramName != nullptr &&
           KSS_strcasecmp(l->FilterProgramName, "ksmps_ksvec") == 0;
}

// The algorithm written to a temporary file, once, for the layers that name it.
bool algorithm_file(PsMerge *d, std::string *name) {
    pe_context *c = d->context;
    if (d->algorithm_file == nullptr) {
        char *path = KSM_tempname(nullptr, "ksmpe");
        if (path == nullptr)
            return setup_failed(c, KSS_error_text());
        if (getenv("KSM_LINKMGR_DBFILE") == nullptr)
            register_file_to_delete_on_close(c, path);
        d->algorithm_file = pe_strsave(c, path);
        safe_free(path);
        if (ep_algorithm(c->algorithm, d->algorithm_file) != 0)
            return setup_failed(c, KSS_error_text());
    }
    *name = d->algorithm_file;
    return true;
}

// The parameter text of a link layer.
bool parameter_text(PsMerge *d, const Stream *l, std::string *text) {
    pe_context *c = d->context;
    text->clear();
    const std::string dataset = l->Dataset ? l->Dataset : "";
    if (l->FileExtent != nullptr && l->FileExtent[0] == '.') {
        std::string file = dataset;
        const size_t at = file.find("$$ALG");
        if (at != std::string::npos)
            file.erase(at);
        while (!file.empty() && (file.back() == ' ' || file.back() == '\t'))
            file.pop_back();
        char *absolute = nullptr;
        if (KSM_build_abs_fspec(&absolute, nullptr, file.c_str()) != 0 || absolute == nullptr) {
            safe_free(absolute);
            return setup_failed(c, KSS_error_text());
        }
        *text = absolute;
        safe_free(absolute);
        const std::string extent = l->FileExtent;
        if (ends_with_ci(extent, ".ksv") || ends_with_ci(extent, ".ksv $$ALG") ||
            ends_with_ci(extent, ".map") || ends_with_ci(extent, ".map $$ALG")) {
            std::string alg;
            if (!algorithm_file(d, &alg))
                return false;
            *text = "\"" + *text + "\"\"" + alg + "\"";
        }
        return true;
    }
    // Words at blanks and tabs; "$ALG" and "$$ALG" name the algorithm file.
    size_t i = 0;
    while (i < dataset.size()) {
        while (i < dataset.size() && (dataset[i] == ' ' || dataset[i] == '\t'))
            ++i;
        if (i >= dataset.size())
            break;
        const size_t start = i;
        while (i < dataset.size() && dataset[i] != ' ' && dataset[i] != '\t')
            ++i;
        std::string word = dataset.substr(start, i - start);
        if (KSS_strcasecmp(word.c_str(), "$ALG") == 0 || KSS_strcasecmp(word.c_str(), "$$ALG") == 0)
            if (!algorithm_file(d, &word))
                return false;
        if (!text->empty())
            *text += ' ';
        *text += word;
    }
    return true;
}

// Backslashes that are not part of "\\" or "\"" become "/", then the text is escaped for the
// manager's command lines.
std::string escaped_parameters(const std::string &text) {
    std::string s = text;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\')
            continue;
        const bool after = i > 0 && text[i - 1] == '\\';
        const bool before = i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"');
        if (!after && !before)
            s[i] = '/';
    }
    char *quoted = strsave_backquote_chars(s.c_str());
    std::string out = quoted ? quoted : "";
    safe_free(quoted);
    return out;
}

std::string colour_text(const PsMerge *d, const Stream *l) {
    const pe_context *c = d->context;
    char text[64];
    auto rgb = [&](int r, int g, int b) {
        std::snprintf(text, sizeof text, "%d:%d:%d", r, g, b);
        return std::string(text);
    };
    const bool has = l->colour_count > 0;
    if (c->to_buffers || c->to_ms_rgbh) {
        if (!has || l->colours == nullptr)
            return rgb(0, 0, 0);
        return rgb(l->colours[0] >> 8, l->colours[1] >> 8, l->colours[2] >> 8);
    }
    if (d->colour_length > d->mask_length) {
        if (has && l->colours24 != nullptr)
            return rgb(l->colours24[0], l->colours24[1], l->colours24[2]);
        if (has && l->colours != nullptr)
            return rgb(l->colours[0] >> 8, l->colours[1] >> 8, l->colours[2] >> 8);
        return rgb(0, 0, 0);
    }
    if (d->dataset_surface)
        return "1";
    std::snprintf(text, sizeof text, "%d", has && l->colours8 != nullptr ? l->colours8[0] : 0);
    return text;
}

// One line per link layer for the manager's input, then "FINISHED".
bool manager_lines(PsMerge *d, streamgroup *links, std::string *lines) {
    pe_context *c = d->context;
    const PeLinkLayerSetupFn setup = g_layer_setup.load();
    for (streamgroup *g = links; g != nullptr; g = g->next)
        for (streaminfo *si = g->layers; si != nullptr; si = si->next) {
            Stream *l = si->stream;
            if (l == nullptr || skipped(c, l))
                continue;
            if (setup(c->algorithm, l) != 0)
                return setup_failed(c, KSS_error_text());
            std::string parameters;
            if (!parameter_text(d, l, &parameters))
                return false;
            const char *type = coordinate_type_text(c, l->DesiredCoordinateType);
            if (type == nullptr)
                return false;
            *lines += "\"" + std::string(l->FilterProgramName ? l->FilterProgramName : "") + "\" ";
            *lines += l->LinkType == LinkType_TrueColour ? "TRUECOLOUR " : "MONOCOLOUR ";
            *lines += colour_text(d, l) + " ";
            *lines += "\"" + std::string(type) + "\" ";
            *lines += "\"" + escaped_parameters(parameters) + "\" ";
            *lines += l->PostScriptFilename ? l->PostScriptFilename : "\"\"";
            *lines += '\n';
        }
    *lines += "FINISHED\n";
    return true;
}

std::string real(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17G", v);
    return text;
}

// Writes all of `text` to the manager's input, reading its error stream while it waits.
bool write_all(PsMerge *d, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        pollfd p[2] = {{d->in, POLLOUT, 0}, {d->err, POLLIN, 0}};
        const int n = poll(p, d->err >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (d->err >= 0 && (p[1].revents & (POLLIN | POLLHUP)) != 0)
            drain_errors(d);
        if ((p[0].revents & (POLLOUT | POLLERR | POLLHUP)) == 0)
            continue;
        const ssize_t w = write(d->in, text.data() + done, text.size() - done);
        if (w > 0)
            done += static_cast<size_t>(w);
        else if (w < 0 && errno != EINTR && errno != EAGAIN)
            return false;
    }
    return true;
}

// After the whole tree is set up: starts the manager, writes its lines and checks that it has not
// already failed. Done here rather than while the node is built, so that a manager is only ever
// started for a node that the close reaches.
int start_manager(funcnode *n) {
    auto *d = data_of<PsMerge>(n);
    pe_context *c = d->context;
    const Algorithm *a = c->algorithm;
    char message[512] = "";
    char *path = nullptr;
    if (KSM_find_private_program("ksm_linkmgr", &path, message, sizeof message) != 0) {
        alg_error_vprintf(c, "Unable to start dynamic link manager\n%s", message);
        return 1;
    }
    const std::string program = path;
    safe_free(path);
    const char *type = coordinate_type_text(c, a->coordspace.coordinate_type);
    if (type == nullptr)
        return 1;
    const CoordSpace &space = a->coordspace;
    const bool deep = d->colour_length > d->mask_length;
    std::vector<std::string> words = {
        program,
        space.datum ? space.datum : "",
        space.projection ? space.projection : "",
        type,
        space.units ? space.units : "",
        real(space.rotation),
        real(a->CanvasTopLeft.x),
        real(a->CanvasTopLeft.y),
        real(a->CanvasBottomRight.x),
        real(a->CanvasBottomRight.y),
        std::to_string(a->CanvasWidth),
        std::to_string(a->CanvasHeight),
        std::to_string(c->out_cells),
        std::to_string(c->out_lines),
        std::to_string(a->XOffset),
        std::to_string(a->YOffset),
        real(a->DotsPerInchAcross),
        real(a->DotsPerInchDown),
        deep ? "24" : "8",
        a->Name != nullptr && a->Name[0] != '\0' ? a->Name : " ",
        std::to_string(static_cast<int>(getpid())),
    };
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The child's own environment: KSM_XWINDOW emptied for a DATASET surface.
    std::vector<std::string> entries;
    for (char **e = environ; e != nullptr && *e != nullptr; ++e)
        entries.emplace_back(
            d->dataset_surface && std::strncmp(*e, "KSM_XWINDOW=", 12) == 0 ? "KSM_XWINDOW=" : *e);
    std::vector<char *> envp;
    for (std::string &e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    d->in = d->out = d->err = -1;
    ksm_pid pid = 0;
    if (ksm_forkexecvpe(&pid, &d->in, &d->out, &d->err, message, sizeof message, argv.data(),
                        envp.data()) != 0) {
        d->in = d->out = d->err = -1;
        alg_error_vprintf(c, "Unable to start dynamic link manager\n%s", message);
        return 1;
    }
    d->manager = pid;
    for (int fd : {d->in, d->out, d->err})
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (!write_all(d, d->manager_input)) {
        close_fd(&d->in);
        alg_system_error(c, "%s", "Error writing to link manager");
        return 1;
    }
    close_fd(&d->in);
    bool failed = false;
    const std::string report = check_manager(d, 0, &failed);
    if (failed) {
        alg_system_error(c, "%s", "waitpid() failed waiting for link manager");
        return 1;
    }
    if (!report.empty()) {
        alg_error_fatal(c, report.c_str());
        return 1;
    }
    return 0;
}

// ---- Lines ----

[[noreturn]] void output_ended(PsMerge *d) {
    pe_context *c = d->context;
    bool failed = false;
    const std::string report = check_manager(d, 3, &failed);
    std::string text = report;
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += "Read 0 bytes from PostScript conversion program";
    vds_processing_error(c, "%s", text.c_str());
    throw Abort{}; // not reached: the processing error abandons the read
}

// Reads exactly `length` bytes of the manager's output, reading its error stream as it comes.
void read_exact(PsMerge *d, uint8_t *buffer, int32_t length) {
    pe_context *c = d->context;
    int32_t got = 0;
    while (got < length) {
        if (d->out < 0)
            output_ended(d);
        pollfd p[2] = {{d->out, POLLIN, 0}, {d->err, POLLIN, 0}};
        const int n = poll(p, d->err >= 0 ? 2 : 1, 1000);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            vds_processing_system_error(c, "%s", "Error reading from dynamic link manager");
        }
        if (n == 0) {
            // Quiet for a second: a manager that has failed is reported; one that has ended while
            // something else holds its output open has nothing more to give.
            const bool had_ended = d->ended != 0;
            bool failed = false;
            const std::string report = check_manager(d, 0, &failed);
            if (failed)
                vds_processing_system_error(c, "%s", "waitpid() failed waiting for link manager");
            if (!report.empty() || had_ended)
                output_ended(d);
            continue;
        }
        if (d->err >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            drain_errors(d);
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        const ssize_t r = read(d->out, buffer + got, static_cast<size_t>(length - got));
        if (r > 0) {
            got += static_cast<int32_t>(r);
        } else if (r == 0) {
            output_ended(d);
        } else if (errno != EINTR && errno != EAGAIN) {
            vds_processing_system_error(c, "%s", "Error reading from dynamic link manager");
        }
    }
}

int init(funcnode *n) {
    setup_bufinfo(n->output, data_of<PsMerge>(n)->cell_type);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<PsMerge>(n);
    pe_context *c = d->context;
    LineRec *out = out_line(n);
    if (n->input_count == 1) {
        in_buf(n)->lines[0] = out;
        run_input(n);
    } else {
        pe_free_rlsegs(c, &out->segs);
    }
    read_exact(d, d->mask, d->mask_length);
    read_exact(d, d->colours, d->colour_length);
    RasterLineSeg *drawn = nullptr;
    d->mask_segments(c, d->mask, d->mask_length, d->mask_null, &drawn, pe_create_rlseg_fn);
    const uint8_t *colour = d->colours;
    for (const RasterLineSeg *s = drawn; s != nullptr; s = s->next)
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i) {
            if (d->to_buffers) {
                for (int ch = 0; ch < 3; ++ch)
                    static_cast<uint8_t *>(out_line(n, ch)->data)[i] = colour[3 * i + ch];
            } else if (d->cell_type == CellType_Unsigned32BitInteger) {
                auto &p = static_cast<uint32_t *>(out->data)[i];
                p = (p & 0xff000000u) | static_cast<uint32_t>(colour[3 * i]) << d->shifts[0] |
                    static_cast<uint32_t>(colour[3 * i + 1]) << d->shifts[1] |
                    static_cast<uint32_t>(colour[3 * i + 2]) << d->shifts[2];
            } else {
                static_cast<uint8_t *>(out->data)[i] = colour[i];
            }
        }
    RasterLineSeg *both = or_rlsegs(c, drawn, out->segs);
    pe_free_rlsegs(c, &drawn);
    give_segments(c, out, both);
    return 0;
}

int close_node(funcnode *n) {
    auto *d = data_of<PsMerge>(n);
    close_fd(&d->in);
    if (d->manager > 0) {
        // Its output is closed first, so that a manager still writing ends at once.
        close_fd(&d->out);
        close_fd(&d->err);
        if (!d->ended) {
            int status = 0;
            if (KSM_waitpid(d->manager, &status, 1) == 0)
                ksm_kill(d->manager, 15); // ends and reaps it
        }
        d->manager = -1;
    }
    close_fd(&d->out);
    close_fd(&d->err);
    return 0;
}

} // namespace

extern "C" {

PeLinkLayerSetupFn PE_register_link_layer_setup(PeLinkLayerSetupFn setup) {
    return g_layer_setup.exchange(setup != nullptr ? setup : no_layer_setup);
}

void setup_psmergenode(funcnode **slot, pe_context *c, int32_t vector_mode, int32_t cell_type,
                       int32_t base_layer_count, streamgroup *groups, streamgroup *classification,
                       streamgroup *class_display, streamgroup *links) {
    const bool buffers = c->to_buffers != 0;
    if (!buffers && vector_mode != ProcessVectors_MergeWithRaster &&
        vector_mode != ProcessVectors_AfterRasterOkay) {
        alg_internal_error(c, kUnit, 159, "Unknown process vector flag");
        return;
    }
    const bool with_raster = !buffers && vector_mode == ProcessVectors_MergeWithRaster;
    auto *d = inner_node<PsMerge>(c, FN_PSMERGE, with_raster ? 1 : 0);
    funcnode *n = d->node;
    d->manager = -1;
    d->in = d->out = d->err = -1;
    d->vector_mode = vector_mode;
    d->to_buffers = buffers ? 1 : 0;
    d->cell_type = buffers ? CellType_Unsigned8BitInteger : cell_type;
    for (const streamgroup *g = links; g != nullptr; g = g->next)
        d->link_count += g->count;
    get_setup_rlsegs_info(CellType_Unsigned8BitInteger, 1, 0.0, &d->mask_segments, d->mask_null);
    const int32_t cells = c->out_cells;
    d->mask_length = cells;
    d->mask = static_cast<uint8_t *>(pe_malloc(c, static_cast<size_t>(cells)));
    // Three colour bytes a cell wherever the output holds red, green and blue; the manager is
    // asked for the depth that matches what is read back.
    const bool deep = buffers || d->cell_type == CellType_Unsigned32BitInteger;
    d->colour_length = deep ? 3 * cells : cells;
    d->colours = static_cast<uint8_t *>(pe_malloc(c, static_cast<size_t>(d->colour_length)));
    if (!buffers) {
        d->shifts[0] = c->vds->red_shift;
        d->shifts[1] = c->vds->green_shift;
        d->shifts[2] = c->vds->blue_shift;
    }
    const streaminfo *first = links != nullptr ? links->layers : nullptr;
    const Surface *surface = first != nullptr && first->surface != nullptr
                                 ? first->surface
                                 : surface_of_groups(c, groups);
    d->dataset_surface = surface != nullptr && surface->ColorMode == ColorMode_DATASET ? 1 : 0;
    if (with_raster) {
        funcnode *base = nullptr;
        setup_cmergenode(&base, c, cell_type, base_layer_count, groups, classification,
                         class_display);
        setup_fninput(c, &n->inputs[0], base, 1, cells, cell_type, BT_SETUP_BY_PARENT);
    }
    std::string lines;
    if (!manager_lines(d, links, &lines))
        return;
    d->manager_input = pe_strsave(c, lines.c_str());
    n->init_fn = init;
    n->post_init_fn = start_manager;
    n->line_fn = line;
    n->close_fn = close_node;
    *slot = n;
}

} // extern "C"
