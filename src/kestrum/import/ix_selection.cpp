// The accepted and selected switch sets of the import and export programs, and the program name
// of their messages.

#include "ix_state.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/platform/threads.h"

#include <atomic>

namespace {

// Keeps two bit sets, the switches a program accepts and those selected for the run, for C++ code
// and C callers alike. Bits are added by one helper that ORs them in under csect, and the calls
// that replace or clear a set hold the same lock, while readers just load the atomics. The two
// sets are not compared here, so selecting a switch that is not accepted still sets its bit.
std::atomic<uint32_t> g_accepted{0};
std::atomic<uint32_t> g_selected{0};
std::string g_progname;

void or_under_lock(std::atomic<uint32_t> &set, uint32_t bits) {
    kestrum::MutexGuard guard(csect);
    set.fetch_or(bits);
}

} // namespace

namespace kestrum::import {

uint32_t accepted() {
    return g_accepted.load();
}
uint32_t selected() {
    return g_selected.load();
}
void accept(uint32_t bits) {
    or_under_lock(g_accepted, bits);
}
void select(uint32_t bits) {
    or_under_lock(g_selected, bits);
}
bool is_selected(uint32_t bits) {
    // True when at least one of the bits is selected, so a mask of several switches asks for any
    // of them.
    return (g_selected.load() & bits) != 0;
}

const std::string &progname() {
    return g_progname;
}
void set_progname(const char *name) {
    g_progname = name ? name : "";
}

void reset_selection() {
    // One hold of the lock covers both stores, so no accept or select can land between them.
    kestrum::MutexGuard guard(csect);
    g_accepted = 0;
    g_selected = 0;
}

} // namespace kestrum::import

using kestrum::import::select;

extern "C" {

void ix_set_accepted_inputs(uint32_t mask) {
    kestrum::import::accept(mask);
}

void ix_accept_all_inputs_r(void) {
    kestrum::MutexGuard guard(csect);
    // Stores the mask instead of ORing it in, so bits accepted earlier but absent here are
    // dropped.
    g_accepted = 0x1010ffff;
}

void ix_accept_all_inputs_v(void) {
    kestrum::MutexGuard guard(csect);
    // The mask of ix_accept_all_inputs_r with bits 4 to 7 cleared; it too replaces the set.
    g_accepted = 0x1010ff0f;
}

const char *ix_set_imp_progname(const char *name) {
    kestrum::import::set_progname(name);
    // Points into g_progname itself: the caller must not free it, and setting the name again may
    // invalidate it.
    return g_progname.c_str();
}

// Yields the masked bit, not 0 or 1, so a caller has to test for non-zero.
#define IX_READER(name, bit)                                                                       \
    uint32_t name(void) {                                                                          \
        return g_selected.load() & (bit);                                                          \
    }
IX_READER(ix_selected_gui, IX_GUI)
IX_READER(ix_selected_verbose, IX_VERBOSE)
IX_READER(ix_selected_debug, IX_DEBUG)
IX_READER(ix_selected_toc, IX_TOC)
IX_READER(ix_selected_line_range, IX_LINE_RANGE)
IX_READER(ix_selected_cell_range, IX_CELL_RANGE)
IX_READER(ix_selected_band_range, IX_BAND_RANGE)
IX_READER(ix_selected_sensor, IX_SENSOR)
IX_READER(ix_selected_datum, IX_DATUM)
IX_READER(ix_selected_projection, IX_PROJECTION)
IX_READER(ix_selected_rotation, IX_ROTATION)
IX_READER(ix_selected_file_skip, IX_FILE_SKIP)
IX_READER(ix_selected_query, IX_QUERY)
IX_READER(ix_selected_usage_and_exit, IX_USAGE_AND_EXIT)
IX_READER(ix_selected_show_usage, IX_SHOW_USAGE)
IX_READER(ix_selected_overwrite, IX_OVERWRITE)
IX_READER(ix_selected_export, IX_EXPORT)
IX_READER(ix_selected_rewind, IX_REWIND)
IX_READER(ix_selected_data_type, IX_DATA_TYPE)
IX_READER(ix_selected_byte_order, IX_BYTE_ORDER)
IX_READER(ix_selected_header_skip, IX_HEADER_SKIP)
IX_READER(ix_selected_generic_1, IX_GENERIC_1)
#undef IX_READER

void ix_set_selected_gui(void) {
    select(IX_GUI);
}
void ix_set_selected_verbose(void) {
    select(IX_VERBOSE);
}
void ix_set_selected_debug(void) {
    select(IX_DEBUG);
}
void ix_set_selected_toc(void) {
    select(IX_TOC);
}
// Returns 1 when the letter was handled and 0 when it is left to the caller: 'v' sets IX_VERBOSE
// and gives 1, 'D' changes nothing and gives 0.
int ix_select_by_switch(int letter) {
    switch (letter) {
    case 'x':
        ix_set_selected_gui();
        return 1;
    case 'v':
        ix_set_selected_verbose();
        return 1;
    case 'g':
        ix_set_selected_debug();
        return 1;
    case 't':
        ix_set_selected_toc();
        return 1;
    default:
        return 0;
    }
}
void ix_set_selected_datum(void) {
    select(IX_DATUM);
}
void ix_set_selected_proj(void) {
    select(IX_PROJECTION);
}
void ix_set_selected_rot(void) {
    select(IX_ROTATION);
}
void ix_set_selected_export(void) {
    select(IX_EXPORT);
}

} // extern "C"
