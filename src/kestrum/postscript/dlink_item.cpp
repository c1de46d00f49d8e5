// Dynamic-link items of map compositions: the item's link program runs as a child with the
// fifteen link fields and its PostScript is copied into the item's box.

#include "kestrum/postscript/map_compose.h"

#include "param_text.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/map_file_names.h"
#include "kestrum/postscript/overlay_colour.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dlinkparam.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// Turns a dynamic-link rule into PostScript: gen_dlink reduces the rule's parameters to a file
// specification, builds the argument list, starts the link program and copies its output into the
// composition while WidthI and HeightI stand for the item's box. The child, its pipes and the
// temporary file belong to a LinkRun, so an early return cleans up as well. dlink_wait then turns
// the child's end into the item's result.
extern char **environ;

namespace {

// Process-wide limit in seconds, one day by default. gen_dlink loads it once per item, so a later
// change does not affect a child whose output is already being read.
std::atomic<int> g_wait_seconds{86400};

using kestrum::postscript::trimmed;

// With "%lf" the value gets six decimals, so 1.5 becomes "1.500000". Even the largest double takes
// under 320 characters this way, so the buffer does not cut it.
std::string printed(const char *format, double v) {
    char text[512];
    snprintf(text, sizeof text, format, v);
    return text;
}

// What one link item holds while it runs; all of it goes on every way out, a write error's
// unwinding included: the pipes are closed, a program that still runs is killed and reaped, the
// temporary algorithm file is removed.
struct LinkRun {
    // 0 means there is no child to clean up. gen_dlink sets it back to 0 once it has waited
    // itself, because the number may by then belong to another process.
    ksm_pid pid = 0;
    int in = -1, out = -1, err = -1;
    std::string temp;
    ~LinkRun() {
        close_pipes();
        if (pid > 0) {
            int status = 0;
            // A wait of 0 seconds only polls, and a result of 0 means the child still runs. The
            // second wait has no limit, which is why the kill must come first.
            if (KSM_waitpid(pid, &status, 0) == 0) {
                win32_force_kill(pid);
                KSM_waitpid(pid, &status, -1);
            }
            free_pid_table_entry(pid);
        }
        if (!temp.empty())
            unlink(temp.c_str());
    }
    void close_pipes() {
        // Each closed descriptor becomes -1, so the destructor can run this again after gen_dlink
        // has. Closing the same number twice could hit a descriptor opened in between.
        for (int *fd : {&in, &out, &err})
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
    }
};

int dlink_report_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Variadic because report_child_error2 also takes it as its reporting callback. The text is
// formatted in full before it goes to internal_error, whose code is returned so that callers can
// report and return in one statement.
int dlink_report_error(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string text = kestrum::text::vformat_text(format, ap);
    va_end(ap);
    return kss_error::internal_error(text.c_str());
}

// The process environment with KSM_OVERLAY_COLOR set to the colour: the child's own.
std::vector<std::string> child_environment(int red, int green, int blue) {
    std::vector<std::string> env;
    // An inherited KSM_OVERLAY_COLOR is left out, since with two entries of one name a lookup
    // could find the old one. 18 is the length of the name with its equals sign.
    for (char **e = environ; e != nullptr && *e != nullptr; ++e)
        if (strncmp(*e, "KSM_OVERLAY_COLOR=", 18) != 0)
            env.emplace_back(*e);
    char text[40];
    // Two digits per component, red first: 255, 128, 0 gives ff8000. The masks keep the low eight
    // bits, so 256 counts as 0.
    snprintf(text, sizeof text, "KSM_OVERLAY_COLOR=%06lx",
             (static_cast<unsigned long>(red & 0xff) << 16) |
                 (static_cast<unsigned long>(green & 0xff) << 8) |
                 static_cast<unsigned long>(blue & 0xff));
    env.emplace_back(text);
    return env;
}

} // namespace

extern "C" {

void set_dlink_wait_seconds(int seconds) {
    g_wait_seconds = seconds;
}

int dlink_read(int fd, void *buffer, int size) {
    // A read interrupted by a signal is repeated, so -1 stands for a real error and 0 for the end
    // of the output.
    for (;;) {
        const ssize_t n = read(fd, buffer, static_cast<size_t>(size));
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR)
            return -1;
    }
}

int dlink_wait(ksm_pid process, int error_fd, const char *program, int seconds) {
    if (process == -1)
        return dlink_report_error("Internal error: %s pid == -1", program);
    if (error_fd == -1)
        return dlink_report_error("Internal error: %s efd == -1", program);
    int status = 0;
    // The result has three cases: -1 for a failed wait, 0 for a child still running when the time
    // is up, otherwise the child has ended and status is valid.
    const ksm_pid done = KSM_waitpid(process, &status, seconds);
    if (done == -1)
        return dlink_report_error("waitpid() failed waiting for dlink(%s)", program);
    if (done == 0) {
        // Past its time: the program is ended and reaped before the item fails.
        win32_force_kill(process);
        KSM_waitpid(process, &status, -1);
        return dlink_report_error("dlink(%s) has failed to terminate properly", program);
    }
    if (status != 0) {
        int fd = error_fd;
        const std::string label = "Generate Dlink (" + std::string(program) + ")";
        report_child_error2(&fd, status, label.c_str(), dlink_report_error);
        return KSS_ERR_INTERNAL_ERROR;
    }
    return 0;
}

int gen_dlink(psinfo *ps, const LegendRule *rule, const VectorObject *object, const char *parent) {
    KSMPSprintf(ps, "%% in gen_dlink\n");
    KSMPSprintf(ps, "GS\n");
    KSMPSprintf(ps, "Clip { KSM_LINEPATH clip } if\n");
    KSMPSprintf(ps, "%% Sneaky way to fool ps to fit into bbox\n");
    // The outer sizes are saved because the link program's PostScript should see the box as its
    // whole page: with KSM_BBOX_BLX 100 and KSM_BBOX_TRX 400, WidthI becomes 300. The lines
    // written after the child has ended restore them.
    KSMPSprintf(ps, "/Real_WidthI WidthI def\n");
    KSMPSprintf(ps, "/Real_HeightI HeightI def\n");
    KSMPSprintf(ps, "/WidthI KSM_BBOX_TRX KSM_BBOX_BLX sub def\n");
    KSMPSprintf(ps, "/HeightI KSM_BBOX_TRY KSM_BBOX_BLY sub def\n");
    KSMPSprintf(ps, "KSM_BBOX_BLX KSM_BBOX_BLY translate\n");

    const UserParameter *param = nullptr;
    int count = 0;
    bool has_colour = false;
    int colour[3] = {0, 0, 0};
    // The loop runs through all parameters, even after a link is found, so that a second one is
    // counted and refused below.
    for (int i = 0; i < rule->nr_params; ++i) {
        const UserParameter &p = rule->params[i];
        if (p.Type == UserParam_DynamicLink) {
            ++count;
            param = &p;
        }
        if (KSS_strcasecmp(trimmed(p.Name).c_str(), "VectorColor") == 0) {
            has_colour = true;
            // strtok_r writes into its input, hence the copy. "255, 128" sets red and green and
            // leaves blue as it was, 0 at first; a fourth number is ignored.
            std::string text = p.Default ? p.Default : "";
            char *save = nullptr;
            int k = 0;
            for (char *t = strtok_r(text.data(), " \t,", &save); t != nullptr && k < 3;
                 t = strtok_r(nullptr, " \t,", &save))
                colour[k++] = static_cast<int>(strtol(t, nullptr, 10));
        }
    }
    if (count == 0)
        return kss_error::internal_error("No dynamic link parameters for a dynamic link map item");
    if (count > 1)
        return dlink_report_error("More than one (%d) dynamic link parameter for a map item",
                                  count);
    const DlinkParam *d = param->dlink;
    if (d == nullptr || d->LinkProgram == nullptr)
        return kss_error::internal_error("Dynamic link generation program is NULL");
    if (d->InitProgram == nullptr)
        return kss_error::internal_error("Dynamic link init program is NULL");

    std::string fspec;
    const char *value = param->Default ? param->Default : "";
    if (value[0] != '\0') {
        // The order of the tests matters: a value containing $$ALG is replaced whole by the
        // algorithm file, but only if there is one. A $$HIDDEN value passes through untouched, and
        // anything else is resolved as a file name relative to parent.
        if (ps->alg_file != nullptr && strstr(value, "$$ALG") != nullptr) {
            fspec = ps->alg_file;
        } else if (strstr(value, "$$HIDDEN") != nullptr) {
            fspec = value;
        } else {
            char *long_name = nullptr;
            if (int rc = map_comp_data_long_fspec(value, &long_name, d->ChooserString, parent);
                rc != 0) {
                safe_free(long_name);
                return rc;
            }
            fspec = long_name ? long_name : "";
            safe_free(long_name);
        }
    } else {
        if (ps->alg_file == nullptr || d->DefaultString == nullptr)
            return kss_error::internal_error("Dynamic link file specification is NULL");
        if (strstr(d->DefaultString, "$$ALG") != nullptr)
            fspec = ps->alg_file;
    }

    LinkRun run;
    // Links with this chooser also get an algorithm, joined to the specification by a bar, as in
    // "a.ksv|b.alg". If the composition has no algorithm file, the one in memory is written to a
    // temporary file for the child.
    if (d->ChooserString != nullptr && strcmp(d->ChooserString, ".ksv") == 0) {
        std::string alg;
        if (ps->alg_file != nullptr) {
            alg = ps->alg_file;
        } else {
            if (ps->algorithm == nullptr)
                return kss_error::no_algorithm();
            char *name = KSM_tempname(nullptr, "ksmpe");
            if (name == nullptr)
                return kss_error::cannot_open_file("ksmpe");
            // Recorded before ep_algorithm writes to it, so that LinkRun removes the file even
            // when the write fails.
            run.temp = name;
            safe_free(name);
            if (int rc = ep_algorithm(ps->algorithm, run.temp.c_str()); rc != 0)
                return rc;
            alg = run.temp;
        }
        fspec += "|" + alg;
    }

    int blx, bly, trx, try_;
    if (int rc = get_map_item_bbox(ps, object, &blx, &bly, &trx, &try_); rc != 0)
        return rc;
    Dscoord c1{}, c2{};
    if (int rc = get_map_item_corners(ps, object, &c1, &c2); rc != 0)
        return rc;

    const LinkInitData *link = ps->link;
    if (link == nullptr)
        return kss_error::internal_error("No link record for a dynamic link map item");
    const CoordSpace &cs = link->coordspace;
    const char *type = coordsystype_to_string(cs.coordinate_type);
    // The order is the child's argument order, so a missing text is passed as an empty string to
    // keep later fields in place. Slot 0 is filled with the program's path below. Box sizes count
    // both edges: 100 to 399 gives 300.
    std::vector<std::string> fields = {
        "",
        "POSTSCRIPT",
        cs.datum ? cs.datum : "",
        cs.projection ? cs.projection : "",
        type ? type : "",
        cs.units ? cs.units : "",
        printed("%lf", cs.rotation),
        printed("%lf", c1.x),
        printed("%lf", c1.y),
        printed("%lf", c2.x),
        printed("%lf", c2.y),
        std::to_string(trx - blx + 1),
        std::to_string(try_ - bly + 1),
        printed("%lf", link->DotsPerInchAcross),
        printed("%lf", link->DotsPerInchDown),
        fspec,
    };

    // Only a bare program name found in the installation's KSMBIN is started.
    char message[512] = "";
    char *path = nullptr;
    if (KSM_find_installed_program(d->LinkProgram, &path, message, sizeof message) != 0) {
        safe_free(path);
        return dlink_report_error("problem forking dlink program '%s' (%s)", d->LinkProgram,
                                  message);
    }
    fields[0] = path;
    safe_free(path);
    std::vector<char *> argv;
    // argv points into the strings of fields, which must not change or be destroyed before the
    // child is started.
    for (std::string &f : fields)
        argv.push_back(f.data());
    argv.push_back(nullptr);

    // The vector colour reaches the child through its own environment; the process keeps its
    // overlay colour.
    std::vector<std::string> env;
    std::vector<char *> envp;
    int r, g, b;
    // envp stays empty, and null is passed on, unless the rule has a VectorColor and
    // get_ksm_overlay_color succeeds. env must outlive the start, as envp points into it.
    if (has_colour && get_ksm_overlay_color(&r, &g, &b) == 0) {
        env = child_environment(colour[0], colour[1], colour[2]);
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    if (ksm_forkexecvpe(&run.pid, &run.in, &run.out, &run.err, message, sizeof message, argv.data(),
                        envp.empty() ? nullptr : envp.data()) != 0) {
        // No child was started, so LinkRun must not wait for or kill one.
        run.pid = 0;
        return dlink_report_error("problem forking dlink program '%s' (%s)", d->LinkProgram,
                                  message);
    }
    close(run.in); // the program reads nothing from us
    run.in = -1;

    const int seconds = g_wait_seconds;
    char buffer[4096];
    // The limit applies to each wait for output, not to the whole run, so a child that keeps
    // writing may take longer. Blocks are copied as they come, by length, and may break anywhere
    // in the text.
    while (something_toread(run.out, seconds) > 0) {
        const int n = dlink_read(run.out, buffer, sizeof buffer);
        if (n <= 0)
            break;
        KSMPSwrite(ps, buffer, n);
    }
    // The wait comes before close_pipes because a failing child's message is reported through
    // run.err, which must still be open.
    const int rc = dlink_wait(run.pid, run.err, d->LinkProgram, seconds);
    free_pid_table_entry(run.pid);
    run.pid = 0;
    run.close_pipes();
    // Written whether or not the child succeeded, so what follows in the composition gets the
    // outer sizes back; the child's result is returned afterwards.
    KSMPSprintf(ps, "/WidthI Real_WidthI def\n");
    KSMPSprintf(ps, "/HeightI Real_HeightI def\n");
    KSMPSprintf(ps, "GR\n");
    return rc;
}

} // extern "C"
