// Random sequences of the gridding wizard's project edits on a project without windows: sources
// added to and removed from the wizard's list (each removal followed by the band sync, as the
// data-sources page does), merges, mode changes (clear and a thematic or mosaic build), the ten
// toolbar actions on a selection taken from the bands and chooser additions. After each step: no
// record is shared between bands or with the list, every list head is its first element, every
// band's source equals one of the list's, and no band is left without a source.
#include "gridwizard_rules.h"

#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "broken: %s\n", what);
        abort();
    }
}

KSMProjectgridlayerinputinfo *new_source(int n) {
    KSMProjectgridlayerinputinfo *s = nullptr;
    df_KSMProjectgridlayerinputinfo(&s);
    const std::string file = "/data/points" + std::to_string(n) + ".xyz";
    KSMgrid_replace_label_value_in_specification(&s->DataSourceSpecification,
                                                 "file=", file.c_str());
    if (n % 3 == 0) // the same source in other letter case and order
        KSMgrid_replace_label_value_in_specification(&s->DataSourceSpecification, "cstype=", "EN");
    s->description = strsave(file.c_str());
    return s;
}

void free_list(KSMProjectgridlayerinputinfo *list) {
    list = grid_list_head(list);
    while (list) {
        KSMProjectgridlayerinputinfo *next = list->next;
        ef_KSMProjectgridlayerinputinfo(list);
        list = next;
    }
}

template <class T> int length(T *head) {
    int n = 0;
    for (; head; head = head->next)
        ++n;
    return n;
}

void verify(KSMProjectgridinfo *grid, KSMProjectgridlayerinputinfo *list, bool synced) {
    std::set<const void *> records;
    for (KSMProjectgridlayerinputinfo *e = grid_list_head(list); e; e = e->next)
        check(records.insert(e).second, "a list entry appears twice");
    check(!grid->layers || !grid->layers->prev, "the band list is not on its first band");
    for (KSMProjectgridlayerinfo *b = grid->layers; b; b = b->next) {
        check(!b->next || b->next->prev == b, "band links disagree");
        check(records.insert(b).second, "a band appears twice");
        check(!b->inputs || !b->inputs->prev, "a band's sources are not on their first");
        check(!synced || b->inputs, "a band without a source");
        for (KSMProjectgridlayerinputinfo *s = b->inputs; s; s = s->next) {
            check(!s->next || s->next->prev == s, "source links disagree");
            check(records.insert(s).second, "a source record is shared");
            check(!synced || grid_source_listed(list, s), "a band source is not in the list");
        }
    }
}

struct Reader {
    const uint8_t *data;
    size_t size, at = 0;
    bool more() const { return at < size; }
    int next(int n) { return at < size ? data[at++] % n : 0; }
};

GridBandSelection pick(KSMProjectgridinfo *grid, Reader &r) {
    GridBandSelection sel;
    const int bands = length(grid->layers);
    if (bands == 0 || r.next(8) == 0)
        return sel;
    KSMProjectgridlayerinfo *b = grid->layers;
    for (int k = r.next(bands); k > 0; --k)
        b = b->next;
    sel.band = b;
    const int sources = length(b->inputs);
    if (sources > 0 && r.next(4) != 0) {
        KSMProjectgridlayerinputinfo *s = b->inputs;
        for (int k = r.next(sources); k > 0; --k)
            s = s->next;
        sel.source = s;
    }
    return sel;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    KSMProjectgridinfo *grid = nullptr;
    df_KSMProjectgridinfo(&grid);
    KSMProjectgridlayerinputinfo *list = nullptr;
    Reader r{data, size};
    int made = 0;
    for (int step = 0; r.more() && step < 200; ++step) {
        bool synced = true;
        switch (r.next(8)) {
        case 0: { // add a source after the current entry
            if (length(grid_list_head(list)) < 12) {
                KSMProjectgridlayerinputinfo *s = new_source(r.next(6));
                if (grid_source_listed(list, s))
                    ef_KSMProjectgridlayerinputinfo(s);
                else
                    insert_KSMProjectgridlayerinputinfo(s, &list);
            }
            ++made;
            break;
        }
        case 1: { // remove the current entry
            if (list)
                delete_KSMProjectgridlayerinputinfo(list, &list);
            grid_rules_sync_bands(grid, list);
            break;
        }
        case 2:
            grid_rules_merge_bands(grid, &list);
            break;
        case 3: // thematic or mosaic mode
            grid_rules_clear(grid);
            if (r.next(2))
                grid_rules_thematic(grid, list, nullptr);
            else
                grid_rules_mosaic(grid, list, nullptr);
            break;
        case 4:
        case 5:
        case 6: {
            GridBandSelection sel = pick(grid, r);
            grid_rules_toolbar(static_cast<GridToolbarAction>(r.next(10)), grid, list, sel);
            break;
        }
        case 7: { // chooser additions
            GridBandSelection sel = pick(grid, r);
            std::vector<KSMProjectgridlayerinputinfo *> chosen;
            for (KSMProjectgridlayerinputinfo *e = grid_list_head(list); e; e = e->next)
                if (r.next(2))
                    chosen.push_back(e);
            grid_rules_add_chosen(sel.band, chosen.data(), int(chosen.size()), sel);
            break;
        }
        }
        verify(grid, list, synced);
    }
    (void)made;
    free_list(list);
    ef_KSMProjectgridinfo(grid);
    return 0;
}
