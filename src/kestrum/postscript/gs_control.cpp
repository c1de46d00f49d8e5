// The interpreter child: starting gsnt in its three modes, feeding it the page prologue, the
// colour set-up of a link and the epilogue, and stopping it.

#include "kestrum/postscript/gs_control.h"
#include "kestrum/postscript/gs_info_record.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/platform/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int kStartErrorSize = 512;
constexpr int kStopWaitSeconds = 15;

void close_pipe(int &fd) {
    if (fd != -1)
        close(fd);
    fd = -1;
}

// Copies a new path into a caller's buffer of KSMGS_PATH_SIZE bytes and frees it.
int keep_path(char *path, const char *format, char *buffer) {
    int n = snprintf(buffer, KSMGS_PATH_SIZE, format, path);
    safe_free(path);
    if (n < 0 || n >= KSMGS_PATH_SIZE)
        return kss_error::internal_error("GSHOME path too long");
    return 0;
}

// Starts gsnt with the words after its path; the pipes, pid and running flag of the record.
int start_interpreter(KsmGsInfo *info, const char *program, const char *const *words) {
    const char *w[10] = {};
    int n = 0;
    for (; words[n] && n < 9; ++n)
        w[n] = words[n];
    char message[kStartErrorSize] = "";
    ksm_pid pid = -1;
    unsigned char rc =
        ksm_forkexec(&pid, &info->in_fd, &info->out_fd, &info->err_fd, message, sizeof message,
                     program, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], nullptr);
    if (rc != 0)
        return kss_error::internal_error(message);
    info->pid = pid;
    info->running = 1;
    return 0;
}

int send_text(int fd, const std::string &text) {
    return ksmgs_write(fd, text.data(), text.size());
}

const char *const kPrologue = "%!PS-Adobe-1.0\n"
                              "%%Kestrum 5.0\n"
                              "/Kestrum_dict 10000 dict def\n"
                              "Kestrum_dict begin\n"
                              "/KSMSG /setgray load def\n"
                              "/KSMSRGB /setrgbcolor load def\n"
                              "/KSMSHSB /sethsbcolor load def\n"
                              "/KSMSCMYK /setcmykcolor load def\n"
                              "/KSMGSshowpage /showpage load def\n"
                              "/showpage{}def\n"
                              "/KSMGSerasepage /erasepage load def\n"
                              "/erasepage{}def\n"
                              "/KSMGS_count 0 def\n"
                              "/KSMGS /gsave load def\n"
                              "/gsave {/KSMGS_count KSMGS_count 1 add def KSMGS}def\n"
                              "/KSMGR /grestore load def\n"
                              "/grestore {/KSMGS_count KSMGS_count 1 sub def KSMGR}def\n";

const char *const kPrompt = "/prompt {flush flushpage (KSMGS) print count 0 ne {(<) print count "
                            "=only} if (>) print flush} bind def\n";

// Every RGB or HSB component capped at 0.99 unless the colour is exactly white, and a CMYK
// white made faintly cyan, so that a true-colour link's colours stay visible on the overlay.
const char *const kTrueColourSetup = "/setrgbcolor{\n"
                                     "/srgbb exch def\n"
                                     "/srgbg exch def\n"
                                     "/srgbr exch def\n"
                                     "srgbb srgbg add srgbr add 3 ne{\n"
                                     "srgbr 0.99 gt{/srgbr 0.99 def}if\n"
                                     "srgbg 0.99 gt{/srgbg 0.99 def}if\n"
                                     "srgbb 0.99 gt{/srgbb 0.99 def}if}if\n"
                                     "srgbr srgbg srgbb KSMSRGB}def\n"
                                     "/sethsbcolor{\n"
                                     "/shsbb exch def\n"
                                     "/shsbs exch def\n"
                                     "/shsbh exch def\n"
                                     "shsbb shsbs add shsbh add 3 ne{\n"
                                     "shsbh 0.99 gt{/shsbh 0.99 def}if\n"
                                     "shsbs 0.99 gt{/shsbs 0.99 def}if\n"
                                     "shsbb 0.99 gt{/shsbb 0.99 def}if}if\n"
                                     "shsbh shsbs shsbb KSMSHSB}def\n"
                                     "/setcmykcolor{\n"
                                     "/scmykk exch def\n"
                                     "/scmyky exch def\n"
                                     "/scmykm exch def\n"
                                     "/scmykc exch def\n"
                                     "scmykc scmykm add scmyky add scmykk add 0 eq{\n"
                                     "/scmykc 0.008 def}if\n"
                                     "scmykc scmykm scmyky scmykk KSMSCMYK}def\n";

} // namespace

extern "C" {

int ksmgs_setup_ksm_gs_info(void) {
    return 0;
}

int ksmgs_startup_gs_common(KsmGsInfo *info, char *program, char *library_switch) {
    const char *home = getenv("GSHOME");
    if (home == nullptr)
        return kss_error::environment_variable_not_set("GSHOME");
    close_pipe(info->in_fd);
    close_pipe(info->out_fd);
    close_pipe(info->err_fd);
    safe_free(info->output_text);
    info->output_text = nullptr;
    safe_free(info->saved_text);
    info->saved_text = nullptr;

    char *path = nullptr;
    int rc = KSM_build_filepath(&path, home, "bin", "gsnt", nullptr);
    if (rc == 0)
        rc = keep_path(path, "%s", program);
    path = nullptr;
    if (rc == 0 && (rc = KSM_build_filepath(&path, home, "lib", nullptr)) == 0)
        rc = keep_path(path, "-I%s", library_switch);
    return rc;
}

int ksmgs_startup_gs(KsmGsInfo *info, int vector_drawing) {
    char record[512];
    int n = ksmgs_format_gs_info(info, record, sizeof record);
    if (n < 0 || static_cast<size_t>(n) >= sizeof record)
        return kss_error::internal_error("invalid interpreter display name");
    char dib_name[64];
    snprintf(dib_name, sizeof dib_name, "DIB%ld_%ld", info->window_id, info->backing_id);

    char program[KSMGS_PATH_SIZE], library[KSMGS_PATH_SIZE];
    if (int rc = ksmgs_startup_gs_common(info, program, library))
        return rc;
    if (vector_drawing) {
        const char *words[] = {"-ksm_vecdraw", "-ksm_gs_info", record, "-ksm_dib_name",
                               dib_name,       library,        "-",    nullptr};
        return start_interpreter(info, program, words);
    }
    // Map composition runs the files its caller writes into the private temporary directory.
    char *private_dir = KSM_get_private_temp_dir();
    const std::string read_dir = private_dir ? private_dir : "";
    safe_free(private_dir);
    if (read_dir.empty())
        return kss_error::internal_error("no private temporary directory for the interpreter");
    const char *words[] = {"-ksm_mapcomp", "-ksm_gs_info",  record,           "-ksm_dib_name",
                           dib_name,       "-ksm_read_dir", read_dir.c_str(), library,
                           "-q",           nullptr};
    return start_interpreter(info, program, words);
}

int ksmgs_startup_ps2rast_gs(KsmGsInfo *info, const char *device, const char *output_file,
                             int width, int height) {
    std::string output = output_file ? output_file : "";
    const char sep = KSM_get_native_file_sep();
    for (char &c : output)
        if (c == sep || c == '\\')
            c = '/';
    char program[KSMGS_PATH_SIZE], library[KSMGS_PATH_SIZE];
    if (int rc = ksmgs_startup_gs_common(info, program, library))
        return rc;
    const std::string device_switch = std::string("-sDEVICE=") + (device ? device : "");
    const std::string output_switch = "-sOUTPUTFILE=" + output;
    const std::string geometry = kestrum::text::format_text("-g%1dx%1d", width, height);
    const char *words[] = {
        "-ksm_vecprint",       library,          "-dNOPAUSE", device_switch.c_str(),
        output_switch.c_str(), geometry.c_str(), "-",         nullptr};
    return start_interpreter(info, program, words);
}

int ksmgs_send_gs_preview(int fd, const KsmGsInfo *info) {
    if (int rc = send_text(fd, kPrologue))
        return rc;
    const std::string geometry = kestrum::text::format_text(
        "/WidthI %d def\n/HeightI %d def\n/dpiX %lf def\n/dpiY %lf def\n/from72pt{%lf "
        "72 div mul}def\n/fromdevpt{72 %lf div mul}def\n/StripX %d def\n/StripY %d "
        "def\n/StripWidth %d def\n/StripHeight %d def\ngsave\n",
        info->width, info->height, info->dpi_x, info->dpi_y, info->dpi_x, info->dpi_x, 0, 0,
        info->width, info->height);
    if (int rc = send_text(fd, geometry))
        return rc;
    return send_text(fd, kPrompt);
}

int ksmgs_send_link_start(int fd, int true_colour, unsigned char red, unsigned char green,
                          unsigned char blue) {
    int rc = 0;
    if (true_colour)
        rc = send_text(fd, kTrueColourSetup);
    else
        rc = send_text(fd, kestrum::text::format_text(
                               "/setgray{1 exch sub dup 1 eq{pop 0.99}if\ndup %1.3lf mul "
                               "exch dup %1.3lf mul exch %1.3lf mul setrgbcolor}def\n",
                               red / 256.0, green / 256.0, blue / 256.0));
    if (rc == 0)
        rc = send_text(fd, "0 setgray\n");
    return rc;
}

int ksmgs_send_gs_postview(int fd, int quit) {
    return send_text(fd, quit ? "KSMGS_count { KSMGR } repeat\nKSMGSshowpage\nend\nquit\n"
                              : "KSMGS_count { KSMGR } repeat\nKSMGSshowpage\n");
}

int ksmgs_send_gs_flushpage(int fd) {
    return send_text(fd, "flushpage\n");
}

int ksmgs_write(int fd, const void *data, size_t count) {
    // Through the system-call table, so that tests can make writes short or fail.
    const auto *bytes = static_cast<const char *>(data);
    if (kestrum::fdio::transfer_full(count, [&](size_t done, size_t left) {
            return kestrum::sys::calls.write(fd, bytes + done, left);
        }))
        return 0;
    char text[64];
    snprintf(text, sizeof text, "ksmgs_write error(fd=%d):", fd);
    return kss_syserror::cannot_write_file(text);
}

int ksmgs_kill_gs(KsmGsInfo *info, int send_kill) {
    if (info->pid != -1) {
        if (send_kill)
            ksm_kill(info->pid, 15);
        int status = 0;
        if (KSM_waitpid(info->pid, &status, kStopWaitSeconds) == 0)
            win32_force_kill(info->pid);
    }
    info->stopped = 1;
    info->drawn = 1;
    info->running = 0;
    info->pid = -1;
    return 0;
}

int ksmgs_output_to_read(const KsmGsInfo *info, int seconds) {
    return info->out_fd >= 0 ? something_toread(info->out_fd, seconds) : 0;
}

int ksmgs_error_to_read(const KsmGsInfo *info, int seconds) {
    return info->err_fd >= 0 ? something_toread(info->err_fd, seconds) : 0;
}

} // extern "C"
