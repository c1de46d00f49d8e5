// The gridding wizard's project edits on records alone: source equality, the band sync, the
// generated band layouts and the toolbar's actions with their refusals.
#include "gridwizard_rules.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each string is cut just after its first '=', so "file=/d/a.xyz" goes in as label "file=" with
// value "/d/a.xyz"; the label keeps its '='. A string without '=' would go in whole as the value
// of an empty label, since npos + 1 wraps to 0. An empty list gives a null pointer, and the caller
// releases the result with free_spec.
char **spec(std::vector<std::string> strings) {
    char **out = nullptr;
    for (const std::string &s : strings) {
        const size_t eq = s.find('=');
        KSMgrid_put_label_value_in_specification(&out, s.substr(0, eq + 1).c_str(),
                                                 s.substr(eq + 1).c_str());
    }
    return out;
}

// Relies on the null entry that ends the array, and takes null for a specification that never got
// an entry.
void free_spec(char **s) {
    for (int i = 0; s && s[i]; ++i)
        safe_free(s[i]);
    safe_free(s);
}

// The name serves both as the file in the specification and as the description that bands()
// prints. The caller owns the record; Fixture links it into its list and releases it there.
KSMProjectgridlayerinputinfo *source(const char *file) {
    KSMProjectgridlayerinputinfo *s = nullptr;
    df_KSMProjectgridlayerinputinfo(&s);
    s->DataSourceSpecification = spec({std::string("file=") + file});
    s->description = strsave(file);
    return s;
}

// Owns a grid and, apart from it, the list of available sources. A band's sources are records of
// their own with their own next links: band "A" ends after A while A in the list goes on to B.
// That is why one fixture's list can fill another's grid.
struct Fixture {
    KSMProjectgridinfo *grid = nullptr;
    KSMProjectgridlayerinputinfo *list = nullptr;
    explicit Fixture(std::vector<const char *> files) {
        df_KSMProjectgridinfo(&grid);
        for (const char *f : files)
            insert_KSMProjectgridlayerinputinfo(source(f), &list);
        // Brings the pointer back to the first record after the inserts, because the tests and the
        // destructor walk forward from it.
        list = grid_list_head(list);
    }
    ~Fixture() {
        for (KSMProjectgridlayerinputinfo *s = list; s;) {
            // The next link has to be read before the record that holds it is released.
            KSMProjectgridlayerinputinfo *n = s->next;
            ef_KSMProjectgridlayerinputinfo(s);
            s = n;
        }
        ef_KSMProjectgridinfo(grid);
    }
    // "description:file,file" per band.
    std::vector<std::string> bands() const {
        std::vector<std::string> out;
        for (KSMProjectgridlayerinfo *b = grid->layers; b; b = b->next) {
            std::string t = std::string(b->band ? b->band : "") + ":";
            for (KSMProjectgridlayerinputinfo *s = b->inputs; s; s = s->next)
                t += std::string(s->description) + (s->next ? "," : "");
            out.push_back(t);
        }
        return out;
    }
    // Counts from 0 and does not look for the end, so k must be below the number of bands.
    KSMProjectgridlayerinfo *band(int k) const {
        KSMProjectgridlayerinfo *b = grid->layers;
        while (k-- > 0)
            b = b->next;
        return b;
    }
};

TEST(GridRules, SpecificationsCompareAsSetsWithoutCase) {
    struct Case {
        std::vector<std::string> a, b;
        bool equal;
    } cases[] = {
        {{"file=/d/a.xyz", "cstype=EN"}, {"CSTYPE=en", "FILE=/D/A.XYZ"}, true},
        {{"file=/d/a.xyz"}, {"file=/d/a.xyz", "cstype=EN"}, false},
        {{"file=/d/a.xyz"}, {"file=/d/b.xyz"}, false},
        {{}, {}, true},
        {{"file=/d/a.xyz"}, {}, false},
    };
    for (const Case &c : cases) {
        char **a = spec(c.a), **b = spec(c.b);
        EXPECT_EQ(grid_specs_equal(a, b), c.equal) << c.a.size() << " " << c.b.size();
        // The swapped call catches a comparison that only looks for the first set's entries in the
        // second: {file} against {file, cstype} would pass one way round. The case with two empty
        // sets compares two null pointers.
        EXPECT_EQ(grid_specs_equal(b, a), c.equal);
        free_spec(a);
        free_spec(b);
    }
}

TEST(GridRules, ThematicMosaicAndSync) {
    Fixture f({"A", "B", "C"});
    grid_rules_thematic(f.grid, f.list, nullptr);
    EXPECT_EQ(f.bands(), (std::vector<std::string>{"Gridded Data: 1:A", "Gridded Data: 2:B",
                                                   "Gridded Data: 3:C"}));
    // Thematic after band 2 with two sources: numbered by the places they take.
    Fixture g({"A", "B"});
    grid_rules_thematic(g.grid, f.list, nullptr);
    // The new bands go in behind index 1 and are named for places 3 and 4. The band that stood
    // third keeps its name, so two bands now carry the number 3. The last band added is returned.
    KSMProjectgridlayerinfo *last = grid_rules_thematic(g.grid, g.list, g.band(1));
    EXPECT_EQ(g.bands(), (std::vector<std::string>{"Gridded Data: 1:A", "Gridded Data: 2:B",
                                                   "Gridded Data: 3:A", "Gridded Data: 4:B",
                                                   "Gridded Data: 3:C"}));
    EXPECT_EQ(last, g.band(3));
    // Mosaic into a band that holds A already adds A again.
    grid_rules_mosaic(f.grid, f.list, f.band(0));
    EXPECT_EQ(f.bands()[0], "Gridded Data: 1:A,A,B,C");
    // B leaves the list: every copy of it leaves the bands, and its band goes.
    KSMProjectgridlayerinputinfo *b = f.list->next;
    // Only the list's record goes here; the bands still hold their B until the sync compares them
    // with the list.
    delete_KSMProjectgridlayerinputinfo(b, &f.list);
    f.list = grid_list_head(f.list);
    // Gives the grid a coordinate space, so that the checks can tell a sync that keeps it, while
    // sources remain, from one that drops it.
    df_coordspace(&f.grid->coordspace);
    EXPECT_TRUE(grid_rules_sync_bands(f.grid, f.list));
    EXPECT_EQ(f.bands(), (std::vector<std::string>{"Gridded Data: 1:A,A,C", "Gridded Data: 3:C"}));
    EXPECT_NE(f.grid->coordspace, nullptr);
    // A second sync finds nothing to remove and says so, which shows that the result reports a
    // change and not mere success.
    EXPECT_FALSE(grid_rules_sync_bands(f.grid, f.list));
    // With no source left the grid loses its bands and its coordinate space.
    Fixture empty({});
    // Bands are built again from A and C, so the sync against the empty list has something to
    // remove.
    grid_rules_clear(f.grid);
    grid_rules_thematic(f.grid, f.list, nullptr);
    EXPECT_TRUE(grid_rules_sync_bands(f.grid, empty.list));
    EXPECT_EQ(f.grid->layers, nullptr);
    EXPECT_EQ(f.grid->coordspace, nullptr);
}

TEST(GridRules, ToolbarActionsAndRefusals) {
    Fixture f({"A", "B"});
    // Without a band to add to, mosaic makes a new one named "Gridded Data:" with no number. Its
    // own colon and the one bands() adds give the "::" in the texts below.
    grid_rules_mosaic(f.grid, f.list, nullptr); // one band holding A and B
    // The cases run in order on one grid, each starting from the bands the one before left, so
    // inserting or moving a case changes those after it. Refused are cutting the only band or a
    // band's only source, moving past either end, and adding a band with none selected.
    struct Case {
        GridToolbarAction action;
        int band, source; // -1: none
        bool changes;
        std::vector<std::string> after;
    } cases[] = {
        {GridToolbarAction::CutBand, 0, -1, false, {"Gridded Data::A,B"}},
        {GridToolbarAction::MoveBandUp, 0, -1, false, {"Gridded Data::A,B"}},
        {GridToolbarAction::MoveBandDown, 0, -1, false, {"Gridded Data::A,B"}},
        {GridToolbarAction::AddBand, -1, -1, false, {"Gridded Data::A,B"}},
        {GridToolbarAction::DuplicateBand, 0, -1, true, {"Gridded Data::A,B", "Gridded Data::A,B"}},
        {GridToolbarAction::CutDatasource, 1, 0, true, {"Gridded Data::A,B", "Gridded Data::B"}},
        {GridToolbarAction::CutDatasource, 1, 0, false, {"Gridded Data::A,B", "Gridded Data::B"}},
        {GridToolbarAction::AddBand,
         0,
         -1,
         true,
         {"Gridded Data::A,B", "Gridded Data::A", "Gridded Data::B"}},
        {GridToolbarAction::MoveBandUp,
         2,
         -1,
         true,
         {"Gridded Data::A,B", "Gridded Data::B", "Gridded Data::A"}},
        {GridToolbarAction::MoveBandUp,
         1,
         -1,
         true,
         {"Gridded Data::B", "Gridded Data::A,B", "Gridded Data::A"}},
        {GridToolbarAction::MoveBandDown,
         2,
         -1,
         false,
         {"Gridded Data::B", "Gridded Data::A,B", "Gridded Data::A"}},
        {GridToolbarAction::CutBand, 0, -1, true, {"Gridded Data::A,B", "Gridded Data::A"}},
        {GridToolbarAction::EditBandDescription,
         0,
         -1,
         false,
         {"Gridded Data::A,B", "Gridded Data::A"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        GridBandSelection sel;
        // Looked up by place for each case, since earlier actions move and remove bands and a kept
        // pointer could be stale.
        sel.band = c.band >= 0 ? f.band(c.band) : nullptr;
        if (sel.band && c.source >= 0) {
            sel.source = sel.band->inputs;
            for (int k = 0; k < c.source; ++k)
                sel.source = sel.source->next;
        }
        EXPECT_EQ(grid_rules_toolbar(c.action, f.grid, f.list, sel), c.changes) << "case " << n;
        EXPECT_EQ(f.bands(), c.after) << "case " << n;
        // Moving a band to the front or cutting the first one changes the head, which must then
        // have no link backwards.
        EXPECT_EQ(f.grid->layers->prev, nullptr);
        ++n;
    }
    // Cutting a band's first source selects the one after it; its last, the one before.
    GridBandSelection sel{f.band(0), f.band(0)->inputs};
    // The address of the list pointer with a count of 1 passes just the list's first source, A.
    grid_rules_add_chosen(f.band(0), &f.list, 1, sel); // A, B, A
    sel = {f.band(0), f.band(0)->inputs};
    EXPECT_TRUE(grid_rules_toolbar(GridToolbarAction::CutDatasource, f.grid, f.list, sel));
    EXPECT_STREQ(sel.source->description, "B");
    // The band is now B, A, so this selects the last source, and the cut has to fall back to B.
    sel.source = sel.source->next;
    EXPECT_TRUE(grid_rules_toolbar(GridToolbarAction::CutDatasource, f.grid, f.list, sel));
    EXPECT_STREQ(sel.source->description, "B");
}

TEST(GridRules, DescriptionsChangeOnlyBeyondLetterCase) {
    Fixture f({"A"});
    grid_rules_thematic(f.grid, f.list, nullptr);
    // The same letters in another case count as no change, and the old spelling stays.
    EXPECT_FALSE(grid_rules_set_description(f.band(0), "GRIDDED DATA: 1"));
    EXPECT_STREQ(f.band(0)->band, "Gridded Data: 1");
    EXPECT_TRUE(grid_rules_set_description(f.band(0), "Heights"));
    EXPECT_STREQ(f.band(0)->band, "Heights");
}

} // namespace

namespace {

TEST(GridRules, ParametersShowClampAndStore) {
    KSMProjectgridlayerinfo *band = nullptr;
    df_KSMProjectgridlayerinfo(&band);
    GridMincShown shown = grid_minc_from_band(band);
    EXPECT_EQ(shown.speed, 40); // not 39.999...: the stored 1.4 shows as 40
    // Storing what was just read must not count as an edit, so the shown 40 has to turn back into
    // exactly 1.4.
    EXPECT_FALSE(grid_minc_store(shown, band));
    struct Case {
        GridMincShown typed, want;
    } cases[] = {
        {{150, -5, 0.1, 40, 0, 0}, {100, 0, 0.1, 40, 1, 1}},
        {{25, 35, 120, 101, 10, -1}, {25, 35, 100, 100, 10, 1}},
        {{0, 0, -1, -3, 255, 2.5}, {0, 0, 0, 0, 255, 2.5}},
    };
    // Puts the fields in a vector, which EXPECT_EQ can compare and print as a whole. The count is
    // converted explicitly because braces refuse a narrowing conversion.
    auto values = [](const GridMincShown &s) {
        return std::vector<double>{s.interior, s.boundary,           s.convergence,
                                   s.speed,    double(s.iterations), s.aspect};
    };
    for (const Case &c : cases) {
        GridMincShown s = c.typed;
        // Percentages are held within 0 to 100, so 150 becomes 100 and -5 becomes 0. Iterations of
        // 0 become 1, and an aspect of 0 or -1 becomes 1, while 2.5 stays.
        grid_minc_clamp(s);
        EXPECT_EQ(values(s), values(c.want));
    }
    GridMincShown s{150, 0, 0.1, 40, 0, 0};
    grid_minc_clamp(s);
    EXPECT_TRUE(grid_minc_store(s, band));
    // The page shows percent and the band holds a fraction: 150 is clamped to 100 and stored as
    // 1.0.
    EXPECT_EQ(band->interior_tension, 1.0);
    EXPECT_EQ(band->iterations, 1);
    EXPECT_EQ(band->aspect_ratio, 1.0);
    EXPECT_EQ(band->over_relaxation, 1.4);
    ef_KSMProjectgridlayerinfo(band);
}

TEST(GridRules, OutputTexts) {
    // 4,000,000 bytes / 1,048,576 = 3.814697; the space at the end is part of the text.
    EXPECT_EQ(grid_size_text(4.0 * 1000 * 1000), "3.814697 ");
    EXPECT_EQ(grid_size_text(0), "0.000000 ");
    EXPECT_EQ(grid_cellsize_digits_for("geodetic"), 9);
    EXPECT_EQ(grid_cellsize_digits_for("NUTM55"), 3);
    // A null name gets the 3 digits of a projected one, not the 9 of "geodetic".
    EXPECT_EQ(grid_cellsize_digits_for(nullptr), 3);
}

} // namespace
