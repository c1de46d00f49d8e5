// Map items' attribute texts from outside turned into PostScript definitions: the item's rule is
// read from the installation with the text's values applied, and each user parameter is written
// as a definition. A String-like value must stay inside its PostScript string and a Font value is
// written only as a PostScript name.
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/map_compose.h"
#include "kestrum/records/legendrule.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The text between "(" and the ") def" that ends a string definition holds no unescaped
// parenthesis that closes it early.
bool string_stays_closed(const std::string &d) {
    const size_t open = d.find(" (");
    if (open == std::string::npos || d.size() < open + 7 || d.compare(d.size() - 6, 6, ") def\n"))
        return false;
    for (size_t i = open + 2; i < d.size() - 6; ++i) {
        if (d[i] == '\\') {
            ++i;
            continue;
        }
        if (d[i] == '(' || d[i] == ')')
            return false; // every parenthesis of a value is escaped
    }
    return true;
}

bool postscript_name(const std::string &s) {
    if (s.empty())
        return false;
    for (unsigned char c : s)
        if (!isalnum(c) && c != '-' && c != '_')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    LegendRule *rule = nullptr;
    if (KSS_create_legend_item(&rule, text.c_str()) != 0 || rule == nullptr) {
        ef_legendrule(rule);
        return 0;
    }
    static const int fd = memfd_create("legend_item_ps", MFD_CLOEXEC);
    for (int i = 0; i < rule->nr_params; ++i) {
        const UserParameter &p = rule->params[i];
        if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
            abort();
        int out = fd;
        psinfo ps{};
        KSMPSalloc_buffers(&ps);
        ps.fds = &out;
        ps.fd_count = 1;
        const int rc = output_map_user_param(&ps, &p);
        KSMPSflush(&ps);
        free_psinfo_data(&ps);
        std::string written(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
        if (pread(fd, written.data(), written.size(), 0) != static_cast<ssize_t>(written.size()))
            abort();
        std::string value = p.Default ? p.Default : "";
        const size_t first = value.find_first_not_of(" \t\r\n");
        value = first == std::string::npos
                    ? ""
                    : value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
        switch (p.Type) {
        case UserParam_String:
        case UserParam_List:
        case UserParam_Algorithm:
        case UserParam_DynamicLink:
            if (rc != 0 || !string_stays_closed(written))
                abort();
            break;
        case UserParam_Font:
            if ((rc == 0) != postscript_name(value) || (rc != 0 && !written.empty()))
                abort();
            break;
        default:
            if (rc != 0)
                abort();
        }
    }
    ef_legendrule(rule);
    return 0;
}
