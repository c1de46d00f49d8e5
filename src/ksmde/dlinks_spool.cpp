// Spooling a window's links to its runner: "LINK_ARGS" and the argument line of every drawable
// dynamic-link layer, then "LINK_GO_BS". A layer whose program is not a plain name of a program
// in KSMBIN, or whose line or file argument would not fit, is skipped with an error; a failed
// write ends the run.

#include "dlinks.h"
#include "engine_internal.h"

#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

bool ends_with_nocase(const std::string &s, const char *tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Whether the layer's FileExtent makes the file argument carry the algorithm file.
bool wants_algorithm(const std::string &extent) {
    return extent.find("$$ALG") != std::string::npos || ends_with_nocase(extent, ".ksv") ||
           ends_with_nocase(extent, ".ksv $$ALG") || ends_with_nocase(extent, ".map") ||
           ends_with_nocase(extent, ".map $$ALG");
}

void refuse(const std::string &why) {
    ksmde_cb_error(ROAM_FAIL_VECTOR, nullptr, why.c_str(), 0);
}

// The layer's program: a plain name of an executable of KSMBIN, never a path.
bool program_allowed(const Stream *layer) {
    char *path = nullptr;
    char msg[512] = "";
    const int failed = KSM_find_installed_program(layer->FilterProgramName, &path, msg,
                                                  static_cast<int>(sizeof msg));
    safe_free(path);
    if (failed != 0 || layer->FilterProgramName == nullptr ||
        std::strcmp(layer->FilterProgramName, ".") == 0) {
        refuse(std::string("Dynamic link \"") + (layer->Dataset ? layer->Dataset : "") +
               "\" not drawn: " + msg);
        return false;
    }
    return true;
}

// The cache file name a layer keeps; the empty placeholder file is removed at once, so that
// only a file the runner wrote exists under that name.
bool give_cache_name(Stream *layer) {
    if (layer->PostScriptFilename != nullptr)
        return true;
    char *name = KSM_tempname(nullptr, "decps");
    if (name == nullptr)
        return false;
    unlink(name);
    layer->PostScriptFilename = name;
    return true;
}

enum class Sent { ok, skipped, stop };

// The file argument of one layer (an empty text when the algorithm file cannot be written).
Sent file_argument(KSMroam_info *rinfo, const Stream *layer, std::string &arg) {
    const std::string extent = layer->FileExtent != nullptr ? layer->FileExtent : "";
    KsmdeFileArg made = KSMDE_ARG_OK;
    if (!extent.empty() && extent[0] == '.') {
        char *absolute = nullptr;
        if (KSM_build_abs_fspec(&absolute, nullptr, layer->Dataset) != 0 || absolute == nullptr) {
            safe_free(absolute);
            return Sent::stop;
        }
        if (wants_algorithm(extent)) {
            made = ksmde_link_file_arg(rinfo->alg, &rinfo->link_alg_file, absolute, true, arg);
        } else {
            arg = absolute;
            if (arg.size() >= KSMDE_LINK_ARG_SIZE)
                made = KSMDE_ARG_TOO_LONG;
        }
        safe_free(absolute);
    } else if (extent == "$$ALG") {
        made = ksmde_link_file_arg(rinfo->alg, &rinfo->link_alg_file, "", true, arg);
    } else {
        made = ksmde_link_file_arg(rinfo->alg, &rinfo->link_alg_file, layer->Dataset, false, arg);
    }
    if (made == KSMDE_ARG_TOO_LONG) {
        refuse(std::string("Dynamic link \"") + layer->Dataset +
               "\" not drawn: its file argument is too long");
        return Sent::skipped;
    }
    if (made == KSMDE_ARG_NO_ALG)
        arg.clear();
    return Sent::ok;
}

bool send(KSMroam_info *rinfo, const std::string &bytes, int retry) {
    return KSMroam_write_link_runner(rinfo, bytes.data(), bytes.size(), retry) ==
           static_cast<long>(bytes.size());
}

} // namespace

extern "C" {

bool KSMroam_spool_dlinks(KSMroam_info *rinfo) {
    if (rinfo == nullptr || rinfo->alg == nullptr || !KSMroam_have_dlinks(rinfo))
        return false;
    if (!KSMroam_start_link_runner(rinfo))
        return false;
    ksmde_cb_info(ROAMCB_VECTOR_START, rinfo);
    // A run that cannot go on is ended at once, so that the window leaves vector processing.
    auto end_run = [rinfo]() {
        rinfo->links_running = 0;
        ksmde_cb_info(ROAMCB_VECTOR_DONE, rinfo);
        return false;
    };
    for (Surface *s = rinfo->alg->surfaces; s != nullptr; s = s->next) {
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            if (!ksmde_link_layer(s, l, false) || !program_allowed(l))
                continue;
            if (!give_cache_name(l)) {
                refuse(std::string("Dynamic link \"") + l->Dataset +
                       "\" not drawn: no PostScript cache file could be made");
                continue;
            }
            std::string arg, line;
            const Sent got = file_argument(rinfo, l, arg);
            if (got == Sent::stop)
                return end_run();
            if (got == Sent::skipped)
                continue;
            if (const char *why = ksmde_link_line_refusal(rinfo, l, arg)) {
                refuse(std::string("Dynamic link \"") + l->Dataset + "\" not drawn: " + why);
                continue;
            }
            if (!ksmde_link_line(rinfo, l, arg, line)) {
                refuse(std::string("Dynamic link \"") + l->Dataset +
                       "\" not drawn: its argument line is too long");
                continue;
            }
            if (!send(rinfo, "LINK_ARGS\n", 1) || !send(rinfo, line, 0))
                return end_run();
        }
    }
    if (!send(rinfo, "LINK_GO_BS\n", 0))
        return end_run();
    rinfo->links_running = 1;
    return true;
}

} // extern "C"
