// Printing: the hardcopy engine "ksmhe" runs on a temporary copy of the current algorithm. Its
// words are passed as an argument vector, so that no file name can add switches of its own.
#include "print.h"

#include "records.h"
#include "run_control.h"
#include "startup.h"
#include "usermenu.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "ksmde/roam.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// "updated_copy_of_<base name>__", or "updated_copy_of_current_alg" for an unsaved algorithm.
std::string copy_prefix(const Algorithm *a) {
    if (!a->Name || !a->Name[0])
        return "updated_copy_of_current_alg";
    std::string base = a->Name;
    if (const auto slash = base.find_last_of('/'); slash != std::string::npos)
        base.erase(0, slash + 1);
    if (const auto dot = base.find_last_of('.'); dot != std::string::npos)
        base.erase(dot);
    return "updated_copy_of_" + base + "__";
}

// A new temporary name with the extension; the file is made exclusively in the private
// temporary directory.
std::string temp_name(const std::string &prefix, const char *extension) {
    char *reserved = KSM_tempname(nullptr, prefix.c_str());
    if (!reserved)
        return {};
    std::string name = std::string(reserved) + extension;
    unlink(reserved);
    safe_free(reserved);
    return name;
}

} // namespace

void print_make_copies(std::string *a_name, std::string *, std::string *, std::string *) {
    DestStruct *dest = current_dest;
    Algorithm *a = dest ? dest->algorithm : nullptr;
    if (!a || !first_active_stream_in_alg(a))
        return;
    Algorithm *copy = nullptr;
    if (cp_algorithm_all(&copy, a) != 0 || !copy) {
        if (copy)
            ef_algorithm(copy);
        return;
    }
    // No annotation layer is edited while the annotation editor is not built: B, C and D stay
    // empty.
    const std::string name = temp_name(copy_prefix(a), ".alg");
    CanvasStruct *c = dest->canvas;
    const bool page_view = a->pagesize.PageConstraint != 0 && a->PageViewMode != 0;
    if (c && c->view_mode == 0 && !page_view && c->roam_view)
        KSMroam_calc_clip_extents(c->roam_view, &copy->TopLeftCorner, &copy->BottomRightCorner);
    if (!name.empty() && ep_algorithm(copy, name.c_str()) == 0)
        *a_name = name;
    else if (!name.empty())
        unlink(name.c_str());
    ef_algorithm(copy);
}

std::vector<std::string> print_command_words(const std::string &a, const std::string &b,
                                             const std::string &c, const std::string &d) {
    std::vector<std::string> words{"ksmhe", "-x"};
    if (!a.empty())
        words.insert(words.end(), {"-a", a});
    if (g_load_int_app_pref("Default PC Printing Flag", 1, "g_kestrum") != 0) {
        words.push_back("-P");
    } else {
        const char *hardcopy = p_current_config && p_current_config->DefaultHardcopy
                                   ? p_current_config->DefaultHardcopy
                                   : "";
        words.insert(words.end(), {"-h", hardcopy});
    }
    for (const auto &[flag, file] : {std::pair<const char *, const std::string *>{"-H", &a},
                                     {"-I", &b},
                                     {"-J", &c},
                                     {"-K", &d}})
        if (!file->empty())
            words.insert(words.end(), {flag, *file});
    if (dynamic_compilation_flag())
        words.push_back("-C");
    return words;
}

void open_hardcopy_cb(vobject *) {
    std::string a, b, c, d;
    print_make_copies(&a, &b, &c, &d);
    const std::vector<std::string> words = print_command_words(a, b, c, d);
    status_message("Opening: Print");
    std::vector<char *> argv;
    std::string line;
    for (const std::string &w : words) {
        argv.push_back(const_cast<char *>(w.c_str()));
        line += (line.empty() ? "" : " ") + w;
    }
    argv.push_back(nullptr);
    char error[512] = "";
    if (start_installed_program(argv.data(), error, sizeof error) != 0)
        g_pop_warning(nullptr, "Could not execute command: %s\nError was %s", line.c_str(), error);
}
