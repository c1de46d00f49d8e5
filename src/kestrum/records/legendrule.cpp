// Legend rules (block LegendRule) and their files in the installation.

#include "kestrum/records/legendrule.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/hardcopy.h"

#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

enum {
    LEGENDRULE_DESCRIPTION = 1,
    LEGENDRULE_COMMENTS = 3,
    LEGENDRULE_PARAM = 4,
    LEGENDRULE_GENERATE = 5,
    LEGENDRULE_PSLIB = 6,
    LEGENDRULE_PSEXEC = 7,
    LEGENDRULE_HINTS = 8,
};

const KssMember legendrule_table[] = {
    {LEGENDRULE_DESCRIPTION, "Description", VTYPE_STRING, nullptr},
    {LEGENDRULE_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {LEGENDRULE_HINTS, "MapHints", VTYPE_BLOCK, nullptr},
    {LEGENDRULE_PARAM, "UserParameter", VTYPE_BLOCK, nullptr},
    {LEGENDRULE_GENERATE, "Generate", VTYPE_BLOCK, nullptr},
    {LEGENDRULE_PSLIB, "PSLibIncludeFiles", VTYPE_BLOCK, nullptr},
    {LEGENDRULE_PSEXEC, "PSExecIncludeFiles", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

struct RuleRead {
    LegendRule *r = nullptr;
    bool hints = false;
    std::vector<UserParameter> params;
};

void replace_list(char ***list, int32_t *count, char **files, int32_t n) {
    ef_psinclude(*list, *count);
    *list = files;
    *count = n;
}

void read_legendrule_member(void *record, KssMemberValue *v) {
    auto *state = static_cast<RuleRead *>(record);
    LegendRule *r = state->r;
    switch (v->code) {
    case LEGENDRULE_DESCRIPTION:
        take_string(&r->Description, v->v.s);
        break;
    case LEGENDRULE_COMMENTS:
        take_string(&r->Comments, v->v.s);
        break;
    case LEGENDRULE_HINTS:
        eg_maphints_noalloc(&r->hints, nullptr);
        state->hints = true;
        break;
    case LEGENDRULE_PARAM: {
        UserParameter p{};
        eg_userparam_noalloc(&p, nullptr);
        state->params.push_back(p);
        break;
    }
    case LEGENDRULE_GENERATE: {
        int32_t *types = nullptr;
        int32_t n = 0;
        eg_generate_spec(&types, nullptr, &n);
        ef_generate(r->generate);
        r->generate = types;
        r->nr_generate = n;
        break;
    }
    case LEGENDRULE_PSLIB:
    case LEGENDRULE_PSEXEC: {
        char **files = nullptr;
        int32_t n = 0;
        if (v->code == LEGENDRULE_PSLIB) {
            eg_pslibinclude_spec(&files, nullptr, &n);
            replace_list(&r->pslib, &r->nr_pslib, files, n);
        } else {
            eg_psexecinclude_spec(&files, nullptr, &n);
            replace_list(&r->psexec, &r->nr_psexec, files, n);
        }
        break;
    }
    default:
        free_member_value(v);
        break;
    }
}

void write_legendrule_members(const void *record) {
    auto *r = static_cast<LegendRule *>(const_cast<void *>(record));
    ep_line(&r->Description, LEGENDRULE_DESCRIPTION, legendrule_table);
    ep_line(&r->Comments, LEGENDRULE_COMMENTS, legendrule_table);
    ep_maphints(&r->hints, nullptr);
    for (int32_t i = 0; i < r->nr_params; ++i)
        ep_userparam(&r->params[i], nullptr);
    if (r->nr_generate > 0)
        ep_generate_spec(r->generate, nullptr, r->nr_generate);
    if (r->nr_pslib > 0)
        ep_pslibinclude_spec(r->pslib, nullptr, r->nr_pslib);
    if (r->nr_psexec > 0)
        ep_psexecinclude_spec(r->psexec, nullptr, r->nr_psexec);
}

char **copy_names(char **names, int32_t count) {
    char **c = alloc_array<char *>(static_cast<size_t>(count > 0 ? count : 0) + 1);
    for (int32_t i = 0; i < count; ++i)
        c[i] = names[i] ? strsave(names[i]) : nullptr;
    return c;
}

// A rule is named "category/rule" or "rule": at most two parts, none empty, none beginning
// with ".", none holding "..", never absolute; the "\\" of an older file counts as "/". The name
// with "/" separators in *out.
bool rule_name(const char *name, std::string *out) {
    std::string n(name);
    for (char &c : n)
        if (c == '\\')
            c = '/';
    const size_t sep = n.find('/');
    if (n.find("..") != std::string::npos ||
        (sep != std::string::npos && n.find('/', sep + 1) != std::string::npos))
        return false;
    const std::string first = n.substr(0, sep);
    const std::string second = sep == std::string::npos ? std::string("x") : n.substr(sep + 1);
    for (const std::string &part : {first, second})
        if (part.empty() || part[0] == '.')
            return false;
    *out = n;
    return true;
}

int rule_path(const char *name, char **path, bool rel4) {
    *path = nullptr;
    if (name == nullptr)
        return kss_error::null_file_spec();
    std::string named;
    if (!rule_name(name, &named))
        return kss_error::message_f("Legend rule \"%s\" refused: a rule is named \"category/rule\" "
                                    "inside the legend rule folder",
                                    name);
    char *home = KSM_get_kestrum_dir();
    std::string dir = home ? home : "";
    safe_free(home);
    if (dir.empty())
        return kss_error::environment_variable_not_set("KESTRUM");
    char *file = KSM_replace_ext(named.c_str(), ".ldd");
    std::string f = file ? file : named + ".ldd";
    safe_free(file);
    return KSM_build_filepath(path, dir.c_str(), "legendrules", rel4 ? "rel4" : f.c_str(),
                              rel4 ? f.c_str() : nullptr, nullptr);
}

} // namespace

extern "C" {

int ea_legendrule(LegendRule **rule) {
    *rule = alloc_record<LegendRule>();
    return 0;
}

int ef_legendrule(LegendRule *r) {
    if (r == nullptr)
        return 0;
    clear_string(&r->Description);
    clear_string(&r->name);
    clear_string(&r->Comments);
    ef_userparams(r->params, r->nr_params);
    ef_generate(r->generate);
    ef_psinclude(r->pslib, r->nr_pslib);
    ef_psinclude(r->psexec, r->nr_psexec);
    safe_free(r);
    return 0;
}

int eg_legendrule(LegendRule **rule, const char *path) {
    HeaderLock lock;
    ea_legendrule(rule);
    RuleRead state;
    state.r = *rule;
    int result = eg_general(&state, path, "LegendRule", legendrule_table, read_legendrule_member);
    LegendRule *r = *rule;
    r->nr_params = static_cast<int32_t>(state.params.size());
    r->params = alloc_array<UserParameter>(state.params.size() + 1);
    for (size_t i = 0; i < state.params.size(); ++i)
        r->params[i] = state.params[i];
    if (!state.hints)
        df_maphints_noalloc(&r->hints);
    return result;
}

int ep_legendrule(LegendRule *rule, const char *path) {
    return ep_general(rule, path, "LegendRule", write_legendrule_members);
}

int cp_legendrule(LegendRule **out, const LegendRule *s) {
    if (s == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_legendrule(out);
    LegendRule *c = *out;
    c->Description = s->Description ? strsave(s->Description) : nullptr;
    c->name = s->name ? strsave(s->name) : nullptr;
    c->Comments = s->Comments ? strsave(s->Comments) : nullptr;
    c->hints = s->hints;
    c->nr_params = s->nr_params;
    c->params = alloc_array<UserParameter>(static_cast<size_t>(s->nr_params) + 1);
    for (int32_t i = 0; i < s->nr_params; ++i)
        cp_userparam_noalloc(&c->params[i], &s->params[i]);
    c->nr_generate = s->nr_generate;
    if (s->generate != nullptr && s->nr_generate > 0) {
        c->generate = alloc_array<int32_t>(static_cast<size_t>(s->nr_generate));
        std::memcpy(c->generate, s->generate, static_cast<size_t>(s->nr_generate) * 4);
    }
    c->nr_pslib = s->nr_pslib;
    c->pslib = copy_names(s->pslib, s->nr_pslib);
    c->nr_psexec = s->nr_psexec;
    c->psexec = copy_names(s->psexec, s->nr_psexec);
    return 0;
}

int KSS_legendrule_name_ok(const char *name) {
    std::string named;
    return name && rule_name(name, &named) ? 1 : 0;
}

int KSS_legendrule_fspec(const char *name, char **path) {
    return rule_path(name, path, false);
}

int KSS_legendrule_fspec_rel4(const char *name, char **path) {
    return rule_path(name, path, true);
}

int eg_legendrule_standard(LegendRule **rule, const char *name) {
    HeaderLock lock;
    *rule = nullptr;
    char *path = nullptr;
    int result = KSS_legendrule_fspec(name, &path);
    if (result != 0)
        return result;
    if (!fileexists(path)) {
        char *rel4 = nullptr;
        if (KSS_legendrule_fspec_rel4(name, &rel4) == 0 && fileexists(rel4)) {
            safe_free(path);
            path = rel4;
        } else {
            safe_free(rel4);
        }
    }
    result = eg_legendrule(rule, path);
    safe_free(path);
    take_string(&(*rule)->name, strsave(name));
    return result;
}

} // extern "C"
