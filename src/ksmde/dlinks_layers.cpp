// The dynamic-link layers of a window's algorithm: which layers are drawn, the file argument
// each link is given (with the window's temporary copy of the algorithm), the argument line
// sent to the link runner, and the PostScript cache files the runner writes per layer.

#include "dlinks.h"
#include "engine_internal.h"
#include "ksmde/canvas.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/records/algorithm.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

bool exists(const char *path) {
    struct stat st {};
    return path != nullptr && stat(path, &st) == 0;
}

// Writes the algorithm to a new temporary file once per window; false when it cannot.
bool ensure_alg_file(Algorithm *alg, char **alg_file, bool force_absolute) {
    // The name in *alg_file is the mark that the copy exists, so later layers share the one file.
    // The call that writes it also settles its path form: force_absolute has no effect once a name
    // is there.
    if (*alg_file != nullptr)
        return true;
    char *name = KSM_tempname(nullptr, "ksmpe");
    if (name == nullptr)
        return false;
    const int previous = KSM_get_fspecs_abs();
    if (force_absolute)
        KSM_set_fspecs_abs(1);
    // The path setting is put back before the result is looked at, so a failed write leaves it as
    // it was too.
    const int failed = ep_algorithm(alg, name);
    if (force_absolute)
        KSM_set_fspecs_abs(previous);
    // On failure the partial file and its name both go and *alg_file stays null, so the next call
    // tries afresh.
    if (failed != 0) {
        unlink(name);
        safe_free(name);
        return false;
    }
    *alg_file = name;
    return true;
}

// Matches the extension anywhere in the text, but only all in lower or all in upper case.
bool contains_ksv(const char *s) {
    return std::strstr(s, ".ksv") != nullptr || std::strstr(s, ".KSV") != nullptr;
}

} // namespace

// The comparison with editing splits the layers in two: false accepts those with BeingAnnotated at
// 0, true those where it is set, so no layer qualifies both ways.
bool ksmde_link_layer(const Surface *surface, const Stream *layer, bool editing) {
    return !surface->TurnedOff && !layer->TurnedOff && layer->Type == Stream_DynamicLink &&
           (layer->BeingAnnotated != 0) == editing && layer->Dataset != nullptr &&
           layer->Dataset[0] != '\0';
}

KsmdeFileArg ksmde_link_file_arg(Algorithm *alg, char **alg_file, const char *text, bool needs_alg,
                                 std::string &out) {
    out.clear();
    // The text must not be null here; KSMroam_link_file_arg tests for that before it calls.
    const std::string s = text;
    static const char kMarker[] = " $$ALG";
    const size_t marker = s.find(kMarker);
    if (marker != std::string::npos) {
        if (!ensure_alg_file(alg, alg_file, true))
            return KSMDE_ARG_NO_ALG;
        // The marker's leading blank belongs to it and is put back by hand. With the copy at
        // /tmp/a, "in.ps $$ALG -q" becomes "in.ps /tmp/a -q". Only the first marker is replaced,
        // and a marker takes precedence over needs_alg.
        out = s.substr(0, marker) + " " + *alg_file + s.substr(marker + sizeof kMarker - 1);
    } else if (needs_alg) {
        if (!ensure_alg_file(alg, alg_file, false))
            return KSMDE_ARG_NO_ALG;
        // With the copy at /tmp/a, "x.ksv" becomes "x.ksv""/tmp/a", each name in its own quotes.
        // These inner quotes survive in the argument line because the runner finds this field by
        // the outermost ones.
        if (contains_ksv(text))
            out = "\"" + s + "\"\"" + *alg_file + "\"";
        else if (!s.empty())
            out = s + " " + *alg_file;
        else
            out = *alg_file;
    } else {
        out = s;
    }
    // The given text is held to the limit as well as the result, and 1023 bytes is the most that
    // passes, leaving room for the end. A copy written above stays in *alg_file even when the
    // argument is refused.
    if (s.size() >= KSMDE_LINK_ARG_SIZE || out.size() >= KSMDE_LINK_ARG_SIZE) {
        out.clear();
        return KSMDE_ARG_TOO_LONG;
    }
    return KSMDE_ARG_OK;
}

namespace {

bool has_control(const char *s) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed, so accented
    // names are not refused. A blank passes, and callers that forbid it test for it themselves.
    for (; s != nullptr && *s != '\0'; ++s)
        if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7f)
            return true;
    return false;
}

} // namespace

const char *ksmde_link_line_refusal(const KSMroam_info *rinfo, const Stream *layer,
                                    const std::string &file_arg) {
    const CoordSpace &cs = rinfo->alg->coordspace;
    // Words the runner splits at blanks: none may hold a blank or a double quote either.
    const char *words[] = {layer->FilterProgramName, cs.datum, cs.projection, cs.units,
                           layer->PostScriptFilename};
    for (const char *w : words)
        if (has_control(w) || (w != nullptr && std::strpbrk(w, " \"") != nullptr))
            return "a name in its line holds a blank, a double quote or a control character";
    // The two quoted fields: the runner finds the file argument between the line's first double
    // quote and the third from its end, and the algorithm's name between the last two.
    if (has_control(file_arg.c_str()))
        return "its file argument holds a control character";
    // Blanks are fine inside the quotes, but a name such as a"b would add a fifth quote to a line
    // with four. The third from the end would then be the name's opening quote, and the file
    // argument would be read too long.
    if (has_control(rinfo->alg->Name) ||
        (rinfo->alg->Name != nullptr && std::strchr(rinfo->alg->Name, '"') != nullptr))
        return "the algorithm's name holds a double quote or a control character";
    return nullptr;
}

bool ksmde_link_line(const KSMroam_info *rinfo, const Stream *layer, const std::string &file_arg,
                     std::string &line) {
    const Algorithm *alg = rinfo->alg;
    const CoordSpace &cs = alg->coordspace;
    const char *type = cs.coordinate_type == CoordSys_RAW  ? "RAW"
                       : cs.coordinate_type == CoordSys_EN ? "EN"
                                                           : "LL";
    auto text = [](const char *s) { return s != nullptr ? s : ""; };
    // A missing quoted field is sent as one blank, so there is always something between its
    // quotes.
    auto quoted = [](const char *s) { return s != nullptr && *s != '\0' ? s : " "; };
    // Shifts a colour component down by 8 bits, so 65280 is sent as 255; a layer without colours
    // sends 0.
    auto top_byte = [layer](int i) {
        return layer->colour_count > 0 && layer->colours != nullptr ? long{layer->colours[i] >> 8}
                                                                    : 0L;
    };
    char buffer[KSMDE_LINK_LINE_SIZE];
    const int n = std::snprintf(
        buffer, sizeof buffer,
        "%s %s %s %s %s %s %.10lf %lf %lf %lf %lf %ld %ld %lf %lf \"%s\" \"%s\" %ld %ld %ld %ld "
        "%s\n",
        layer->LinkType != 0 ? "TRUECOLOR" : "MONOCOLOR", text(layer->FilterProgramName),
        text(cs.datum), text(cs.projection), type, text(cs.units), cs.rotation,
        alg->extra_point[0].x, alg->extra_point[0].y, alg->extra_point[1].x, alg->extra_point[1].y,
        long{rinfo->width}, long{rinfo->height}, alg->DotsPerInchAcross, alg->DotsPerInchDown,
        quoted(file_arg.c_str()), quoted(alg->Name), top_byte(0), top_byte(1), top_byte(2), 0L,
        text(layer->PostScriptFilename));
    // snprintf returns the length the whole line needs, so 4096 or more means it was cut. In that
    // case line is left untouched.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer)
        return false;
    line.assign(buffer, static_cast<size_t>(n));
    return true;
}

long ksmde_link_window_id(const KSMroam_info *rinfo) {
    return rinfo->window != nullptr ? long{rinfo->window->id} : 0L;
}

long ksmde_link_roam_id(const KSMroam_info *rinfo) {
    // The process id above a number of the roam info within the process: an address alone
    // repeats in another process with the same memory layout, and so would the bitmap's name.
    static std::mutex lock;
    static std::unordered_map<const KSMroam_info *, long> numbers;
    long number;
    {
        std::lock_guard<std::mutex> hold(lock);
        // The map's size is taken before the insertion, so the first roam info gets 0 and the next
        // 1, while a known one keeps its number. The lock covers lookup and insertion together, so
        // two threads cannot draw the same number.
        const auto [at, added] = numbers.try_emplace(rinfo, static_cast<long>(numbers.size()));
        number = at->second;
    }
    // Process 1234 with number 3 gives 1234 x 512 + 3 = 631811. The largest result is 2147483647,
    // which still fits a signed 32-bit long.
    return (static_cast<long>(getpid()) & 0x3FFFFF) << 9 | (number & 0x1FF);
}

extern "C" {

bool KSMroam_have_dlinks(KSMroam_info *rinfo) {
    if (rinfo == nullptr || rinfo->alg == nullptr)
        return false;
    for (Surface *s = rinfo->alg->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next)
            if (ksmde_link_layer(s, l, false))
                return true;
    return false;
}

bool KSMroam_editing_dlinks(KSMroam_info *rinfo) {
    if (rinfo == nullptr || rinfo->alg == nullptr)
        return false;
    for (Surface *s = rinfo->alg->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next)
            if (ksmde_link_layer(s, l, true))
                return true;
    return false;
}

// A null result covers a null text as well as both refusals, and *alg_file may have been set even
// then.
char *KSMroam_link_file_arg(Algorithm *alg, char **alg_file, const char *text, int needs_alg) {
    if (text == nullptr)
        return nullptr;
    std::string out;
    if (ksmde_link_file_arg(alg, alg_file, text, needs_alg != 0, out) != KSMDE_ARG_OK)
        return nullptr;
    return strsave(out.c_str());
}

void KSMroam_remove_alg_tempfile(KSMroam_info *rinfo) {
    if (rinfo->link_alg_file != nullptr && rinfo->link_alg_file[0] != '\0' &&
        exists(rinfo->link_alg_file))
        unlink(rinfo->link_alg_file);
    safe_free(rinfo->link_alg_file);
    // Clearing the name matters: ensure_alg_file takes any non-null name as a copy already
    // written.
    rinfo->link_alg_file = nullptr;
}

void KSMroam_rm_pscache_file(Stream *layer) {
    if (layer == nullptr || layer->PostScriptFilename == nullptr ||
        !exists(layer->PostScriptFilename))
        return;
    // A failed removal is tried once more after half a second, which blocks the calling thread.
    // The name is dropped whatever the second try gives.
    if (kestrum::sys::calls.unlink(layer->PostScriptFilename) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kestrum::sys::calls.unlink(layer->PostScriptFilename);
    }
    safe_free(layer->PostScriptFilename);
    layer->PostScriptFilename = nullptr;
}

void KSMroam_clean_ps_cache(KSMroam_info *rinfo) {
    if (rinfo == nullptr || rinfo->alg == nullptr)
        return;
    // Visits layers of every type, including those turned off, so a cache file written before a
    // layer was switched off goes too.
    for (Surface *s = rinfo->alg->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next)
            KSMroam_rm_pscache_file(l);
}

} // extern "C"

// Gives the same two numbers that KSMroam_start_link_runner puts in the bitmap name it passes to
// the runner, so both sides must keep using these functions.
void KSMroam_shared_bitmap_ids(const KSMroam_info *rinfo, long *window, long *view) {
    *window = rinfo ? ksmde_link_window_id(rinfo) : 0;
    *view = rinfo ? ksmde_link_roam_id(rinfo) : 0;
}
