// Data-source entries: get, put, replace and delete of "label=value" entries.

#include "kestrum/rectify/gridding.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keeps a data source specification as a null-terminated array of separately allocated strings and
// looks entries up by prefix. The label passed in carries its own equals sign, as in "file=",
// since put simply joins label and value and get returns what follows the prefix. Replace falls
// back to put when the label is absent. Functions that change the array take its address, because
// reallocation can move it.
bool matches(const char *entry, const char *label, size_t length) {
    // The entry must be longer than the label, so one with an empty value never matches.
    return std::strlen(entry) > length && std::strncmp(entry, label, length) == 0;
}

// Index of the first entry matching the label, -1 when none.
long find(char *const *spec, const char *label) {
    const size_t length = std::strlen(label);
    for (long i = 0; spec && spec[i]; ++i)
        if (matches(spec[i], label, length))
            return i;
    return -1;
}

long count(char *const *spec) {
    long n = 0;
    while (spec && spec[n])
        ++n;
    return n;
}

int check(const char *label, const char *value) {
    if (label == nullptr || *label == '\0')
        return kss_error::internal_error("No label name given.");
    if (value == nullptr || *value == '\0')
        return kss_error::internal_error("No label value given.");
    return 0;
}

} // namespace

extern "C" {

// On success the caller must free the copy in value; on failure value is left as it was.
int KSMgrid_get_value_from_label(char *const *spec, const char *label, char **value) {
    if (spec == nullptr)
        return kss_error::internal_error("No Datasource.");
    if (label == nullptr || *label == '\0')
        return kss_error::internal_error("No label name given.");
    const long i = find(spec, label);
    if (i < 0)
        return kss_error::internal_error(("Could not find label " + std::string(label)).c_str());
    *value = strsave(spec[i] + std::strlen(label));
    return 0;
}

// Appends without looking for the label, so a repeated label leaves two entries, of which find
// sees only the first.
int KSMgrid_put_label_value_in_specification(char ***spec, const char *label, const char *value) {
    if (int rc = check(label, value))
        return rc;
    // A null specification counts as 0 entries, and realloc then acts as malloc. With 3 entries, 5
    // slots are needed: one more for the new entry and one for the terminator.
    const long n = count(*spec);
    const size_t bytes = static_cast<size_t>(n + 2) * sizeof(char *);
    auto **grown = static_cast<char **>(std::realloc(*spec, bytes));
    if (grown == nullptr)
        return kss_error::cannot_allocate(static_cast<int>(bytes));
    grown[n] = strsave_cat(label, value);
    grown[n + 1] = nullptr;
    *spec = grown;
    return 0;
}

int KSMgrid_replace_label_value_in_specification(char ***spec, const char *label,
                                                 const char *value) {
    if (int rc = check(label, value))
        return rc;
    const long i = find(*spec, label);
    if (i < 0)
        return KSMgrid_put_label_value_in_specification(spec, label, value);
    safe_free((*spec)[i]);
    (*spec)[i] = strsave_cat(label, value);
    return 0;
}

int KSMgrid_delete_label_value_from_specification(char ***spec, const char *label) {
    if (label == nullptr || *label == '\0')
        return kss_error::internal_error("No label name given.");
    if (*spec == nullptr)
        return kss_error::internal_error("No specification given.");
    const long i = find(*spec, label);
    // Deleting a label that is not there counts as success.
    if (i < 0)
        return 0;
    safe_free((*spec)[i]);
    const long n = count(*spec);
    std::memmove(*spec + i, *spec + i + 1, static_cast<size_t>(n - i) * sizeof(char *));
    if (auto **shrunk =
            static_cast<char **>(std::realloc(*spec, static_cast<size_t>(n) * sizeof(char *))))
        *spec = shrunk;
    return 0;
}

} // extern "C"
