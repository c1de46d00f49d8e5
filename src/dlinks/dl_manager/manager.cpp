/*
 * Renders one strip from a list of layers: it has each layer's PostScript written to a file by a
 * link program or the vector library, rasterises the files with Ghostscript, and merges the pages
 * into a mask and colours that go out row by row. Manager::run takes these steps in order, as each
 * uses members that the one before has set. The strip is worked in passes of as many rows as the
 * memory budget allows, all from the same PostScript files. A Failure ends up in run, and clean_up
 * follows it as it does success or a signal.
 */
#include "manager.h"

#include "dlinks/child_report.h"
#include "dlinks/dlink_common.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/postscript/gs_control.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/vector_ps.h"
#include "ksm3d_pe/ksm3d_pe.h"
#include "layer_lines.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace dlinks::linkmgr {
namespace {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char small[1024];
    va_list copy;
    va_copy(copy, ap);
    // The first try goes through a copy, because a va_list cannot be used twice; text of 1024
    // bytes or more is then formatted again at its full length, with one byte for the null that is
    // cut off afterwards. A formatting error gives an empty text.
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    std::string text;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        text = small;
    } else if (n >= 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, ap);
        text.resize(static_cast<size_t>(n));
    }
    va_end(ap);
    return text;
}

std::string system_error() {
    return std::strerror(errno);
}

bool type_code(const std::string &name, int *code) {
    if (same_word(name, "EN"))
        *code = CoordSys_EN;
    else if (same_word(name, "LL"))
        *code = CoordSys_LL;
    else if (same_word(name, "RAW"))
        *code = CoordSys_RAW;
    else
        return false;
    return true;
}

// A layer line with the state of its link. Descriptors and process numbers are -1 while there is
// nothing to close or to wait for, which is what clean_up goes by.
struct Layer : LayerLine {
    bool given = false; // the PostScript file was named by the line
    bool keep = false;  // the file stays for the next strip
    std::string corners[4];
    Dscoord space_corners[2] = {}; // the same in the library's units, for an internal layer
    int type_code = CoordSys_RAW;
    ksm_pid pid = -1;      // the running link
    ksm_pid link_pid = -1; // the link that ran (for its temporary directory)
    int out = -1, err = -1;
    int file = -1;
};

class Manager {
  public:
    int run(int argc, char **argv, FILE *in, int out);
    void terminate(int signal_number);

  private:
    void log(const std::string &line);
    void arguments(int argc, char **argv);
    void read_layers(FILE *in);
    void layer_corners(Layer &layer);
    void render();
    void start_link(Layer &layer);
    void collect_link(Layer &layer);
    // Draws the pass of each layer of the group as a page of one raster file; its name.
    std::string render_pages(const std::vector<Layer *> &group, bool true_colour, int pass_y,
                             int pass_rows);
    void merge_page(const Layer &layer, const std::string &raster_file, int page, int pass_rows);
    void write_rows(int pass_rows);
    void clean_up();

    std::vector<std::string> args_;
    int image_w_ = 0, image_h_ = 0, columns_ = 0, rows_ = 0, x_offset_ = 0, y_offset_ = 0;
    int depth_ = 24;
    bool first_strip_ = false, last_strip_ = false;
    std::string parent_;
    std::vector<Layer> layers_;
    // One mask byte a pixel and, at depth 24, three colour bytes, otherwise one; both hold the
    // rows of one pass, without padding.
    std::vector<unsigned char> mask_, colours_;
    int out_ = 1;
    int log_fd_ = -1;
    std::vector<std::string> raster_files_; // the interpreters' output of the pass
    KsmGsInfo gs_{};
    // True from the start of the interpreter until it has been waited for, so that clean_up does
    // not kill a process that is gone.
    bool gs_started_ = false;
};

Manager *g_manager = nullptr;

void on_kill(int signal_number) {
    if (g_manager != nullptr)
        g_manager->terminate(signal_number);
    _exit(1);
}

void Manager::log(const std::string &line) {
    if (log_fd_ >= 0)
        write_all(log_fd_, line + "\n");
}

void Manager::arguments(int argc, char **argv) {
    if (argc < 20)
        fail(format("Wrong number of arguments, expected %d, received %d", 20, argc));
    for (int i = 0; i < argc; ++i)
        args_.emplace_back(argv[i] != nullptr ? argv[i] : "");
    const std::string &depth = args_[18];
    if (depth == "8")
        depth_ = 8;
    else if (depth == "24")
        depth_ = 24;
    else
        fail(format("Invalid depth %s (expecting 8 or 24)", depth.c_str()));
    image_w_ = std::atoi(args_[10].c_str());
    image_h_ = std::atoi(args_[11].c_str());
    columns_ = std::atoi(args_[12].c_str());
    rows_ = std::atoi(args_[13].c_str());
    x_offset_ = std::atoi(args_[14].c_str());
    y_offset_ = std::atoi(args_[15].c_str());
    // A strip without rows or columns must stop here: rows_per_pass divides by a row's bytes, and
    // render's loop advances by its result.
    if (rows_ < 1)
        fail(format("Invalid number of rows for strip: \"%s\"", args_[13].c_str()));
    if (columns_ < 1)
        fail(format("Invalid number of columns for strip: \"%s\"", args_[12].c_str()));
    first_strip_ = x_offset_ == 0 && y_offset_ == 0;
    // With an image of 1000 by 500 in strips of 200 rows, the third strip has offset 400 and 100
    // rows, and 400 + 100 = 500 makes it the last. read_layers uses this to decide whether the
    // PostScript files stay.
    last_strip_ = x_offset_ + columns_ == image_w_ && y_offset_ + rows_ == image_h_;
    parent_ = args_[19];
}

// Converts the algorithm's corners, arguments 6 to 9, from its coordinate type to the layer's.
// start_link passes the result on, so this must run before any link does.
void Manager::layer_corners(Layer &layer) {
    int source_type = 0, target_type = 0;
    if (!type_code(args_[3], &source_type))
        fail(format("Unknown coordinate type %s", args_[3].c_str()));
    if (!type_code(layer.type, &target_type))
        fail(format("Unknown coordinate type %s", layer.type.c_str()));
    CoordSpace source{};
    source.datum = args_[1].data();
    source.projection = args_[2].data();
    source.units = args_[4].data();
    source.rotation = std::strtod(args_[5].c_str(), nullptr);
    // Copied before the types are set, so that both spaces share datum, projection, units and
    // rotation and differ in type and factor alone.
    CoordSpace target = source;
    source.coordinate_type = source_type;
    target.coordinate_type = target_type;
    layer.type_code = target_type;
    auto factor = [](const CoordSpace &s) {
        return s.coordinate_type == CoordSys_EN
                   ? get_meter_factor_from_datum_proj(s.datum, s.projection, s.units)
                   : 1.0;
    };
    source.unit_factor = factor(source);
    target.unit_factor = factor(target);
    const Dscoord corners[2] = {
        {std::strtod(args_[6].c_str(), nullptr), std::strtod(args_[7].c_str(), nullptr), 0},
        {std::strtod(args_[8].c_str(), nullptr), std::strtod(args_[9].c_str(), nullptr), 0}};
    for (int i = 0; i < 2; ++i) {
        Dscoord c = corners[i];
        if (source_type != target_type && cvt_coord_to_coord(&source, &corners[i], &target, &c))
            fail(format("Unable to convert the algorithm's corners to coordinate type %s:\n%s",
                        layer.type.c_str(), KSS_error_text()));
        // Stored before the change to degrees, because the library counts angles in radians: pi /
        // 2 stays here and 90 goes into the link's text.
        layer.space_corners[i] = c;
        if (target_type == CoordSys_LL) {
            c.x *= 180.0 / M_PI;
            c.y *= 180.0 / M_PI;
        }
        layer.corners[2 * i] = real_text(c.x);
        layer.corners[2 * i + 1] = real_text(c.y);
    }
}

void Manager::read_layers(FILE *in) {
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t n;
    while ((n = getline(&line, &capacity, in)) >= 0) {
        // A view of getline's buffer, which the next call overwrites; parse_layer_line copies what
        // it keeps.
        const std::string_view text(line, static_cast<size_t>(n));
        if (is_finished(text))
            break;
        Layer layer;
        const std::string message = parse_layer_line(text, depth_, &layer);
        if (!message.empty()) {
            std::free(line);
            fail(message);
        }
        layer.given = !layer.psfile.empty();
        // When the line named the file, the manager of the next strip can find it there and need
        // not start the links again.
        layer.keep = !last_strip_;
        layers_.push_back(std::move(layer));
        log("layer " + layers_.back().program + " " + layers_.back().psfile);
    }
    std::free(line);
    if (layers_.empty())
        fail("No layers read through stdin");
    for (Layer &l : layers_) {
        if (!l.given) {
            char *name = KSM_tempname(nullptr, "ksm_tmpps_");
            if (name == nullptr)
                fail(format("Unable to make a temporary file name:\n%s", KSS_error_text()));
            l.psfile = name;
            safe_free(name);
        }
        layer_corners(l);
    }
}

// The manager's environment with one NAME=value entry replaced or added. Comparing up to and
// including the equals sign keeps longer names that begin alike.
std::vector<std::string> environment_with(const std::string &entry) {
    std::vector<std::string> env;
    const size_t eq = entry.find('=');
    for (char **e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, entry.c_str(), eq + 1) != 0)
            env.emplace_back(*e);
    env.push_back(entry);
    return env;
}

// Opens the layer's PostScript file and fills it: an internal layer is finished on return, while a
// link is left running with its output in a pipe, which collect_link must read to the end.
void Manager::start_link(Layer &layer) {
    layer.file = open(layer.psfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (layer.file < 0)
        fail(format("Unable to open \"%s\"\n%s", layer.psfile.c_str(), system_error().c_str()));
    const unsigned long colour = depth_ == 24
                                     ? layer.red * 65536UL + layer.green * 256UL + layer.blue
                                     : static_cast<unsigned long>(layer.index);
    // Padded with blanks, not zeros: 0:128:0 becomes two blanks and 8000.
    const std::string overlay = depth_ == 24 ? format("KSM_OVERLAY_COLOR=%6lx", colour)
                                             : format("KSM_OVERLAY_COLOR=%2lx", colour);
    // The order in which a link reads its arguments. Arguments 10 and 11 are the size of the whole
    // image, not the strip's, so one PostScript file serves all strips. The first word is replaced
    // below by the program's path.
    std::vector<std::string> words = {
        layer.program,    "POSTSCRIPT",     args_[1],         args_[2],
        layer.type,       args_[4],         args_[5],         layer.corners[0],
        layer.corners[1], layer.corners[2], layer.corners[3], args_[10],
        args_[11],        args_[16],        args_[17],        layer.parameters};
    if (layer.internal) {
        log("drawing " + layer.parameters + " inside");
        // The record is built from the layer itself: its parameter string stays as it is (two
        // quoted names), where a link's command line would lose the quotes.
        LinkInitData link{};
        CoordSpace &cs = link.coordspace;
        cs.datum = strsave(args_[1].c_str());
        cs.projection = strsave(args_[2].c_str());
        cs.units = strsave(args_[4].c_str());
        cs.coordinate_type = layer.type_code;
        cs.rotation = std::strtod(args_[5].c_str(), nullptr);
        cs.unit_factor = cs.coordinate_type == CoordSys_EN
                             ? get_meter_factor_from_datum_proj(cs.datum, cs.projection, cs.units)
                             : 1.0;
        link.TopLeftCorner = layer.space_corners[0];
        link.BottomRightCorner = layer.space_corners[1];
        link.WidthI = image_w_;
        link.HeightI = image_h_;
        link.DotsPerInchAcross = std::strtod(args_[16].c_str(), nullptr);
        link.DotsPerInchDown = std::strtod(args_[17].c_str(), nullptr);
        link.params = strsave(layer.parameters.c_str());
        // The library's vector colour comes from the environment as for a link.
        setenv("KSM_OVERLAY_COLOR", overlay.c_str() + 18, 1);
        int fd = layer.file;
        const bool blank = parent_.find_first_not_of(' ') == std::string::npos;
        const int rc = ksvec_to_ps(blank ? nullptr : parent_.c_str(), nullptr, &link, &fd, 1);
        free_link_initdata(&link);
        if (rc != 0)
            fail(format("Problem converting vectors to ps :\n%s", KSS_error_text()));
        close_fd(&layer.file);
        return;
    }
    char message[1024] = "";
    char *path = nullptr;
    if (KSM_find_installed_program(layer.program.c_str(), &path, message, sizeof message) != 0)
        fail(format("Problem starting dynamic link: %s", message));
    words[0] = path;
    safe_free(path);
    // The pointers lead into words, and those below into env, so both must live until the process
    // has started.
    std::vector<char *> argv = argument_vector(words);
    std::vector<std::string> env = environment_with(overlay);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // An input that is at its end from the start, so the link cannot take layer lines meant for
    // the manager.
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    layer.out = layer.err = -1;
    log("starting " + words[0]);
    if (ksm_forkexecvpe(&layer.pid, in >= 0 ? &in : nullptr, &layer.out, &layer.err, message,
                        sizeof message, argv.data(), envp.data()) != 0) {
        close_fd(&in);
        layer.pid = -1;
        layer.out = layer.err = -1;
        fail(format("Problem starting dynamic link: %s", message));
    }
    close_fd(&in);
    layer.link_pid = layer.pid;
}

// Copies a link's output into its file until the link closes the pipe, then demands exit status 0.
// Reading comes before waiting, since a link with a full pipe would never end.
void Manager::collect_link(Layer &layer) {
    if (layer.internal)
        return;
    char buffer[4096];
    for (;;) {
        pollfd p = {layer.out, POLLIN, 0};
        // 86400 * 1000 ms is a day without output. The loop then ends, and a link that is still
        // running fails the test below.
        const int ready = poll(&p, 1, 86400 * 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            break;
        const ssize_t n = read(layer.out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(format("read() from dynamic link %s failed\n%s", layer.program.c_str(),
                        system_error().c_str()));
        if (n == 0)
            break;
        if (!write_all(layer.file, std::string_view(buffer, static_cast<size_t>(n))))
            fail(format("write() failed while writing postscript to %s\n%s", layer.psfile.c_str(),
                        system_error().c_str()));
    }
    close_fd(&layer.out);
    close_fd(&layer.file);
    int status = KSM_STILL_ACTIVE;
    // A link that ended loses its pid, so that clean_up does not signal a number the system may
    // have given away; one still running keeps it and is killed there.
    if (KSM_waitpid(layer.pid, &status, 3) > 0)
        layer.pid = -1;
    else
        status = KSM_STILL_ACTIVE;
    if (status != 0)
        fail(format("Dynamic Link \"%s\" ", layer.program.c_str()) +
             child_report(&layer.err, status, layer.program.c_str()));
    close_fd(&layer.err);
}

// Thresholds from 31 to 250 in a 3 by 3 pattern: row 4, column 5 takes entry 1, 2, which is 115. A
// component of 0 never reaches one and 255 always does, so full colours come out even.
int dither_threshold(int row, int column) {
    static const int kThreshold[3][3] = {{199, 250, 143}, {59, 31, 115}, {171, 87, 227}};
    return kThreshold[row % 3][column % 3];
}

// Writes `text` to the interpreter's input while reading its output and error streams, so that
// neither side waits for the other; what it writes on them is kept in `saved` (the start only).
bool feed(KsmGsInfo &gs, std::string_view text, std::string *saved, int capture) {
    if (capture >= 0)
        write_all(capture, text);
    char buffer[4096];
    for (;;) {
        if (!text.empty() && gs.in_fd < 0)
            return false;
        // With the input open, the work ends when the text is gone. render_pages calls again with
        // the input closed and no text, and then the loop runs until both output streams have
        // ended.
        if (text.empty() && gs.in_fd >= 0)
            return true;
        pollfd p[3] = {{text.empty() ? -1 : gs.in_fd, POLLOUT, 0},
                       {gs.out_fd, POLLIN, 0},
                       {gs.err_fd, POLLIN, 0}};
        if (p[0].fd < 0 && p[1].fd < 0 && p[2].fd < 0)
            return true;
        if (poll(p, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (int i : {1, 2}) {
            if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            int &fd = i == 1 ? gs.out_fd : gs.err_fd;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                // Anything past the cap is still read, then dropped, because an interpreter that
                // cannot write would stop reading as well. One last piece may take the text to
                // 4095 + 4096 = 8191 bytes.
                if (saved->size() < 4096)
                    saved->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close_fd(&fd);
            }
        }
        if (p[0].fd >= 0 && (p[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            // No more than the pipe takes at once after a readiness report, so that the write
            // never waits on an interpreter that waits for us to read.
            const size_t piece = std::min<size_t>(text.size(), PIPE_BUF);
            if (ksmgs_write(gs.in_fd, text.data(), piece) != 0)
                return false;
            text.remove_prefix(piece);
        }
    }
}

void free_gs(KsmGsInfo &gs) {
    close_fd(&gs.in_fd);
    close_fd(&gs.out_fd);
    close_fd(&gs.err_fd);
    safe_free(gs.display_name);
    safe_free(gs.saved_text);
    safe_free(gs.output_text);
    gs = KsmGsInfo{};
    gs.pid = -1;
    // A fresh record holds zeros, and 0 is a real descriptor, hence the -1 in each.
    gs.in_fd = gs.out_fd = gs.err_fd = -1;
}

std::string read_whole_file(const std::string &path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(format("Unable to open \"%s\"\n%s", path.c_str(), system_error().c_str()));
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Taken before close, which can change errno.
            const std::string e = system_error();
            close(fd);
            fail(format("Unable to read \"%s\"\n%s", path.c_str(), e.c_str()));
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

std::string Manager::render_pages(const std::vector<Layer *> &group, bool true_colour, int pass_y,
                                  int pass_rows) {
    free_gs(gs_);
    char *raster = KSM_tempname(nullptr, "ps2rast");
    if (raster == nullptr)
        fail(format("Unable to make a temporary file name:\n%s", KSS_error_text()));
    // Noted before the interpreter starts, so that clean_up removes the file after a failure too.
    raster_files_.emplace_back(raster);
    const std::string raster_file = raster;
    safe_free(raster);
    // The interpreter's page holds one row more above and below the pass: Ghostscript paints a
    // rectangle that only touches its page's edge from outside into the edge row, so that a pass
    // boundary would otherwise show shapes the whole page does not.
    // One interpreter draws the pass of every layer of the group, a page each, every page in a
    // save and restore of its own so that no layer sees what another left.
    if (ksmgs_startup_ps2rast_gs(&gs_, true_colour ? "raw24" : "raw1", raster_file.c_str(),
                                 columns_, pass_rows + 2) != 0)
        fail(format("Starting ghostscript: %s", KSS_error_text()));
    gs_started_ = true;
    int capture = -1;
    if (getenv("KSM_PS_CAPTURE") != nullptr) {
        char *dir = KSM_get_private_temp_dir();
        if (dir != nullptr) {
            const std::string path =
                std::string(dir) + format("/ps_captured%d.ps", static_cast<int>(getpid()));
            capture =
                open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            safe_free(dir);
        }
    }
    const std::string &w = args_[10], &h = args_[11], &dx = args_[16], &dy = args_[17];
    // The layer's own showpage does nothing, so however often it is called, one page comes out,
    // from the realshowpage after the layer's text. merge_page finds pages by number and depends
    // on that.
    std::string head = "% Kestrum constants\n"
                       "% define a show page so we force one if user code did not do one.\n"
                       "/Kestrum_HE_dict 10000 dict def\n"
                       "Kestrum_HE_dict begin\n"
                       "/first_showpage 0 def\n"
                       "/realshowpage /showpage load def\n"
                       "/showpage {} def\n";
    // PostScript counts y from the bottom. With an image height of 500, pass_y 100 and 200 rows,
    // StripY is 500 - 200 - 100 = 200, and the drawing moves down by 500 - (201 + 100) = 199: the
    // pass's lowest row lands at 1, above the margin row at 0.
    head += format("/WidthI %s def\n/HeightI %s def\n/dpiX  %s def\n/dpiY  %s def\n/from72pt { "
                   "%s 72 div mul } def\t%% value was in 72 point\n/fromdevpt { 72 %s div mul } "
                   "def\t%% value was in dev dpi points\n%% strip dimensions\n/StripX %d "
                   "def\n/StripY %d def\n/StripWidth %d def\n/StripHeight %d def\n%% translate "
                   "in to this strip\n%d neg\n%s %d %d add sub neg\ntranslate\ngsave\n",
                   w.c_str(), h.c_str(), dx.c_str(), dy.c_str(), dx.c_str(), dx.c_str(), x_offset_,
                   image_h_ - pass_rows - pass_y, columns_, pass_rows, x_offset_, h.c_str(),
                   pass_rows + 1, pass_y);
    // Each layer's PostScript goes through the interpreter's input, inline.
    std::string text;
    // The save goes into userdict, outside the dictionary that head begins, and end takes that
    // dictionary off the stack before restore, which would fail with a newer dictionary still on
    // it.
    for (const Layer *layer : group)
        text += "userdict /KSM_layer_state save put\n" + head + read_whole_file(layer->psfile) +
                "\ngrestore\nrealshowpage\n/showpage /realshowpage load def\nend\n"
                "userdict /KSM_layer_state get restore\n";
    text += "quit\n";
    std::string saved;
    const bool fed = feed(gs_, text, &saved, capture);
    if (capture >= 0)
        close(capture);
    // Closing the input ends the interpreter even if it never got to quit. Its streams must be
    // read to their end before the wait, or it could block on a full pipe.
    close_fd(&gs_.in_fd);
    feed(gs_, {}, &saved, -1); // the rest of its output, up to its end
    int status = 0;
    const ksm_pid ended = KSM_waitpid(gs_.pid, &status, -1);
    if (ended < 0)
        fail("waitpid() failed waiting for gs to exit: linkmgr");
    if (ended == 0)
        fail("Gave up waiting for gs to exit: linkmgr");
    gs_.pid = -1;
    gs_started_ = false;
    // The exit status is looked at before the failed write, as an interpreter that died explains
    // why the write failed.
    if (status != 0) {
        const std::string report = saved_report(saved, status, "gs");
        if (!fed)
            fail(format("Ghostscript has died: %s", report.c_str()));
        fail(report);
    }
    if (!fed)
        fail(format("ghostscript write error: %s", system_error().c_str()));
    free_gs(gs_);
    return raster_file;
}

// Lays one page over the mask and colours of the pass. It is called in the layers' order, so a
// later layer covers an earlier one where both painted.
void Manager::merge_page(const Layer &layer, const std::string &raster_file, int page,
                         int pass_rows) {
    const int fd = open(raster_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(format("Could not open the postscript bitmap file %s", raster_file.c_str()));
    // Single-colour rows are padded to 4 bytes: 100 columns need (107 / 8 + 3) / 4 * 4 = 16 bytes.
    // True colour takes 4 bytes a pixel, of which the first is not used.
    const size_t row_bytes = layer.true_colour
                                 ? static_cast<size_t>(columns_) * 4
                                 : static_cast<size_t>(((columns_ + 7) / 8 + 3) / 4 * 4);
    // Each page is two rows taller than the pass: with 200 rows, page 2 begins at row 404.
    if (lseek(fd, static_cast<off_t>(row_bytes) * (pass_rows + 2) * page, SEEK_SET) < 0) {
        close(fd);
        fail(format("Could not open the postscript bitmap file %s", raster_file.c_str()));
    }
    std::vector<unsigned char> row(row_bytes);
    const int cbytes = depth_ == 24 ? 3 : 1;
    for (int k = 0; k <= pass_rows; ++k) {
        const int r = k - 1; // the margin row above the pass first
        size_t got = 0;
        while (got < row_bytes) {
            const ssize_t n = read(fd, row.data() + got, row_bytes - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (got != row_bytes) {
            close(fd);
            fail(format("read() read wrong number of bytes, wanted %d, got %d",
                        static_cast<int>(row_bytes), static_cast<int>(got)));
        }
        if (r < 0)
            continue;
        unsigned char *mask = mask_.data() + static_cast<size_t>(r) * columns_;
        unsigned char *colour = colours_.data() + static_cast<size_t>(r) * columns_ * cbytes;
        for (int c = 0; c < columns_; ++c) {
            unsigned char red = layer.red, green = layer.green, blue = layer.blue;
            if (layer.true_colour) {
                const unsigned char *cell = row.data() + static_cast<size_t>(c) * 4;
                blue = cell[1];
                green = cell[2];
                red = cell[3];
                // White is taken for the unpainted page, so white paint in a true-colour layer
                // lets the layers below show.
                if (red == 255 && green == 255 && blue == 255)
                    continue;
            } else if ((row[static_cast<size_t>(c) / 8] & (0x80 >> (c % 8))) == 0) {
                // A clear bit is unpainted; column 10 is tested in byte 1 with 0x80 >> 2 = 0x20.
                continue;
            }
            mask[c] = 1;
            if (depth_ == 24) {
                colour[3 * c] = red;
                colour[3 * c + 1] = green;
                colour[3 * c + 2] = blue;
            } else if (layer.true_colour) {
                colour[c] =
                    static_cast<unsigned char>(layer.index + dither_code(red, green, blue, r, c));
            } else {
                colour[c] = static_cast<unsigned char>(layer.index);
            }
        }
    }
    close(fd);
}

// Each row goes out as its mask, then its colours: 100 columns at depth 24 give 100 + 300 bytes.
// One write may take less than it is given, so the view is cut by what went out.
void Manager::write_rows(int pass_rows) {
    const size_t cbytes = static_cast<size_t>(columns_) * (depth_ == 24 ? 3 : 1);
    for (int r = 0; r < pass_rows; ++r) {
        const std::string_view rows[2] = {
            {reinterpret_cast<const char *>(mask_.data()) + static_cast<size_t>(r) * columns_,
             static_cast<size_t>(columns_)},
            {reinterpret_cast<const char *>(colours_.data()) + r * cbytes, cbytes}};
        for (std::string_view part : rows) {
            int attempt = 0;
            while (!part.empty()) {
                const ssize_t n = write(out_, part.data(), part.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    fail(format("write() failed writing to stdout\n%s", system_error().c_str()));
                if (n == 0) {
                    if (++attempt > 100)
                        fail("write() failed writing to stdout");
                    log(format("write() wrote 0 bytes! Attempting %d", attempt));
                    continue;
                }
                part.remove_prefix(static_cast<size_t>(n));
            }
        }
    }
}

void Manager::render() {
    const int64_t physical = static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) *
                             static_cast<int64_t>(sysconf(_SC_PAGE_SIZE));
    const int pass =
        rows_per_pass(pass_budget(getenv("KSM_LINKMGR_MAXMEM"), physical), columns_, depth_, rows_);
    const size_t cbytes = static_cast<size_t>(columns_) * (depth_ == 24 ? 3 : 1);
    mask_.assign(static_cast<size_t>(columns_) * pass, 0);
    colours_.assign(cbytes * pass, 0);
    for (int done = 0; done < rows_; done += pass) {
        const int pass_rows = std::min(pass, rows_ - done);
        const int pass_y = y_offset_ + done;
        // merge_page sets painted pixels only, so the rows of the pass before must go.
        std::fill(mask_.begin(), mask_.end(), 0);
        std::fill(colours_.begin(), colours_.end(), 0);
        // Links run once a strip, ahead of its first pass. A later strip runs them just when the
        // first layer's file is missing, and then for all layers.
        if (done == 0 && (first_strip_ || access(layers_.front().psfile.c_str(), F_OK) != 0)) {
            start_link(layers_[0]);
            for (size_t i = 1; i < layers_.size(); ++i) {
                // The next link starts before the one in front is read out, so two can work at the
                // same time.
                start_link(layers_[i]);
                collect_link(layers_[i - 1]);
            }
            collect_link(layers_.back());
        }
        // The true-colour layers are drawn by one interpreter, the single-colour ones by
        // another, then merged in the layers' order.
        std::vector<Layer *> groups[2];
        std::vector<int> page(layers_.size());
        for (size_t i = 0; i < layers_.size(); ++i) {
            std::vector<Layer *> &g = groups[layers_[i].true_colour ? 1 : 0];
            // The page number counts within the layer's group: for a single-colour, a true-colour
            // and another single-colour layer the pages are 0, 0 and 1.
            page[i] = static_cast<int>(g.size());
            g.push_back(&layers_[i]);
        }
        std::string files[2];
        for (int k = 0; k < 2; ++k)
            if (!groups[k].empty()) {
                log(format("rasterising %d layers rows %d to %d",
                           static_cast<int>(groups[k].size()), pass_y, pass_y + pass_rows - 1));
                files[k] = render_pages(groups[k], k == 1, pass_y, pass_rows);
            }
        for (size_t i = 0; i < layers_.size(); ++i)
            merge_page(layers_[i], files[layers_[i].true_colour ? 1 : 0], page[i], pass_rows);
        for (const std::string &f : raster_files_)
            unlink(f.c_str());
        raster_files_.clear();
        write_rows(pass_rows);
    }
}

// Called after success, after a failure and from the signal handler, at whatever point the run has
// reached. Processes are ended before their files and directories are removed, so that none is
// written again.
void Manager::clean_up() {
    if (gs_started_) {
        ksmgs_kill_gs(&gs_, 1);
        gs_started_ = false;
    }
    free_gs(gs_);
    for (const std::string &f : raster_files_)
        unlink(f.c_str());
    raster_files_.clear();
    for (Layer &l : layers_) {
        if (l.pid > 0) {
            ksm_kill(l.pid, 15);
            int status = 0;
            if (KSM_waitpid(l.pid, &status, 10) <= 0) {
                win32_force_kill(l.pid);
                KSM_waitpid(l.pid, &status, -1);
            }
            l.pid = -1;
        }
        close_fd(&l.out);
        close_fd(&l.err);
        close_fd(&l.file);
        if (!l.keep)
            unlink(l.psfile.c_str());
        if (l.link_pid > 0) {
            if (char *dir = KSS_linkmgr_tmpdir(l.link_pid)) {
                ksm_rmrfdir(dir);
                safe_free(dir);
            }
        }
    }
    if (char *dir = KSS_linkmgr_tmpdir(static_cast<int>(getpid()))) {
        ksm_rmrfdir(dir);
        safe_free(dir);
    }
    close_fd(&log_fd_);
}

void Manager::terminate(int signal_number) {
    const std::string message = format("Terminated by signal %d", signal_number);
    std::fprintf(stderr, "%s: %s\n", progname, message.c_str());
    log(message);
    clean_up();
}

int Manager::run(int argc, char **argv, FILE *in, int out) {
    // Static because progname keeps a pointer into it after run returns.
    static std::string name;
    name = role_of(argc > 0 ? argv[0] : "dl_manager");
    progname = name.c_str();
    out_ = out;
    // gs_ starts with zeros, and free_gs would pass 0, the standard input, to close_fd.
    gs_.pid = -1;
    gs_.in_fd = gs_.out_fd = gs_.err_fd = -1;
    if (const char *db = getenv("KSM_LINKMGR_DBFILE"); db != nullptr && *db != '\0')
        log_fd_ = open(db, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    g_manager = this;
    win32_sigkill(on_kill);
    signal(SIGALRM, SIG_IGN);
    try {
        // The depth and the last-strip flag must be known before the layer lines are read.
        arguments(argc, argv);
        ksm3d_init_pe();
        read_layers(in);
        render();
    } catch (const Failure &f) {
        std::fprintf(stderr, "%s: %s\n", progname, f.message.c_str());
        std::fflush(stderr);
        // clean_up closes the log, so the message is written first.
        log(f.message);
        clean_up();
        // The Manager is a local of the caller, so the handler must not reach it any more.
        g_manager = nullptr;
        return 1;
    }
    clean_up();
    g_manager = nullptr;
    return 0;
}

} // namespace

// Each component counts as on when it reaches the threshold of its place, and the eight
// combinations get codes 0 to 7. The colour 200, 100, 120 gives 2 at row 0, column 0 (threshold
// 199, red alone), 6 at row 1, column 2 (115, red and blue) and 0 at row 1, column 0 (59, all
// three).
int dither_code(unsigned char red, unsigned char green, unsigned char blue, int row, int column) {
    const int t = dither_threshold(row, column);
    const bool r = red >= t, g = green >= t, b = blue >= t;
    if (r && g && b)
        return 0;
    if (r && g)
        return 7;
    if (r && b)
        return 6;
    if (g && b)
        return 5;
    if (b)
        return 4;
    if (g)
        return 3;
    if (r)
        return 2;
    return 1;
}

// The bytes a pass may use. A setting that is no positive number gives 0, which rows_per_pass
// turns into one row; text after the number is ignored. Without a setting, a machine with up to 62
// MiB gets 8 MiB and a larger one 16 MiB.
int64_t pass_budget(const char *maxmem, int64_t physical_memory) {
    if (maxmem != nullptr) {
        errno = 0;
        char *end = nullptr;
        const long long v = std::strtoll(maxmem, &end, 10);
        if (end != maxmem && errno == 0 && v > 0)
            return v;
        return 0; // one row a pass
    }
    return physical_memory < 0x3e00001 ? 0x800000 : 0x1000000;
}

// A budget below one row is raised to one row. With 16777216 bytes, 1000 columns and depth 24, a
// row counts 5000 bytes and 3355 rows fit, or all rows of the strip if there are fewer.
int rows_per_pass(int64_t budget, int columns, int depth, int rows) {
    const int64_t row_bytes = static_cast<int64_t>(columns) * (depth == 24 ? 5 : 3);
    const int64_t n = std::max(budget, row_bytes) / row_bytes;
    return static_cast<int>(std::min<int64_t>(n, rows));
}

int run(int argc, char **argv, FILE *in, int out) {
    Manager manager;
    return manager.run(argc, argv, in, out);
}

} // namespace dlinks::linkmgr
