// gsnt: the suite's PostScript interpreter, on Ghostscript's library. Usage:
//   gsnt -ksm_vecdraw -ksm_gs_info "RECORD" -ksm_dib_name NAME [-Idir] -
//       draws the program on its standard input into the shared bitmap NAME
//   gsnt -ksm_mapcomp -ksm_gs_info "RECORD" -ksm_dib_name NAME [-ksm_read_dir DIR] [-Idir] -q
//       the same, statement by statement: the interactive executive, whose prompt procedure
//       the caller defines; PostScript may read the files of DIR (a directory of the user's own
//       of mode 0700), where the caller writes what it asks to have run
//   gsnt -ksm_vecprint [-Idir] -dNOPAUSE -sDEVICE=raw24|raw1 -sOUTPUTFILE=FILE -gWxH -
//       rasterises the program on its standard input into FILE
// The interpreter always runs with its file protection on (-dSAFER): the PostScript it is fed
// comes from link programs, caches and map items, and may open no file but the interpreter's
// own fonts and resources. The window modes draw on a page of their own that starts white and
// composite the cells it paints into the shared bitmap at each flushpage and showpage, so the
// picture under the overlay is never wiped; each composite leaves the page white again.

#include "options.h"
#include "raster_file.h"
#include "shared_bitmap.h"

#include "kestrum/platform/fd_io.h"
#include "kestrum/vector/font_configuration.h"

#include <cstddef> // before the display device's header, which uses size_t
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <ghostscript/gdevdsp.h>
#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

namespace gsnt {

namespace {

// What the wrapped flushpage prints: the library's flushpage does not reach the display
// device's callbacks, so gsnt sees the request in its own output stream.
const std::string kFlushMarker = "\033[gsnt flushpage]\033";
const char *const kSetup = "/flushpage { (\\033[gsnt flushpage]\\033) print flush } bind def";

struct Session {
    Options options;
    PageView page;
    SharedBitmap bitmap;
    bool bitmap_tried = false;
    bool bitmap_ok = false;
    RasterFile raster;
    std::string carry; // output that may be the start of the marker
    // In map composition the caller learns that a statement has run from the output after it
    // (the prompt), so a flush composites just before the next output goes out: the item's own
    // flushpage and the prompt's that follows cost one composite.
    bool composite_due = false;

    bool window_mode() const { return options.mode != Mode::rasterising; }

    void message(const std::string &text) {
        const std::string line = "gsnt: " + text + "\n";
        kestrum::fdio::write_full(2, line.data(), line.size());
    }

    void composite() {
        composite_due = false;
        if (!bitmap_tried) {
            bitmap_tried = true;
            std::string why = bitmap.open(options.dib_name);
            bitmap_ok = why.empty();
            if (!bitmap_ok)
                message(why + "; nothing is drawn");
        }
        if (bitmap_ok)
            bitmap.composite(page);
    }

    int show_page() {
        if (window_mode()) {
            composite();
            return 0;
        }
        std::string why = raster.write_page(page);
        if (why.empty())
            return 0;
        message(why);
        return gs_error_ioerror;
    }

    void composite_if_due() {
        if (composite_due)
            composite();
    }

    void emit(const std::string &text) {
        if (text.empty())
            return;
        composite_if_due();
        kestrum::fdio::write_full(1, text.data(), text.size());
    }

    void output(const char *text, int length) {
        carry.append(text, static_cast<size_t>(length));
        for (size_t at; (at = carry.find(kFlushMarker)) != std::string::npos;) {
            emit(carry.substr(0, at));
            carry.erase(0, at + kFlushMarker.size());
            if (options.mode == Mode::map_composition)
                composite_due = true;
            else if (window_mode())
                composite();
        }
        size_t keep = std::min(carry.size(), kFlushMarker.size() - 1);
        while (keep > 0 && carry.compare(carry.size() - keep, keep, kFlushMarker, 0, keep) != 0)
            --keep;
        emit(carry.substr(0, carry.size() - keep));
        carry.erase(0, carry.size() - keep);
    }
};

Session *session_of(void *handle) {
    return static_cast<Session *>(handle);
}

int on_open(void *, void *) {
    return 0;
}
int on_preclose(void *handle, void *) {
    session_of(handle)->composite_if_due();
    session_of(handle)->page = PageView{};
    return 0;
}
int on_close(void *, void *) {
    return 0;
}
int on_presize(void *, void *, int, int, int, unsigned int) {
    return 0;
}
int on_size(void *handle, void *, int width, int height, int raster, unsigned int,
            unsigned char *image) {
    Session *s = session_of(handle);
    s->page.pixels = image;
    s->page.writable = image; // what was composited is taken off the page
    s->page.width = width;
    s->page.height = height;
    s->page.row_bytes = raster > 0 ? static_cast<size_t>(raster) : 0;
    return 0;
}
int on_sync(void *handle, void *) {
    Session *s = session_of(handle);
    if (s->window_mode())
        s->composite();
    return 0;
}
int on_page(void *handle, void *, int, int) {
    return session_of(handle)->show_page();
}

display_callback callbacks = {
    sizeof(display_callback),
    DISPLAY_VERSION_MAJOR,
    DISPLAY_VERSION_MINOR,
    on_open,
    on_preclose,
    on_close,
    on_presize,
    on_size,
    on_sync,
    on_page,
    nullptr, // update
    nullptr, // memalloc: Ghostscript's own
    nullptr, // memfree
    nullptr, // separation
    nullptr, // adjust_band_height
    nullptr, // rectangle_request: pages are held whole
};

int callout(void *, void *handle, const char *device, int id, int size, void *data) {
    if (device == nullptr || std::string(device) != "display" ||
        id != DISPLAY_CALLOUT_GET_CALLBACK ||
        size < static_cast<int>(sizeof(gs_display_get_callback_t)))
        return gs_error_unknownerror;
    auto *get = static_cast<gs_display_get_callback_t *>(data);
    get->callback = &callbacks;
    get->caller_handle = handle;
    return 0;
}

int write_out(void *handle, const char *text, int length) {
    session_of(handle)->output(text, length);
    return length;
}

int write_err(void *, const char *text, int length) {
    kestrum::fdio::write_full(2, text, static_cast<size_t>(length));
    return length;
}

std::vector<std::string> interpreter_arguments(const Options &o) {
    char format[64], size[64];
    snprintf(format, sizeof format, "-dDisplayFormat=%d",
             static_cast<int>(DISPLAY_COLORS_RGB) | static_cast<int>(DISPLAY_ALPHA_NONE) |
                 static_cast<int>(DISPLAY_DEPTH_8) | static_cast<int>(DISPLAY_BIGENDIAN) |
                 static_cast<int>(DISPLAY_TOPFIRST));
    // The PostScript draws in device cells from the bottom-left corner (its prologue tells it
    // the resolution, which from72pt applies): a cell a unit, Ghostscript's default at 72 dpi.
    if (o.mode == Mode::rasterising)
        snprintf(size, sizeof size, "-g%dx%d", o.page_width, o.page_height);
    else
        snprintf(size, sizeof size, "-g%dx%d", o.record.width, o.record.height);
    std::vector<std::string> a = {"gsnt", "-dSAFER", "-dNOPAUSE", "-q", "-sDEVICE=display",
                                  format, size,      "-r72"};
    if (o.mode != Mode::map_composition)
        a.push_back("-dBATCH");
    for (const std::string &dir : o.library_dirs)
        a.push_back("-I" + dir);
    return a;
}

// The file protection lets PostScript read, write and delete files in the temporary directory;
// here it may only read the interpreter's fonts and resources. The temporary directory is fixed
// before the interpreter starts, so that the permission it makes of it is known and taken back.
constexpr const char *kTemporaryDirectory = "/tmp";

void fix_temporary_directory() {
    unsetenv("TEMP");
    unsetenv("TMP");
    setenv("TMPDIR", kTemporaryDirectory, 1);
}

void withdraw_file_permissions(void *instance, const std::string &read_dir) {
    gsapi_purge_control_paths(instance, GS_PERMIT_FILE_WRITING);
    gsapi_purge_control_paths(instance, GS_PERMIT_FILE_CONTROL);
    gsapi_remove_control_path(instance, GS_PERMIT_FILE_READING,
                              (std::string(kTemporaryDirectory) + "/*").c_str());
    // The caller's private directory, where it writes the files it asks to have run.
    if (!read_dir.empty())
        gsapi_add_control_path(instance, GS_PERMIT_FILE_READING, (read_dir + "/*").c_str());
}

int run(Session &s) {
    void *instance = nullptr;
    if (gsapi_new_instance(&instance, &s) < 0) {
        s.message("cannot start the interpreter");
        return 1;
    }
    gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8);
    gsapi_set_stdio(instance, nullptr, write_out, write_err);
    gsapi_register_callout(instance, callout, &s);

    std::vector<std::string> args = interpreter_arguments(s.options);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    fix_temporary_directory();
    int code = gsapi_init_with_args(instance, static_cast<int>(argv.size()), argv.data());
    int exit_code = 0;
    if (code == 0) {
        withdraw_file_permissions(instance, s.options.read_dir);
        code = gsapi_run_string(instance, kSetup, 0, &exit_code);
    }
    if (code == 0)
        code = gsapi_run_string(instance,
                                s.options.read_input ? ".runstdin" : "systemdict /start get exec",
                                0, &exit_code);
    const int end = gsapi_exit(instance);
    gsapi_delete_instance(instance);
    s.emit(s.carry);
    s.carry.clear();
    if (code == gs_error_Quit)
        code = 0;
    return code == 0 && end == 0 ? 0 : 1;
}

} // namespace

} // namespace gsnt

int main(int argc, char **argv) {
    gsnt::Session session;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string why = gsnt::parse_options(args, session.options);
    if (!why.empty()) {
        session.message(why);
        return 1;
    }
    if (session.options.mode == gsnt::Mode::rasterising) {
        why = session.raster.open(session.options.output_file, session.options.device == "raw1");
        if (!why.empty()) {
            session.message(why);
            return 1;
        }
    }
    // Ghostscript lists the system's fonts through fontconfig's configuration of the process.
    kestrum::load_font_configuration();
    return gsnt::run(session);
}
