#pragma once
// The entries of a table of functions that its filler left empty, by name.
#include <cstddef>
#include <vector>

struct TableEntry {
    TableEntry(const char *entry_name, bool entry_filled)
        : name(entry_name), filled(entry_filled) {}
    const char *name;
    bool filled;
};

// The table's entries, every one listed (the count is checked against the table's size, so that
// an entry added to the table and not to the list does not compile).
template <class Table, std::size_t N>
std::vector<const char *> unfilled_entries(const TableEntry (&entries)[N]) {
    static_assert(N * sizeof(void (*)()) == sizeof(Table), "every entry of the table is listed");
    std::vector<const char *> unfilled;
    for (const TableEntry &e : entries)
        if (!e.filled)
            unfilled.push_back(e.name);
    return unfilled;
}
