// Feeds extension strings, descriptions and names to the file chooser's filter rules: adding
// filters, the listing rule and extension completion. Each line of the input is one step:
//   A<extension>[\t<description>]   adds a pair (no tab: a null description)
//   C<extension>[\t<description>]   makes the pair the current filter, as given
//   L<name>                         asks whether a listing shows the name
//   N<name>                         completes the name (in a scratch directory of its own)
// The first byte gives the open mode and the type. The listing agrees with a plain reading of
// the rule over every extension of every entry; the list never holds an extension twice in one
// entry nor two entries of one description; a completed name is the name or the name followed
// by an extension of the list, ".kss" or ".ksv".
#include "chsr_rules.h"
#include "scratch_directory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

bool ends_ci(const std::string &name, const char *ext) {
    std::size_t n = std::strlen(ext);
    return n <= name.size() && strncasecmp(name.c_str() + name.size() - n, ext, n) == 0;
}

// The listing rule read plainly.
bool lists(const g_chsr_info &r, const std::string &name) {
    const char *first = r.current_extensions ? r.current_extensions[0] : nullptr;
    if (!r.filters || (first && std::strcmp(first, "*.*") == 0))
        return true;
    if (first && strcasecmp(first, ".all files") == 0)
        for (const g_chsr_ext *e = r.filters; e; e = e->next)
            for (std::size_t k = 0; e->extensions[k]; ++k)
                if (strcasecmp(e->extensions[k], ".all files") != 0 &&
                    ends_ci(name, e->extensions[k]))
                    return true;
    for (std::size_t k = 0; r.current_extensions && r.current_extensions[k]; ++k)
        if (ends_ci(name, r.current_extensions[k]))
            return true;
    return false;
}

void check_list(const g_chsr_info &r) {
    for (const g_chsr_ext *e = r.filters; e; e = e->next) {
        if (!e->extensions || !e->extensions[0])
            std::abort();
        for (std::size_t i = 0; e->extensions[i]; ++i)
            for (std::size_t j = i + 1; e->extensions[j]; ++j)
                if (std::strcmp(e->extensions[i], e->extensions[j]) == 0)
                    std::abort();
        for (const g_chsr_ext *o = e->next; o && e->description; o = o->next)
            if (o->description && std::strcmp(o->description, e->description) == 0)
                std::abort();
    }
}

bool completion_ok(const g_chsr_info &r, const std::string &name, const std::string &out) {
    if (out == name)
        return true;
    if (out.compare(0, name.size(), name) != 0)
        return false;
    const std::string tail = out.substr(name.size());
    if (tail == ".kss" || tail == ".ksv")
        return true;
    for (const g_chsr_ext *e = r.filters; e; e = e->next)
        for (std::size_t k = 0; e->extensions[k]; ++k)
            if (tail == e->extensions[k])
                return true;
    for (std::size_t k = 0; r.current_extensions && r.current_extensions[k]; ++k)
        if (tail == r.current_extensions[k])
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    static const bool in_scratch = chdir(fuzz_files::scratch_directory("chsrfuzz").c_str()) == 0;
    if (!in_scratch)
        std::abort();
    g_chsr_info r{};
    r.open_mode = data[0] & 1;
    r.type = (data[0] >> 1) % 42;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty())
            continue;
        std::string arg = line.substr(1), description;
        const bool has_description = arg.find('\t') != std::string::npos;
        if (has_description) {
            description = arg.substr(arg.find('\t') + 1);
            arg.resize(arg.find('\t'));
        }
        switch (line[0]) {
        case 'A':
            ksmguig::chsr_add_pair(&r, arg.c_str(),
                                   has_description ? description.c_str() : nullptr);
            ksmguig::chsr_add_all_supported(&r);
            check_list(r);
            break;
        case 'C': {
            const char *one[] = {arg.c_str(), nullptr};
            ksmguig::chsr_set_current(&r, one, description.c_str());
            break;
        }
        case 'L':
            if (ksmguig::chsr_lists(&r, arg.c_str(), false) != lists(r, arg))
                std::abort();
            if (!ksmguig::chsr_lists(&r, arg.c_str(), true))
                std::abort();
            break;
        case 'N':
            if (!completion_ok(r, arg, ksmguig::chsr_complete(&r, arg.c_str())))
                std::abort();
            break;
        default:
            break;
        }
    }
    ksmguig::chsr_free_filters(&r);
    return 0;
}
