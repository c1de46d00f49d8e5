// The attribute tables of a coverage in memory: the standard AAT and PAT, user items inserted
// and deleted, values copied between records.
#include "arc_coverage_internal.h"

#include <cstring>
#include <optional>

using namespace arcinfo;

namespace {

// Builds the standard arc and point/polygon attribute tables of a coverage in memory and edits the
// user items that follow them. The item edits first ask refused_item_change, then work through
// info_table, whose references lead straight into the coverage, and end in recompute_positions so
// that offsets and record length stay in step. Values are kept per item, one array for each
// column, indexed by record number from 1. An item edit needs the attribute flag of its table,
// which ksmarc_create_attributes sets. The first 7 AAT and 4 PAT items count as standard, and
// inserting, deleting and copying leave them alone.
struct ItemSpec {
    const char *name;
    int type, width, output_width, decimals;
};

// The order matters: ksmarc_create_attributes and ksmarc_add_arc fill columns 5 and 6 by number,
// so an item put before them would shift the arc number and id into the wrong columns.
const ItemSpec kAat[] = {{"FNODE#", 5, 4, 5, -1},  {"TNODE#", 5, 4, 5, -1}, {"LPOLY#", 5, 4, 5, -1},
                         {"RPOLY#", 5, 4, 5, -1},  {"LENGTH", 6, 4, 12, 3}, {"Cover#", 5, 4, 5, -1},
                         {"Cover-ID", 5, 4, 5, -1}};
// Columns 0 to 3 are likewise addressed by number when PAT records are created or added.
const ItemSpec kPat[] = {{"AREA", 6, 4, 12, 3},
                         {"PERIMETER", 6, 4, 12, 3},
                         {"Cover#", 5, 4, 5, -1},
                         {"Cover-ID", 5, 4, 5, -1}};

// Labels and polygons share the one PAT, so either flag means it is taken and a second one cannot
// be created beside it.
bool pat_exists(const ArcCoverage *c) {
    return c->lab_attributes || c->pal_attributes;
}

// The arc (AAT) or point/polygon (PAT) attribute table of a coverage, as the fields that an
// item edit changes; `first_user` is the first item after the standard ones.
struct InfoTable {
    // References, not copies: assigning a reallocated array or a new count here updates the
    // coverage itself.
    ArcInfoField *&items;
    int32_t &count;
    int32_t &length;
    // A plain copy, since an item edit adds or removes a column and never a record.
    const int records;
    const int first_user;
};

InfoTable info_table(ArcCoverage *c, bool aat) {
    if (aat)
        return {c->aat_items, c->aat_item_count, c->aat_record_length, c->aat_count, 7};
    return {c->pat_items, c->pat_item_count, c->pat_record_length, c->pat_count, 4};
}

// Whether the coverage holds the named table, for an item edit.
bool table_exists(const ArcCoverage *c, bool aat) {
    return aat ? c->arc_attributes != 0 : pat_exists(c);
}

// What a change to the items of `table` returns without starting: -1 when there is no coverage or
// no such table, `position` for a table other than the AAT or PAT; nothing when it may go on.
std::optional<int> refused_item_change(const ArcCoverage *c, int table, int position) {
    if (!c)
        return -1;
    if (table != ARC_TABLE_AAT && table != ARC_TABLE_PAT)
        return position;
    if (!table_exists(c, table == ARC_TABLE_AAT))
        return -1;
    return std::nullopt;
}

} // namespace

namespace arcinfo {

void grow_values(ArcInfoField *items, int count, int records) {
    for (int i = 0; i < count; ++i) {
        // Growing may move the block, so pointers to values taken before this call are stale
        // afterwards.
        items[i].values = static_cast<ArcInfoValue *>(
            grow_block(items[i].values, sizeof(ArcInfoValue) * static_cast<size_t>(records + 1)));
        // Spare capacity from grow_block is not zeroed, so the new slot must be cleared here or
        // its text pointer would be garbage.
        memset(&items[i].values[records], 0, sizeof(ArcInfoValue));
    }
}

// Only items of type 1 to 4 own a string; numeric values of the record stay as they are.
void clear_record_strings(ArcInfoField *items, int count, int k) {
    for (int i = 0; i < count; ++i)
        if (is_text_item(items[i]))
            aio_safe_p_p_free(&items[i].values[k].text);
}

// Positions are running sums of the widths. The seven AAT items of width 4 get 1, 5, 9, 13, 17, 21
// and 25, and the length is 29 - 1 = 28; no items give a length of 0.
void recompute_positions(ArcInfoField *items, int count, int32_t *record_length) {
    int32_t position = 1;
    for (int i = 0; i < count; ++i) {
        items[i].position = position;
        position += items[i].width;
    }
    *record_length = position - 1;
}

ArcInfoField *standard_items(bool pat, int records, int32_t *count, int32_t *record_length) {
    const ItemSpec *spec = pat ? kPat : kAat;
    const int n = pat ? 4 : 7;
    auto *items = static_cast<ArcInfoField *>(
        aio_malloc_or_die(sizeof(ArcInfoField) * static_cast<size_t>(n)));
    for (int i = 0; i < n; ++i) {
        items[i].name = aio_strsave(spec[i].name);
        items[i].type = spec[i].type;
        items[i].width = spec[i].width;
        items[i].output_width = spec[i].output_width;
        items[i].decimals = spec[i].decimals;
        // One slot more than there are records, because record k lives in slot k.
        items[i].values = static_cast<ArcInfoValue *>(
            aio_malloc_or_die(sizeof(ArcInfoValue) * static_cast<size_t>(records + 1)));
    }
    *count = n;
    recompute_positions(items, n, record_length);
    return items;
}

} // namespace arcinfo

extern "C" {

// Copies the user items of one record over another record of the same table. Standard items are
// skipped because they identify the record itself. A table other than the AAT or PAT is accepted
// with 0 and nothing is copied.
int ksmarc_copy_attribute(ArcCoverage *c, int source, int destination, int table) {
    // Equal records must be refused: the text branch frees the destination string before it reads
    // the source.
    if (!c || source == destination)
        return -1;
    if (table != ARC_TABLE_AAT && table != ARC_TABLE_PAT)
        return 0;
    const bool aat = table == ARC_TABLE_AAT;
    const int records = aat ? c->aat_count : c->pat_count;
    ArcInfoField *items = aat ? c->aat_items : c->pat_items;
    const int count = aat ? c->aat_item_count : c->pat_item_count;
    if (!items || source < 1 || source > records || destination < 1 || destination > records)
        return -1;
    for (int i = aat ? 7 : 4; i < count; ++i) {
        ArcInfoValue &to = items[i].values[destination];
        const ArcInfoValue &from = items[i].values[source];
        if (is_text_item(items[i])) {
            aio_safe_free(to.text);
            // The string is duplicated so that each record owns its own and can free it alone.
            to.text = from.text ? aio_strsave(from.text) : nullptr;
        } else if (items[i].type == 5) {
            to.integer = from.integer;
        } else if (items[i].type == 6) {
            to.real = from.real;
        }
    }
    return 0;
}

// Makes room for a new column at `position` and returns that position. It may equal the item
// count, which appends: a PAT with its 4 standard items accepts only 4. Records are held to 4096
// bytes, so a bare AAT of 28 bytes takes an item of at most 4068.
int ksmarc_insert_info_field(ArcCoverage *c, int table, int position, const char *name, int width,
                             int output_width, int decimals, int type) {
    if (const std::optional<int> refused = refused_item_change(c, table, position))
        return *refused;
    InfoTable t = info_table(c, table == ARC_TABLE_AAT);
    // Widths below 1 would give items no record can hold.
    if (position < t.first_user || position > t.count || width < 1 || width + t.length > 4096)
        return -1;
    t.items = static_cast<ArcInfoField *>(
        aio_realloc_or_die(t.items, sizeof(ArcInfoField) * static_cast<size_t>(t.count + 1)));
    // Shifts the later items up by one; they carry their name and value pointers along, so nothing
    // is duplicated.
    memmove(&t.items[position + 1], &t.items[position],
            sizeof(ArcInfoField) * static_cast<size_t>(t.count - position));
    ArcInfoField &f = t.items[position];
    // The slot still holds the bytes of the item just moved up, including its pointers, and must
    // be cleared before it is filled.
    memset(&f, 0, sizeof f);
    f.name = aio_make_upper_case(aio_strsave(name));
    f.width = width;
    f.output_width = output_width;
    f.decimals = decimals;
    f.type = type;
    f.values = static_cast<ArcInfoValue *>(
        aio_malloc_or_die(sizeof(ArcInfoValue) * static_cast<size_t>(t.records + 1)));
    ++t.count;
    recompute_positions(t.items, t.count, &t.length);
    return position;
}

// Removes a user column with everything it owns. Unlike an insert, `position` must name an
// existing item, so it stays below the count: with 9 AAT items, 7 and 8 can go.
int ksmarc_delete_info_field(ArcCoverage *c, int table, int position) {
    if (const std::optional<int> refused = refused_item_change(c, table, position))
        return *refused;
    InfoTable t = info_table(c, table == ARC_TABLE_AAT);
    if (position < t.first_user || position >= t.count)
        return -1;
    ArcInfoField &f = t.items[position];
    // The strings go first, as they are reached through the value array, and all frees come before
    // the memmove that overwrites this slot.
    if (is_text_item(f))
        for (int r = 0; r <= t.records; ++r)
            aio_safe_free(f.values[r].text);
    aio_safe_free(f.name);
    aio_safe_free(f.values);
    memmove(&t.items[position], &t.items[position + 1],
            sizeof(ArcInfoField) * static_cast<size_t>(t.count - position - 1));
    --t.count;
    recompute_positions(t.items, t.count, &t.length);
    return position;
}

int ksmarc_create_attributes(ArcCoverage *c, int table) {
    if (!c)
        return -1;
    if (table == ARC_TABLE_AAT) {
        if (c->arc_attributes)
            return -1;
        // The old items are freed with their old record count, so this has to run before aat_count
        // is replaced.
        arc_free_items(c->aat_items, c->aat_item_count, c->aat_count);
        c->aat_count = c->arc_count;
        c->aat_items =
            standard_items(false, c->aat_count, &c->aat_item_count, &c->aat_record_length);
        for (int k = 1; k <= c->arc_count; ++k) {
            c->aat_items[5].values[k].integer = k;
            c->aat_items[6].values[k].integer = c->arcs[k].id;
        }
        c->arc_attributes = 1;
        c->aat_present = 1;
        return 0;
    }
    if (table != ARC_TABLE_PAT && table != ARC_TABLE_PAT_POLYGONS)
        return 0;
    if (pat_exists(c))
        return -1;
    const bool polygons = table == ARC_TABLE_PAT_POLYGONS;
    arc_free_items(c->pat_items, c->pat_item_count, c->pat_count);
    c->pat_count = polygons ? c->pal_count : c->lab_count;
    c->pat_items = standard_items(true, c->pat_count, &c->pat_item_count, &c->pat_record_length);
    for (int k = 1; k <= c->pat_count; ++k) {
        // For three polygons the records get areas -1, 1, 1, numbers 1, 2, 3 and ids 0, 1, 2. For
        // labels, area and perimeter are 0.
        c->pat_items[0].values[k].real = polygons ? (k == 1 ? -1.0 : 1.0) : 0.0;
        c->pat_items[1].values[k].real = polygons ? 1.0 : 0.0;
        c->pat_items[2].values[k].integer = k;
        c->pat_items[3].values[k].integer = k - 1;
    }
    c->pat_present = 1;
    if (polygons)
        c->pal_attributes = 1;
    else
        c->lab_attributes = 1;
    // The flag is already set here, so ksmarc_add_polygon also appends the matching PAT record,
    // which brings pat_count from 0 to 1.
    if (polygons && c->pal_count == 0) {
        const int k = ksmarc_add_polygon(c);
        if (k < 1)
            return -1;
        ArcPolygon &p = c->polygons[k];
        p.arcs = static_cast<int32_t *>(aio_malloc_or_die(sizeof(int32_t) * 6));
        p.arcs[3] = 1; // entries (0, 0, 0) and (1, 0, 0)
        p.arc_count = 2;
    }
    return 0;
}

} // extern "C"
